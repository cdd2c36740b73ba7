/*
 * Answers ChatViewModel's ports from public fields and records what the model asked for or showed.
 * Tests set the fields before the model reads them and inspect the records afterwards. The
 * coroutine reads finish without suspending on anything, while peer changes, pending counts and
 * returned sends reach the model through broadcasts that the test publishes.
 */
#pragma once
// Fakes of the chat page's ports: the store's and service's reads, the peer's state, the media
// preview, the toasts, the change rules and the outbox's pending count.

#include <QHash>
#include <QSet>
#include <stdexcept>

#include "features/chat/chat_view_model.h"

namespace ravok::chats::test {

class FakeReads final : public ChatPageReads {
 public:
  std::optional<QString> own = QStringLiteral("me");
  std::optional<storage::Conversation> row;
  bool predates = false;
  QHash<QString, storage::FaceNames> faces;
  std::optional<QStringList> members;  // none: the fetch fails
  bool fetchAvailable = true;
  int fetches = 0;
  QList<QStringList> asked;

  QCoro::Task<std::optional<QString>> ownUserId() override { co_return std::optional<QString>(own); }
  QCoro::Task<std::optional<storage::Conversation>> conversation(QString) override {
    co_return std::optional<storage::Conversation>(row);
  }
  QCoro::Task<bool> predatesDevice(QString) override { co_return predates; }
  // With no stored row nobody moderates, whichever id is passed.
  QCoro::Task<bool> moderates(QString, QString userId) override { co_return row && row->groupAdminId == userId; }
  QCoro::Task<QHash<QString, storage::FaceNames>> userNames(QStringList ids) override {
    // Each call is logged as one list, so a test can check both the ids and the number of lookups.
    // Ids without an entry are left out of the answer instead of getting an empty name.
    asked << ids;
    QHash<QString, storage::FaceNames> found;
    for (const QString& id : ids) {
      if (faces.contains(id)) found.insert(id, faces.value(id));
    }
    co_return found;
  }
  QCoro::Task<QStringList> fetched() {
    // The count rises before the throw, so failed fetches are counted too.
    ++fetches;
    if (!members) throw std::runtime_error("offline");
    co_return *members;
  }
  std::optional<QCoro::Task<QStringList>> fetchMembers(QString) override {
    // No task at all means that fetching isn't possible; a task that throws means that it was
    // tried and failed. Callers have to handle both.
    if (!fetchAvailable) return std::nullopt;
    return fetched();
  }
};

class FakePeers final : public PeerState {
 public:
  QSet<QString> deletedIds, blockedIds;
  Broadcast<int> changed;
  // An empty id never matches, even if a test puts one in the set.
  bool deleted(const QString& id) const override { return !id.isEmpty() && deletedIds.contains(id); }
  bool blocked(const QString& id) const override { return !id.isEmpty() && blockedIds.contains(id); }
  Subscription changes(std::function<void()> listener) override {
    return changed.listen([listener](int) { listener(); });
  }
};

class FakePreview final : public MediaPreviewDoor {
 public:
  // Unset stands for a dismissed preview. The value isn't consumed, so every later present() gives
  // the same answer until a test changes it.
  std::optional<std::vector<OutgoingAttachment>> answer;
  QString shownText;
  QList<media::PickedFile> shownFiles;
  QCoro::Task<std::optional<std::vector<OutgoingAttachment>>> present(QString text,
                                                                      QList<media::PickedFile> files) override {
    shownText = text;
    shownFiles = files;
    co_return std::optional<std::vector<OutgoingAttachment>>(answer);
  }
};

class FakeToasts final : public ChatToasts {
 public:
  QStringList lines;
  // A leading "!" marks a failure, which lets one list record both the text and the kind of toast.
  void toast(const QString& line, bool failure) override { lines << (failure ? "!" : "") + line; }
};

class FakeRules final : public composer::MessageChangeRules {
 public:
  bool editable(const storage::Message&, const std::optional<QString>&) const override { return true; }
  bool deletable(const storage::Message&, bool, const std::optional<QString>&) const override { return true; }
  bool takesWords(const storage::Message&, const QString& text) const override { return !text.trimmed().isEmpty(); }
};

class FakeOutbox final : public composer::MessageOutbox {
 public:
  QString id = QStringLiteral("c1");
  int count = 0;
  Broadcast<int> counts;
  Broadcast<composer::ReturnedSend> returns;
  const QString& conversationId() const override { return id; }
  Subscription returned(std::function<void(const composer::ReturnedSend&)> listener) override {
    return returns.listen(std::move(listener));
  }
  QCoro::Task<std::optional<storage::Message>> replyTarget(QString) override { co_return std::nullopt; }
  Subscription pendingCount(std::function<void(int)> listener) override {
    // The listener gets the current count during the call, before it is subscribed. Setting count
    // alone therefore affects only later subscribers; an existing one needs counts.publish().
    listener(count);
    return counts.listen(std::move(listener));
  }
};

}  // namespace ravok::chats::test
