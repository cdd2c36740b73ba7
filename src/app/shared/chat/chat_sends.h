#pragma once
// The send pipeline's verbs as a thread's state holder uses them (the chat thread and the secret
// channel's both), and their adapter over the real pipeline. Refusals are results; other errors
// throw. Tests give fakes.
//
// Main thread. The adapter holds a reference: the pipeline outlives every holder.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/storage/app_database.h"
#include "core/storage/tables.h"
#include "core/sync/message_send_pipeline.h"
#include "core/sync/message_send_result.h"

namespace ravok::chats {

class ChatSends {
 public:
  virtual ~ChatSends() = default;
  virtual QCoro::Task<sync::MessageSendResult> send(QString conversationId, QString text,
                                                    std::optional<storage::Message> replyTo) = 0;
  virtual QCoro::Task<sync::MessageSendResult> sendEdit(storage::Message message, QString text) = 0;
  virtual QCoro::Task<sync::MessageSendResult> sendDelete(storage::Message message) = 0;
  virtual QCoro::Task<sync::MessageSendResult> sendReaction(storage::Message message, QString emoji, bool on) = 0;
  virtual QCoro::Task<sync::MessageSendResult> sendAttachment(QString conversationId, QString caption, QString fileName,
                                                              QByteArray bytes) = 0;
  virtual QCoro::Task<sync::MessageSendResult> retryAttachment(QString messageId) = 0;
  virtual QCoro::Task<bool> cancelAttachment(QString messageId) = 0;
};

using ThreadTextSend =
    std::function<QCoro::Task<sync::MessageSendResult>(QString text, std::optional<storage::Message> replyTo)>;

// A failed text row sent again as a new message, quoting what it quoted (read from the store); the
// failed row is dropped once the new one is out. `mayStillSend` is asked once the quote is read:
// the thread may have gone meanwhile. `send` is the thread's own send of a text.
QCoro::Task<void> resendFailedText(storage::AppDatabase& database, storage::Message row,
                                   std::function<bool()> mayStillSend, ThreadTextSend send);

// The failed text rows of one thread being sent again: a row already on its way again is left
// alone. The ids outlive the thread, so a resend that ends after it has gone forgets its row safely.
class FailedTextResends {
 public:
  QCoro::Task<void> resend(storage::AppDatabase& database, storage::Message row, std::function<bool()> mayStillSend,
                           ThreadTextSend send);

 private:
  std::shared_ptr<QSet<QString>> ids_ = std::make_shared<QSet<QString>>();
};

// The stored row of `messageId` while it is a failed send; none otherwise.
QCoro::Task<std::optional<storage::Message>> failedRowOf(storage::AppDatabase& database, QString messageId);

// A send or an edit whose answer goes to `answer` (when one is given): whether it went out, or
// false when it throws (the error goes on to the caller). `Answer` has `complete(bool)`.
template <typename Answer>
QCoro::Task<sync::MessageSendResult> answered(QCoro::Task<sync::MessageSendResult> sending,
                                              std::optional<Answer> answer) {
  std::optional<sync::MessageSendResult> result;
  try {
    result = co_await std::move(sending);
  } catch (...) {
    if (answer) answer->complete(false);
    throw;
  }
  if (answer) answer->complete(sync::succeeded(*result));
  co_return sync::MessageSendResult(*result);
}

class PipelineChatSends final : public ChatSends {
 public:
  explicit PipelineChatSends(sync::MessageSendPipeline& pipeline) : pipeline_(pipeline) {}
  QCoro::Task<sync::MessageSendResult> send(QString conversationId, QString text,
                                            std::optional<storage::Message> replyTo) override;
  QCoro::Task<sync::MessageSendResult> sendEdit(storage::Message message, QString text) override;
  QCoro::Task<sync::MessageSendResult> sendDelete(storage::Message message) override;
  QCoro::Task<sync::MessageSendResult> sendReaction(storage::Message message, QString emoji, bool on) override;
  QCoro::Task<sync::MessageSendResult> sendAttachment(QString conversationId, QString caption, QString fileName,
                                                      QByteArray bytes) override;
  QCoro::Task<sync::MessageSendResult> retryAttachment(QString messageId) override;
  QCoro::Task<bool> cancelAttachment(QString messageId) override;

 private:
  sync::MessageSendPipeline& pipeline_;
};

}  // namespace ravok::chats
