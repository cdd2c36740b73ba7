/*
 * Hands the ids of unfinished uploads one by one to a retry function. Two triggers lead there:
 * `start`, which sweeps first, and each change of the socket to Connected. Both end in `resume`,
 * where `running_` turns away a second pass while the first is suspended in a co_await.
 */
#include "core/sync/upload_resumer.h"

#include "core/base/task.h"
#include "core/sync/message_send_pipeline.h"

namespace ravok::sync {
namespace {

// A free coroutine keeps its parameters in its own frame; the captures of a coroutine lambda would
// die with the closure while the retry is suspended.
QCoro::Task<void> retryWith(MessageSendPipeline* pipeline, QString messageId) {
  co_await pipeline->retryAttachment(std::move(messageId));
}

}  // namespace

RetryAttachment retryThrough(MessageSendPipeline& pipeline) {
  return [pipeline = &pipeline](QString messageId) { return retryWith(pipeline, std::move(messageId)); };
}

AttachmentUploadResumer::AttachmentUploadResumer(network::WsManager& socket, UnfinishedUploads& uploads,
                                                 RetryAttachment retry)
    : socket_(socket), uploads_(uploads), retry_(std::move(retry)) {}

AttachmentUploadResumer::~AttachmentUploadResumer() { QObject::disconnect(connections_); }

void AttachmentUploadResumer::start() {
  // Calling `start` again sweeps again but adds no second connection.
  if (!connections_) {
    connections_ =
        QObject::connect(&socket_, &network::WsManager::stateChanged, [this](network::WsConnectionState state) {
          if (state == network::WsConnectionState::Connected) runDetached(QStringLiteral("upload resume"), resume());
        });
  }
  runDetached(QStringLiteral("upload sweep"), sweepThenResume());
}

QCoro::Task<void> AttachmentUploadResumer::sweepThenResume() {
  co_await uploads_.sweep();
  co_await resume();
}

QCoro::Task<void> AttachmentUploadResumer::dispose() {
  QObject::disconnect(connections_);
  connections_ = {};
  co_return;
}

QCoro::Task<void> AttachmentUploadResumer::resume() {
  if (running_) co_return;
  running_ = true;
  try {
    const QStringList messageIds = co_await uploads_.pendingMessageIds();
    for (const QString& messageId : messageIds) co_await retry_(messageId);
  } catch (...) {
    // Left set after an error, the flag would make every later pass return at once.
    running_ = false;
    throw;
  }
  running_ = false;
}

}  // namespace ravok::sync
