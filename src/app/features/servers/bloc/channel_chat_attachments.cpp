// Files sent to the channel: staged and uploaded through the upload manager on the community
// surface, shown at once as an uploading row, sent as a "channel_send" frame once uploaded; a
// failed upload can be retried, a running one cancelled until its frame went out.

#include "features/servers/bloc/channel_chat_bloc.h"

namespace ravok::servers {

namespace {

// Turns the upload's own attachment message into the descriptor a row shows. Any kind other than
// image or video becomes "file", and the expiry is read as seconds since the epoch, in UTC.
network::ChannelAttachmentDescriptor localDescriptorOf(const chat::v1::Attachment& a) {
  network::ChannelAttachmentDescriptor d;
  d.kind = a.kind() == chat::v1::ATTACHMENT_KIND_IMAGE   ? QStringLiteral("image")
           : a.kind() == chat::v1::ATTACHMENT_KIND_VIDEO ? QStringLiteral("video")
                                                         : QStringLiteral("file");
  d.storageKey = QString::fromStdString(a.storagekey());
  d.thumbStorageKey = QString::fromStdString(a.thumbstoragekey());
  d.filename = QString::fromStdString(a.filename());
  d.size = qint64(a.size());
  d.width = a.width();
  d.height = a.height();
  d.blurhash = QString::fromStdString(a.blurhash());
  d.expiresAt = QDateTime::fromSecsSinceEpoch(a.expiresat(), Qt::UTC);
  return d;
}

}  // namespace

// Rethrows the stored error to sort it by type: a transfer failure keeps its details for the
// files' own line, and anything else becomes the general failure line.
void ChannelChatBloc::complain(ChannelChatReady& ready, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const sync::AttachmentTransferFailure& failure) {
    ready.complain(failure);
  } catch (...) {
    ready.complain(failureLine(error));
  }
}

QCoro::Task<void> ChannelChatBloc::sendFile(ChannelChatAttachmentRequested event) {
  Self self(this);
  if (!ready() || !ports_.uploads || !ports_.describer) co_return;
  // A new row goes to the end of the rows, so a slice that stops short of the newest messages is
  // replaced first. The wait may end the ready state, hence the second check.
  if (ready()->hasNewer) {
    co_await backToNewest();
    if (gone(self) || !ready()) co_return;
  }
  const std::optional<network::ChannelQuote> quote = quoteFor(event.replyTo);
  const QString clientMsgId = makeId();
  const QString caption = event.caption.trimmed();
  ChannelUploads& uploads = *ports_.uploads;
  std::exception_ptr failure;
  chat::v1::Attachment described;
  QString uploadId;
  try {
    // The room check comes first, so a file that does not fit is neither described nor staged.
    co_await uploads.requireRoomFor(event.bytes.size());
    if (gone(self)) co_return;
    described = co_await ports_.describer->describe(event.fileName, event.bytes);
    if (gone(self)) co_return;
    uploadId = co_await uploads.stage(channelId_, described, clientMsgId, event.bytes, serverId_);
  } catch (...) {
    failure = std::current_exception();
  }
  if (gone(self) || !ready()) co_return;
  ChannelChatReady next = *ready();
  // No row exists yet at this point, so a failure here leaves only the error line and nothing to
  // retry.
  if (failure) {
    complain(next, failure);
    emitReady(std::move(next));
    co_return;
  }
  // The row has no message id yet; the client id is what carry, failUpload, retryFile and
  // cancelFile find it by.
  ChannelChatRow row;
  row.senderId = myUserId_;
  row.text = caption;
  row.clientMsgId = clientMsgId;
  row.attachment = localDescriptorOf(described);
  row.uploading = true;
  row.uploadId = uploadId;
  row.replyTo = quote;
  next.rows = next.rows.appended(shareRow(std::move(row)));
  next.clearError();
  emitReady(std::move(next));
  co_await carry(uploadId, clientMsgId, caption, quote ? std::optional<qint64>(quote->id) : std::nullopt);
}

// Shared by the first attempt and by retries. The order matters: upload, check for a cancellation,
// send the frame, note it as sent, then complete the upload.
QCoro::Task<void> ChannelChatBloc::carry(QString uploadId, QString clientMsgId, QString caption,
                                         std::optional<qint64> replyTo) {
  Self self(this);
  ChannelUploads& uploads = *ports_.uploads;
  std::exception_ptr failure;
  CarriedUpload carried;
  try {
    carried = co_await uploads.carry(uploadId);
    if (gone(self)) co_return;
    // The user may have cancelled during the wait. cancelFile has then already removed the row, so
    // the frame must not go out.
    if (uploads.isCancelled(uploadId)) co_return;
    ports_.socket.sendChannelMessage(channelId_, clientMsgId, caption, carried.wire, replyTo);
    // Noted with no wait after the frame, so cancelFile cannot slip in between and remove the row
    // of a message that was sent.
    sentUploads_.insert(uploadId);
    co_await uploads.complete(uploadId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (gone(self)) co_return;
  if (failure) {
    // Cancelling can make the waiting upload throw; that is no failure to show, as the row is
    // already gone.
    if (!uploads.isCancelled(uploadId)) failUpload(clientMsgId, failure);
    co_return;
  }
  const ChannelChatReady* current = ready();
  if (!current) co_return;
  // Rows may have been added or removed during the waits, so the positions are looked up now and
  // not remembered from before.
  const std::vector<qsizetype> own = current->rows.indexesOfClientId(clientMsgId);
  if (own.empty()) co_return;
  ChannelChatRow sent = current->rows.at(own.front())->copy();
  sent.uploading = false;
  sent.attachment = localDescriptorOf(carried.attachment);
  const RowRef shared = shareRow(std::move(sent));
  ChannelChatReady next = *current;
  // Replacing a row in place shifts nothing, so the indexes stay valid throughout the loop.
  for (const qsizetype i : own) next.rows = next.rows.with(i, shared);
  emitReady(std::move(next));
}

// Marks the row as failed but leaves its upload id in place, which is what retryFile needs to
// carry the same upload again.
void ChannelChatBloc::failUpload(const QString& clientMsgId, std::exception_ptr error) {
  const ChannelChatReady* current = ready();
  if (!current) return;
  const std::vector<qsizetype> own = current->rows.indexesOfClientId(clientMsgId);
  if (own.empty()) return;
  ChannelChatReady next = *current;
  ChannelChatRow failed = current->rows.at(own.front())->copy();
  failed.uploading = false;
  failed.failed = true;
  next.rows = next.rows.with(own.front(), shareRow(std::move(failed)));
  complain(next, error);
  emitReady(std::move(next));
}

QCoro::Task<void> ChannelChatBloc::retryFile(QString clientMsgId) {
  const ChannelChatReady* current = ready();
  if (!current || !ports_.uploads) co_return;
  const std::vector<qsizetype> own = current->rows.indexesOfClientId(clientMsgId);
  if (own.empty()) co_return;
  const RowRef held = current->rows.at(own.front());
  if (!held->uploadId) co_return;
  ChannelChatRow again = held->copy();
  again.uploading = true;
  again.failed = false;
  ChannelChatReady next = *current;
  next.rows = next.rows.with(own.front(), shareRow(std::move(again)));
  next.clearError();
  emitReady(std::move(next));
  // The caption, the quoted id and the client id come from the row itself, so the retried frame
  // says the same as the first attempt.
  co_await carry(*held->uploadId, clientMsgId, held->text,
                 held->replyTo ? std::optional<qint64>(held->replyTo->id) : std::nullopt);
}

QCoro::Task<void> ChannelChatBloc::cancelFile(QString clientMsgId) {
  const ChannelChatReady* current = ready();
  if (!current || !ports_.uploads) co_return;
  const std::vector<qsizetype> own = current->rows.indexesOfClientId(clientMsgId);
  if (own.empty()) co_return;
  const RowRef held = current->rows.at(own.front());
  // Only a running upload whose frame has not gone out can be cancelled; a failed row is not
  // uploading and stays.
  if (!held->uploadId || !held->uploading || sentUploads_.contains(*held->uploadId)) co_return;
  const QString uploadId = *held->uploadId;
  ChannelChatReady next = *current;
  // Removed from the last to the first so that the remaining indexes stay right: with rows 3 and
  // 7, removing 3 first would move the other to 6.
  for (auto i = own.rbegin(); i != own.rend(); ++i) next.rows = next.rows.without(*i);
  emitReady(std::move(next));
  co_await ports_.uploads->cancel(uploadId);
}

}  // namespace ravok::servers
