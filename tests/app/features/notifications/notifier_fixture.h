/*
 * Builds for each test the whole path from stored rows to a drawn toast. The helpers write
 * conversations, messages and names with SQL, the notifier turns them into toasts, and the tests
 * look at what the server received. Writing rows draws nothing by itself: a call of stored() or of
 * the notifier has to follow. The callbacks given to the notifier read the fixture's fields when
 * called, so a test can switch language, previews, receipts or the outcome of sending midway.
 */
#pragma once
// A real database and the gateway over the stand-in notification server on the test's own bus,
// with the message notifier over them; sends, read marks and new ids are recorded.

#include <gtest/gtest.h>

#include "core/storage/face_directory_store.h"
#include "features/notifications/linux/freedesktop_notifications.h"
#include "features/notifications/message_notifier.h"
#include "support/database_fixture.h"
#include "support/fake_notification_server.h"
#include "support/private_bus.h"
#include "support/task_helpers.h"

namespace ravok::notifications::test {

using ravok::test::await;

class FakeSignedIn final : public storage::SignedInDevice {
 public:
  QCoro::Task<std::optional<QString>> getUserId() override { co_return std::optional<QString>(userId); }
  QCoro::Task<std::optional<qint64>> getDeviceId() override { co_return 1; }
  // Messages whose sender is "me" therefore count as the user's own.
  std::optional<QString> userId = QString("me");
};

struct SentReply {
  QString conversationId;
  QString text;
  std::optional<QString> quoted;  // the quoted message's id
  bool operator==(const SentReply&) const = default;
};

class NotifierFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bus.address().isEmpty());
    ASSERT_TRUE(server.serveOn(bus));
    client = std::make_unique<QDBusConnection>(bus.connect("client"));
    database = std::make_unique<storage::AppDatabase>(storage::test::testDatabaseSetup(dir, clock));
    service = std::make_unique<FreedesktopNotifications>(*client, dir.filePath("notifications"));
    gateway = std::make_unique<NotificationGateway>(texts(), *service, clock);
    DesktopWsMessageNotifier::Parts parts;
    parts.database = database.get();
    parts.signedIn = &signedIn;
    parts.texts = texts();
    parts.previewsOn = [this]() -> QCoro::Task<bool> { co_return previews; };
    parts.receiptsOn = [this] { return receipts; };
    parts.send = [this](QString conversation, QString text,
                        std::optional<storage::Message> quoted) -> QCoro::Task<bool> {
      // A failed send leaves no record, so the list holds only replies that went out.
      if (!sendOk) co_return false;
      sent << SentReply{conversation, text, quoted ? std::optional<QString>(quoted->id) : std::nullopt};
      co_return true;
    };
    parts.sendRead = [this](QString conversation, qint64 upTo) { reads << qMakePair(conversation, upTo); };
    // Numbered from 1 in the order asked for, so tests can name the nth id in advance.
    parts.newId = [this] { return QString("retry-%1").arg(++ids); };
    notifier = std::make_unique<DesktopWsMessageNotifier>(parts, *gateway);
  }
  // Takes the objects down from the top, each before the one it was built on. The database is left
  // to the destructor, which works in reverse order of declaration and so ends it before the clock
  // and the folder its setup was given.
  void TearDown() override {
    notifier.reset();
    gateway.reset();
    service.reset();
    client.reset();
  }
  NotificationGateway::Texts texts() {
    return [this] { return l10n::AppLocalizations::lookup(locale); };
  }
  void sql(const QString& script) {
    await(database->run([script](storage::Connection& c) { c.executeScript(script); }));
  }
  // A message of `sender` at `ms` after the epoch.
  void message(const QString& id, const QString& conversation, const QString& sender, const QString& text, qint64 ms) {
    // The values are pasted into the statement as they are, so ids and texts must not contain a
    // single quote. The conversation's unread count is not touched.
    sql(QString("INSERT INTO messages (id, conversation_id, sender_id, content, msg_type, status, created_at) "
                "VALUES ('%1', '%2', '%3', '%4', 0, 0, %5)")
            .arg(id, conversation, sender, text)
            .arg(ms));
  }
  // An empty group name is stored as NULL, not as an empty text.
  void conversation(const QString& id, const QString& type, int unread, const QString& groupName = {}) {
    sql(QString("INSERT INTO conversations (id, participant_id, conv_type, unread_count, group_name) "
                "VALUES ('%1', 'p', '%2', %3, %4)")
            .arg(id, type)
            .arg(unread)
            .arg(groupName.isEmpty() ? QString("NULL") : "'" + groupName + "'"));
  }
  void name(const QString& userId, const QString& displayName) {
    await(database->run([userId, displayName](storage::Connection& c) {
      storage::upsertFaceDirectoryNames(c, "user", userId, displayName, std::nullopt);
    }));
  }
  void stored(const QString& conversationId) {
    // The event names "x" as the sender, whoever wrote the message, so the names and texts
    // expected in the tests have to come from the store.
    await(notifier->showForStoredMessage(sync::InboundMessageStored{conversationId, "x", {}, false}));
  }

  ravok::test::TempDir dir;
  ravok::test::FakeClock clock{1'700'000'000'000};
  ravok::test::PrivateBus bus;
  ravok::test::FakeNotificationServer server;
  std::unique_ptr<QDBusConnection> client;
  std::unique_ptr<storage::AppDatabase> database;
  std::unique_ptr<FreedesktopNotifications> service;
  std::unique_ptr<NotificationGateway> gateway;
  FakeSignedIn signedIn;
  QString locale = "en";
  bool previews = true;
  bool receipts = true;
  bool sendOk = true;
  QList<SentReply> sent;
  QList<QPair<QString, qint64>> reads;
  int ids = 0;
  std::unique_ptr<DesktopWsMessageNotifier> notifier;
};

}  // namespace ravok::notifications::test
