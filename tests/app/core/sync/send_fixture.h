/*
 * Gives a test a message send pipeline whose attachment work all lands on one fake object. That
 * object is passed in three roles, so a staged upload, its run and its completion or cancelling
 * share one map. A test sets a failure flag or holds the run latch, starts a send, then reads the
 * recorded lists and Alice's database. Device lists and conversation rows are written before the
 * socket connects and the outbox starts, so a test body can send at once.
 */
#pragma once
// The send pipeline of Alice's device over her real outbox and a socket the test drives: Bob (one
// device) shares the direct conversation "d1" with her, Bob and Carol the group g1, Bob the
// secret channel s1. Media are fakes that record what they are asked; their uploads can be held.

#include <QJsonObject>

#include "core/sync/message_send_pipeline.h"
#include "l10n/app_localizations.h"
#include "support/fake_sync_faces.h"
#include "sync_fixture.h"

namespace ravok::sync::test {

// A failure whose line names its problem (and the language).
inline AttachmentTransferFailure transferFailure(AttachmentProblem problem) {
  return AttachmentTransferFailure(
      problem, AttachmentFailureKind::failed, {}, 0, [problem](const l10n::AppLocalizations& l) {
        return QStringLiteral("line %1%2").arg(int(problem)).arg(l.localeName() == QLatin1String("tr") ? " tr" : "");
      });
}

// Uploads are kept one per message, so staging the same message again replaces its entry. The
// flags are read at each call and stay in force until the test clears them.
class FakeMedia final : public AttachmentSender, public AttachmentUploadManager, public MediaStore {
 public:
  QCoro::Task<chat::v1::Attachment> describe(QString fileName, QByteArray bytes) override {
    // The throw happens inside a coroutine, so it is held in the task and reaches whoever awaits
    // it.
    if (refuseFiles) throw transferFailure(AttachmentProblem::tooLarge);
    chat::v1::Attachment a;
    a.set_kind(chat::v1::ATTACHMENT_KIND_FILE);
    a.set_filename(fileName.toStdString());
    a.set_size(quint64(bytes.size()));
    co_return a;
  }
  // The byte count is ignored; the flag alone decides.
  QCoro::Task<void> requireRoomFor(qint64) override {
    if (noRoom) throw transferFailure(AttachmentProblem::stagingFull);
    co_return;
  }
  QCoro::Task<QString> stage(QString conversationId, chat::v1::Attachment, QString messageId, QByteArray,
                             QString surface, std::optional<QString>) override {
    // A plain runtime_error, not a transfer failure, thrown before anything is recorded: a failed
    // stage leaves neither an upload nor an entry in `staged`.
    if (stageFails) throw std::runtime_error("disk full");
    // The id follows from the message: "m1" gives "up-m1", which run turns into the storage key
    // "dm/up-m1" and carryForChannel into "com/up-m1".
    const QString id = "up-" + messageId;
    uploads[messageId] = PendingUpload{id, conversationId};
    staged << surface + ":" + conversationId;
    co_return id;
  }
  QCoro::Task<chat::v1::Attachment> run(QString uploadId) override {
    auto wait = runs.wait();
    co_await std::move(wait);
    // Read after the wait, so a test can hold an upload, set the failure and then let it go. A set
    // failure hits every later run too.
    if (runFailure) std::rethrow_exception(runFailure);
    chat::v1::Attachment a;
    a.set_kind(chat::v1::ATTACHMENT_KIND_FILE);
    a.set_filename("file.bin");
    a.set_storagekey(("dm/" + uploadId).toStdString());
    co_return a;
  }
  QCoro::Task<QJsonObject> carryForChannel(QString uploadId) override {
    // Neither waits for `runs` nor looks at `runFailure`, unlike run.
    co_return QJsonObject{{"storage_key", "com/" + uploadId}};
  }
  QCoro::Task<void> complete(QString uploadId) override {
    completed << uploadId;
    forget(uploadId);
    co_return;
  }
  QCoro::Task<void> cancel(QString uploadId) override {
    cancelled << uploadId;
    forget(uploadId);
    co_return;
  }
  QCoro::Task<std::optional<PendingUpload>> forMessage(QString messageId) override {
    const auto found = uploads.find(messageId);
    if (found == uploads.end()) co_return std::nullopt;
    co_return std::optional<PendingUpload>(found->second);
  }
  // Only the storage key changes; the kind, name and size of the source come back as they were.
  QCoro::Task<chat::v1::Attachment> copyForForward(chat::v1::Attachment attachment) override {
    if (copyFails) throw std::runtime_error("copy refused");
    attachment.set_storagekey("dm/copy");
    co_return attachment;
  }
  AttachmentTransferFailure uploadGone() const override { return transferFailure(AttachmentProblem::uploadGone); }
  QCoro::Task<void> pruneMediaOfChannels(QSet<QString> channelIds) override {
    // A QSet has no fixed order, so a test that prunes several channels must not rely on the order
    // of `pruned`.
    for (const QString& id : channelIds) pruned << id;
    co_return;
  }
  QStringList pruned;
  QCoro::Task<void> remove(QString storageKey, MediaOwner owner) override {
    // The owner is recorded with the key, as in "dm/up-m1@m1", so a test can tell which message's
    // hold was given up.
    removed << storageKey + "@" + owner.messageId;
    co_return;
  }

  // The map is keyed by message id, so an upload id has to be searched for among the values. erase
  // returns the next iterator, which keeps the loop valid; an unknown id changes nothing.
  void forget(const QString& uploadId) {
    for (auto it = uploads.begin(); it != uploads.end();) {
      it = it->second.uploadId == uploadId ? uploads.erase(it) : std::next(it);
    }
  }

  bool refuseFiles = false;
  bool noRoom = false;
  bool stageFails = false;
  bool copyFails = false;
  std::exception_ptr runFailure;
  ravok::test::Latch runs{true};
  std::map<QString, PendingUpload> uploads;  // by message id
  QStringList staged, completed, cancelled, removed;
};

inline const QString g1 = QStringLiteral("9a9a9a9a-5a0e-4d3c-9a57-0000000000a1");
inline const QString s1 = QStringLiteral("9a9a9a9a-5a0e-4d3c-9a57-0000000000b1");

class SendFixture : public OutboxFixture {
 protected:
  SendFixture() {
    // These ids must match the SyncDevice objects: Alice's device 1, `bob7` and `carol3`. A user
    // left out here gets an empty device list.
    lists.devices[crypto::test::aliceId] = {1};
    lists.devices[crypto::test::bobId] = {7};
    lists.devices[crypto::test::carolId] = {3};
    // %1 is Bob, %2 Alice, %3 Carol, %4 g1 and %5 s1. So Alice is the admin of the group, and the
    // readers of the channel are Alice and Bob without Carol.
    alice.sql(QStringLiteral("INSERT INTO conversations (id, participant_id) VALUES ('d1', '%1');"
                             "INSERT INTO conversations (id, participant_id, conv_type, member_ids_json, "
                             "group_admin_id) VALUES ('%4', '%1', 'group', '[\"%2\",\"%1\",\"%3\"]', '%2');"
                             "INSERT INTO server_channels (id, server_id, kind, name, position, readers) "
                             "VALUES ('%5', 'srv', 'secret', 'plans', 0, '%2,%1');")
                  .arg(crypto::test::bobId, crypto::test::aliceId, crypto::test::carolId, g1, s1));
    socket.connect();
    outbox.start();
  }

  static std::optional<MessageSendFailureReason> reason(const MessageSendResult& result) {
    return failureReasonOf(result);
  }
  // The default condition "1" is true for every row, so a bare table name counts the whole table.
  // Both arguments go into the SQL as they are.
  qint64 count(const QString& table, const QString& where = "1") {
    return alice.scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where);
  }
  // The id of Alice's newest message in a conversation.
  QString newest(const QString& conversationId) {
    // The fake clock may not move between two sends, so rows can share a created_at; rowid then
    // picks the one inserted last. A conversation without messages gives an empty string.
    auto query = [conversationId](storage::Connection& c) {
      return c.selectFirst(
          "SELECT id FROM messages WHERE conversation_id = ? ORDER BY created_at DESC, rowid DESC",
          [](const storage::Row& r) { return r.value<QString>(0); }, conversationId);
    };
    return await(alice.db.run(std::move(query))).value_or(QString());
  }

  ravok::test::RecordingFaceDirectory faces;
  FakeMedia media;
  // Constructing a SyncDevice also enters its key bundle in `bundles`, the source Alice's own
  // device reads from.
  SyncDevice bob7{crypto::test::bobId, 7, clock, bundles, lists};
  SyncDevice carol3{crypto::test::carolId, 3, clock, bundles, lists};
  // Declared last, so it is built after `faces` and `media` and destroyed before them. `media`
  // fills three parameters, one for each interface it implements.
  MessageSendPipeline pipeline{alice.db, outbox,    alice.device.signedIn, alice.manager, media,
                               media,    socket.ws, alice.resolver,        faces,         media,
                               clock};
};

}  // namespace ravok::sync::test
