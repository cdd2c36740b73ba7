/*
 * Backs the channel tests with in-memory coroutines that answer from data the test set, throw a
 * failure the test switched on, or wait. A waiting call leaves a Completer in a queue or map;
 * release, finish, failUpload and cancel take it out and then resolve it, while the media store's
 * are left to the test. QCoro tasks start running when called, so logs and counters are filled
 * before the caller awaits. Socket calls are plain functions that end in one recorded frame.
 */
#include "channel_chat_fakes.h"

#include <algorithm>

namespace ravok::servers::test {

// If several cursors are set, around wins over after, and after over before. The map walks its ids
// in ascending order, so newer ids are prepended and older ones appended to keep the newest first.
// An empty map gives an empty page.
QList<network::ChannelMessage> ChannelHistoryModel::page(int limit, std::optional<qint64> before,
                                                         std::optional<qint64> after,
                                                         std::optional<qint64> around) const {
  QList<qint64> ids;  // newest first
  if (around) {
    QList<qint64> newer;
    // With ids 1 to 10, limit 4 and around 5, this takes 6 and 7, giving [7, 6]; the walk down
    // then adds 5 and 4. Near the newest end, older ids fill the page instead.
    for (auto it = messages.upperBound(*around); it != messages.end() && newer.size() < limit / 2; ++it) {
      newer.prepend(it.key());
    }
    ids = newer;
    // Starts one past the cursor, so the first step down lands on the message itself, or on the
    // next older one if it is gone.
    auto it = messages.upperBound(*around);
    while (it != messages.begin() && ids.size() < limit) ids.append((--it).key());
  } else if (after) {
    // Takes the ids nearest above the cursor, not the newest of all: after 5 with limit 3 gives
    // [8, 7, 6] out of 1 to 10.
    for (auto it = messages.upperBound(*after); it != messages.end() && ids.size() < limit; ++it) {
      ids.prepend(it.key());
    }
  } else {
    // lowerBound is the first id not below the cursor, so the cursor itself is left out: before 5
    // with limit 3 gives [4, 3, 2].
    auto it = before ? messages.lowerBound(*before) : messages.end();
    while (it != messages.begin() && ids.size() < limit) ids.append((--it).key());
  }
  QList<network::ChannelMessage> out;
  for (const qint64 id : ids) out.append(network::ChannelMessage::fromJson(messages.value(id)));
  return out;
}

QCoro::Task<QList<network::ChannelMessage>> FakeHistory::history(QString, int limit, std::optional<qint64> before,
                                                                 std::optional<qint64> after,
                                                                 std::optional<qint64> around) {
  const HistoryCall call{before, after, around};
  calls.append(call);
  // failNext counts down only for calls that are not held; a held call fails through release.
  if (!hold) {
    if (failNext > 0) {
      --failNext;
      throw network::ApiException(QStringLiteral("down"), 503);
    }
    co_return model.page(limit, before, after, around);
  }
  Completer<QList<network::ChannelMessage>> reply;
  // The page is computed now, so messages added to the model during the hold do not show in it.
  // The queue gets a copy of the completer, and resolving that copy ends the wait below.
  pending.push_back(Pending{call, reply, model.page(limit, before, after, around)});
  co_return co_await reply.wait();
}

void FakeHistory::release(std::size_t index, bool fail) {
  if (index >= pending.size()) return;
  // Taken out before it is resolved, so code that runs on the answer and asks again finds the
  // queue without this call.
  Pending next = pending[index];
  pending.erase(pending.begin() + qsizetype(index));
  if (fail) {
    next.reply.fail(std::make_exception_ptr(network::ApiException(QStringLiteral("down"), 503)));
  } else {
    next.reply.complete(next.answer);
  }
}

void FakeSocket::write(const QString& type, const QJsonObject& payload) {
  // Thrown before anything is recorded: a frame refused while disconnected reaches neither sent
  // nor onSent.
  if (!connected) throw network::WsStateError();
  const QJsonObject frame{{"type", type}, {"payload", payload}};
  sent.append(frame);
  // Called after the append, so a callback that uses last or count already sees this frame.
  if (onSent) onSent(frame);
}

void FakeSocket::sendChannelMessage(const QString& channelId, const QString& clientMsgId, const QString& text,
                                    const std::optional<QJsonObject>& attachment, std::optional<qint64> replyTo) {
  QJsonObject p{{"channel_id", channelId}, {"client_msg_id", clientMsgId}, {"text", text}};
  if (attachment) p.insert("attachment", *attachment);
  if (replyTo) p.insert("reply_to", *replyTo);
  write("channel_send", p);
}

void FakeSocket::sendChannelEdit(const QString& channelId, qint64 messageId, const QString& text) {
  write("channel_edit", QJsonObject{{"channel_id", channelId}, {"message_id", messageId}, {"text", text}});
}

void FakeSocket::sendChannelDelete(const QString& channelId, qint64 messageId) {
  write("channel_delete", QJsonObject{{"channel_id", channelId}, {"message_id", messageId}});
}

void FakeSocket::sendChannelReact(const QString& channelId, const QString& emoji, qint64 messageId, bool on) {
  write("channel_react",
        QJsonObject{{"channel_id", channelId}, {"message_id", messageId}, {"emoji", emoji}, {"on", on}});
}

void FakeSocket::sendCommandUse(const QJsonObject& blanks, const QString& botId, const QString& channelId,
                                const QString& clientCmdId, const QString& command) {
  write("command_use", QJsonObject{{"client_cmd_id", clientCmdId},
                                   {"channel_id", channelId},
                                   {"bot_id", botId},
                                   {"command", command},
                                   {"blanks", blanks}});
}

// Searches from the newest frame back. A frame with an empty payload looks the same as none; count
// tells them apart.
QJsonObject FakeSocket::last(const QString& type) const {
  for (auto it = sent.crbegin(); it != sent.crend(); ++it) {
    if (it->value("type").toString() == type) return it->value("payload").toObject();
  }
  return {};
}

int FakeSocket::count(const QString& type) const {
  return int(std::count_if(sent.begin(), sent.end(), [&](const QJsonObject& f) { return f.value("type") == type; }));
}

QCoro::Task<QList<network::ServerMember>> FakeServerReads::listMembers(QString) {
  ++memberReads;
  if (failMembers) throw network::ApiException(QStringLiteral("down"), 503);
  QList<network::ServerMember> out;
  for (const QJsonValue& m : members) out.append(network::ServerMember::fromJson(m.toObject()));
  co_return out;
}

QCoro::Task<QList<network::Role>> FakeServerReads::listRoles(QString) {
  if (failRoles) throw network::ApiException(QStringLiteral("down"), 503);
  QList<network::Role> out;
  for (const QJsonValue& r : roles) out.append(network::Role::fromJson(r.toObject()));
  co_return out;
}

QCoro::Task<QStringList> FakeServerReads::channelReadAllBots(QString) {
  ++readAllReads;
  if (failReadAll) throw network::ApiException(QStringLiteral("down"), 503);
  co_return QStringList(readAll);  // a copy: QCoro 0.8 moves a returned member
}

QCoro::Task<QList<network::ChannelSummary>> FakeServerReads::listChannels(QString) {
  QList<network::ChannelSummary> out;
  for (const QJsonValue& c : channels) {
    if (auto summary = network::ChannelSummary::fromJson(c.toObject())) out.append(*summary);
  }
  co_return out;
}

// A server that was not written gives an empty list, the same as one written with no roles.
QCoro::Task<QList<network::Role>> FakeRoleCache::read(QString serverId) { co_return stored.value(serverId); }

QCoro::Task<void> FakeRoleCache::write(QString serverId, QList<network::Role> roles) {
  stored.insert(serverId, roles);
  co_return;
}

// Held and failed reads are counted too. A held read looks at fail only in release, so the test
// can still choose its outcome while it waits.
QCoro::Task<QList<CommandBot>> FakeCommands::menu(QString) {
  ++reads;
  if (!hold) {
    if (fail) throw network::ApiException(QStringLiteral("down"), 503);
    co_return QList<CommandBot>(bots);
  }
  Completer<QList<CommandBot>> reply;
  pending.push_back(reply);
  co_return co_await reply.wait();
}

void FakeCommands::release() {
  if (pending.empty()) return;
  Completer<QList<CommandBot>> next = pending.front();
  pending.pop_front();
  if (fail) {
    next.fail(std::make_exception_ptr(network::ApiException(QStringLiteral("down"), 503)));
  } else {
    next.complete(bots);
  }
}

QCoro::Task<void> FakeReadPositions::setReadPosition(QString, qint64 messageId) {
  written.append(messageId);
  if (failNext > 0) {
    --failNext;
    throw network::ApiException(QStringLiteral("down"), 503);
  }
  // Makes this a coroutine, so the exception above travels in the task to whoever awaits it and is
  // not thrown out of the call.
  co_return;
}

QCoro::Task<void> FakeMedia::remove(QString storageKey, sync::MediaOwner owner) {
  calls << QStringLiteral("remove %1 %2 %3 %4").arg(storageKey, owner.conversationId, owner.messageId, owner.surface);
  if (fail) throw std::runtime_error("disk");
  co_return;
}

QCoro::Task<void> FakeMedia::reconcileChannel(QSet<QString> keysInUse, QString channelId, bool complete) {
  QStringList keys(keysInUse.begin(), keysInUse.end());
  // A QSet has no fixed order; sorted, the keys b and a of channel c1 read "reconcile c1 [a,b]
  // complete" on every run.
  keys.sort();
  calls << QStringLiteral("reconcile %1 [%2] %3").arg(channelId, keys.join(','), complete ? "complete" : "part");
  co_return;
}

QCoro::Task<void> FakeMedia::channelMessageStored(QString channelId, QString clientMsgId, QString messageId) {
  calls << QStringLiteral("stored %1 %2 %3").arg(channelId, clientMsgId, messageId);
  // The call is logged before the wait and fail is read after it, so a test can see the call,
  // choose the outcome and then let it go.
  if (holdStored) {
    Completer<bool> done;
    storing.push_back(done);
    co_await done.wait();
  }
  if (fail) throw std::runtime_error("disk");
}

QCoro::Task<chat::v1::Attachment> FakeDescriber::describe(QString fileName, QByteArray bytes) {
  if (fileName.startsWith(QLatin1String("huge"))) throw FakeUploads::failure(AttachmentProblem::tooLarge);
  chat::v1::Attachment a;
  // The suffix check is case-sensitive: "a.png" is an image, "a.PNG" a plain file.
  a.set_kind(fileName.endsWith(QLatin1String(".png")) ? chat::v1::ATTACHMENT_KIND_IMAGE
                                                      : chat::v1::ATTACHMENT_KIND_FILE);
  a.set_filename(fileName.toStdString());
  a.set_size(quint64(bytes.size()));
  co_return a;
}

sync::AttachmentTransferFailure FakeUploads::failure(AttachmentProblem problem) {
  return sync::AttachmentTransferFailure(problem, AttachmentFailureKind::failed, QStringLiteral("file"), 0,
                                         [](const l10n::AppLocalizations&) { return QStringLiteral("no room"); });
}

QCoro::Task<void> FakeUploads::requireRoomFor(qint64) {
  if (full) throw failure(AttachmentProblem::stagingFull);
  co_return;
}

QCoro::Task<QString> FakeUploads::stage(QString, chat::v1::Attachment, QString clientMsgId, QByteArray,
                                        QString serverId) {
  // Ids count up from up-1 in the order of staging, so a test can name an upload beforehand.
  const QString id = QStringLiteral("up-%1").arg(++uploads);
  staged << QStringLiteral("%1 %2 %3").arg(id, clientMsgId, serverId);
  co_return id;
}

QCoro::Task<CarriedUpload> FakeUploads::carry(QString uploadId) {
  Completer<CarriedUpload> done;
  // A second carry of the same id takes over the entry, so a later finish answers only the newest
  // one.
  carrying.insert_or_assign(uploadId, done);
  co_return co_await done.wait();
}

// An id that is not being carried is ignored, also one already answered. For up-1 the storage key
// is key-up-1 in both the attachment and the wire object; kind and file name are fixed, whatever
// was staged.
void FakeUploads::finish(const QString& uploadId) {
  const auto it = carrying.find(uploadId);
  if (it == carrying.end()) return;
  Completer<CarriedUpload> done = it->second;
  carrying.erase(it);
  CarriedUpload carried;
  carried.attachment.set_kind(chat::v1::ATTACHMENT_KIND_IMAGE);
  carried.attachment.set_storagekey(("key-" + uploadId).toStdString());
  carried.attachment.set_filename("photo.png");
  carried.wire = QJsonObject{{"attachment_id", uploadId}, {"storage_key", "key-" + uploadId}};
  done.complete(carried);
}

void FakeUploads::failUpload(const QString& uploadId) {
  const auto it = carrying.find(uploadId);
  if (it == carrying.end()) return;
  Completer<CarriedUpload> done = it->second;
  carrying.erase(it);
  done.fail(std::make_exception_ptr(failure(AttachmentProblem::uploadFailed)));
}

QCoro::Task<void> FakeUploads::complete(QString uploadId) {
  completed << uploadId;
  co_return;
}

QCoro::Task<void> FakeUploads::cancel(QString uploadId) {
  // Marked before the waiting carry fails, so code woken by that failure already gets true from
  // isCancelled. An id that is not being carried is marked as well.
  cancelled.insert(uploadId);
  const auto it = carrying.find(uploadId);
  if (it != carrying.end()) {
    Completer<CarriedUpload> done = it->second;
    carrying.erase(it);
    done.fail(std::make_exception_ptr(sync::AttachmentUploadCancelled()));
  }
  co_return;
}

}  // namespace ravok::servers::test
