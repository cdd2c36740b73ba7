#pragma once
// Finishes attachment uploads that a lost connection or a quit interrupted: at the start of every
// session (after the upload manager's sweep) and on every connection of the socket, it hands each
// unfinished upload back to the send pipeline, which carries it on and sends its message. What
// becomes of an upload that fails again is the pipeline's and the upload manager's to decide; a
// row that is still unfinished is taken up by the next pass.
//
// At most one pass runs at a time: a reconnection during a pass starts none. Uploads are retried
// strictly one after another, oldest staging first.
//
// Main thread. Failures: a failed sweep leaves the uploads to the next connection; an error of a
// pass ends it and reaches the caller of `resume` (logged when the socket started it).

#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/network/ws_manager.h"

namespace ravok::sync {

class MessageSendPipeline;

// The upload manager's side of it; the composition adapts the media room's manager.
class UnfinishedUploads {
 public:
  virtual ~UnfinishedUploads() = default;
  // Discards uploads staged long ago and staged files without an upload.
  virtual QCoro::Task<void> sweep() = 0;
  // The message ids of the uploads not finished yet, oldest staging first.
  virtual QCoro::Task<QStringList> pendingMessageIds() = 0;
};

// Carries one message's upload on and sends the message; its outcome is the pipeline's.
using RetryAttachment = std::function<QCoro::Task<void>(QString messageId)>;
// The send pipeline's retry as the resumer calls it.
RetryAttachment retryThrough(MessageSendPipeline& pipeline);

class AttachmentUploadResumer {
 public:
  AttachmentUploadResumer(network::WsManager& socket, UnfinishedUploads& uploads, RetryAttachment retry);
  ~AttachmentUploadResumer();

  // Follows the socket's connections, then sweeps and resumes.
  void start();
  // Stops following the socket; a pass that runs goes on to its end.
  QCoro::Task<void> dispose();
  // One pass over the unfinished uploads; returns at once while another pass runs.
  QCoro::Task<void> resume();
  bool isResuming() const { return running_; }

 private:
  QCoro::Task<void> sweepThenResume();

  network::WsManager& socket_;
  UnfinishedUploads& uploads_;
  RetryAttachment retry_;
  QMetaObject::Connection connections_;
  bool running_ = false;
};

}  // namespace ravok::sync
