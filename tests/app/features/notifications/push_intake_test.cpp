// Pushes as phone builds take them in: who a push is for, what each kind parses to, the turns, the
// pick-up box and its collector over a folder the test gives, and the background entry's
// dispatch onto the stand-in server.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include "core/base/completer.h"
#include "core/keys/device_key_manager.h"
#include "features/notifications/call_decline.h"
#include "features/notifications/notification_handler.h"
#include "features/notifications/pickup_box.h"
#include "features/notifications/push_intake.h"
#include "notifier_fixture.h"
#include "support/fake_secure_store.h"
#include "support/log_capture.h"

namespace ravok::notifications::test {
namespace {

// A chat push carries no "type" here; the tests copy it and replace or add single fields. "AAEC"
// is base64 for the bytes 00 01 02. Sender device, server time and key hand-out are left out, so
// their defaults can be tested.
PushData chatPush() {
  return {{"conv_id", "c1"}, {"sender_id", "u1"}, {"message_id", "m1"}, {"ciphertext", "AAEC"}, {"msg_type", "11"}};
}

// The rows run from a push with no address, which is taken even when nobody is signed in, to ones
// that fail on a single point. An empty recipient_id does not rule a push out, "  u1 " matches
// "U1", and " 3" matches device 3. A device number that is not a number, or a device that does not
// know its own, means the push is not ours.
TEST(PushIntakeTest, APushIsForThisDeviceByItsTrimmedLowerCaseUserAndItsDeviceNumber) {
  struct Case {
    PushData push;
    std::optional<qint64> device;
    std::optional<QString> user;
    bool ours;
  };
  const QList<Case> cases = {
      {{}, std::nullopt, std::nullopt, true},
      {{{"recipient_id", ""}, {"recipient_device_id", "3"}}, 3, QString("U1"), true},
      {{{"recipient_id", "  u1 "}, {"recipient_device_id", " 3"}}, 3, QString("U1"), true},
      {{{"recipient_id", "u1"}, {"recipient_device_id", "2"}}, 3, QString("u1"), false},
      {{{"recipient_id", "u2"}, {"recipient_device_id", "3"}}, 3, QString("u1"), false},
      {{{"recipient_id", "u1"}, {"recipient_device_id", "x"}}, 3, QString("u1"), false},
      {{{"recipient_id", "u1"}, {"recipient_device_id", "3"}}, std::nullopt, QString("u1"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isPushForSignedInDevice(c.push, c.device, c.user), c.ours) << c.push.size();
}

// A call_id takes a push out of the chat and secret kinds whatever else it holds, and an empty
// type counts like an absent one.
TEST(PushIntakeTest, KindsAndTheChatPushsFields) {
  PushData withCall = chatPush();
  withCall.insert("call_id", "k");
  EXPECT_FALSE(isChatMessagePush(withCall));
  PushData emptyType = chatPush();
  emptyType.insert("type", "");
  EXPECT_TRUE(isChatMessagePush(emptyType));
  EXPECT_TRUE(isChatMessagePush(PushData{{"type", "msg"}}));
  EXPECT_FALSE(isChatMessagePush(PushData{{"type", "friend"}}));
  EXPECT_TRUE(isSecretMessagePush(PushData{{"type", "secret_msg"}}));
  EXPECT_FALSE(isSecretMessagePush(PushData{{"type", "secret_msg"}, {"call_id", "k"}}));
  EXPECT_TRUE(isChannelMessagePush(PushData{{"type", "channel_msg"}}));

  // The clock stands at 5000 ms so that the time filled in for a missing server_ts can be compared
  // exactly.
  ravok::test::FakeClock clock(5000);
  struct Case {
    const char* key;
    const char* value;
    bool parses;
  };
  // Each row changes one field of a push that otherwise parses, so the verdict hangs on that field
  // alone. msg_type must be a number and ciphertext non-empty base64, while a bad sender_device_id
  // or server_ts falls back to a default. key_hand_out may be empty, but when it is filled it has
  // to decode.
  for (const Case& c : {Case{"msg_type", "x", false}, Case{"msg_type", "", false}, Case{"ciphertext", "***", false},
                        Case{"ciphertext", "", false}, Case{"key_hand_out", "%%", false}, Case{"conv_id", "", false},
                        Case{"sender_device_id", "", true}, Case{"sender_device_id", "two", true},
                        Case{"server_ts", "soon", true}, Case{"key_hand_out", "", true}}) {
    PushData push = chatPush();
    push.insert(c.key, c.value);
    EXPECT_EQ(parseChatPush(push, clock).has_value(), c.parses) << c.key << "=" << c.value;
  }
  PushData push = chatPush();
  // An empty device number reads as device 1, and "AQI=" decodes to the bytes 01 02.
  push.insert("sender_device_id", "");
  push.insert("key_hand_out", "AQI=");
  const std::optional<sync::InboundMessage> m = parseChatPush(push, clock);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->senderDeviceId, 1);
  EXPECT_EQ(m->messageType, 11);
  // The length is given because the first byte is zero; without it QByteArray would stop there and
  // compare as empty.
  EXPECT_EQ(m->ciphertext, QByteArray("\x00\x01\x02", 3));
  EXPECT_EQ(m->keyHandOut, QByteArray("\x01\x02"));
  EXPECT_EQ(m->serverTime.toMSecsSinceEpoch(), 5000) << "the time of parsing without a server time";
  // With server_ts present its milliseconds win over the clock, which still says 5000.
  push.insert("server_ts", "1234");
  EXPECT_EQ(parseChatPush(push, clock)->serverTime.toMSecsSinceEpoch(), 1234);
}

TEST(PushIntakeTest, SecretPushLevelsAndWakeOnly) {
  const PushData base{{"type", "secret_msg"},
                      {"channel_id", "ch"},
                      {"client_msg_id", "cm"},
                      {"sender_id", "u"},
                      {"ciphertext", "AAEC"}};
  struct Case {
    // Absent and empty are separate inputs: nullopt leaves the key out of the push, while an empty
    // text puts it in with no value. Both have to read as inherit.
    std::optional<QString> level;
    network::NotificationLevel read;
  };
  for (const Case& c :
       {Case{std::nullopt, network::NotificationLevel::inherit}, Case{QString(""), network::NotificationLevel::inherit},
        Case{QString("every_message"), network::NotificationLevel::everyMessage},
        Case{QString("never"), network::NotificationLevel::never},
        Case{QString("mentions"), network::NotificationLevel::mentionsOnly}}) {
    PushData push = base;
    if (c.level) push.insert("level", *c.level);
    const std::optional<SecretPush> parsed = parseSecretPush(push);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->level, c.read) << c.level.value_or("(absent)").toStdString();
    EXPECT_FALSE(parsed->isWakeOnly());
    EXPECT_EQ(parsed->message.senderDeviceId, 1);
  }
  // An empty ciphertext is valid for a secret push and means wake only, whereas parseChatPush
  // refuses it. Text that is there but is not base64 refuses the whole push instead of turning it
  // into a wake.
  PushData wake = base;
  wake.insert("ciphertext", "");
  EXPECT_TRUE(parseSecretPush(wake)->isWakeOnly());
  PushData broken = base;
  broken.insert("ciphertext", "@@");
  EXPECT_FALSE(parseSecretPush(broken));
  // Starting again from the base restores the good ciphertext, so the refusal below comes from the
  // missing client_msg_id alone.
  broken = base;
  broken.remove("client_msg_id");
  EXPECT_FALSE(parseSecretPush(broken));
}

TEST(PushIntakeTest, FriendPushesAndChannelBoxes) {
  // Neither an unknown kind nor an empty username gives a friend push, so callers of title() have
  // at least the username to show.
  EXPECT_FALSE(parseFriendPush({{"type", "friend"}, {"kind", "decline"}, {"from_username", "ada"}}));
  EXPECT_FALSE(parseFriendPush({{"type", "friend"}, {"kind", "request"}, {"from_username", ""}}));
  const auto accepted = parseFriendPush({{"type", "friend"},
                                         {"kind", "accept"},
                                         {"from_username", "ada"},
                                         {"from_user_id", "u1"},
                                         {"from_display_name", "Ada L"}});
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->kind, FriendPushKind::accept);
  EXPECT_EQ(accepted->title(), "Ada L");
  // Without a display name the title falls back to the username, here "ada" where the push above
  // gave "Ada L".
  EXPECT_EQ(parseFriendPush({{"type", "friend"}, {"kind", "request"}, {"from_username", "ada"}})->title(), "ada");

  // Undecodable, empty and absent text give the same nullopt, so a caller has a single case to
  // handle when there is nothing to open.
  EXPECT_EQ(channelPushSealed({{"sealed", "***"}}), std::nullopt);
  EXPECT_EQ(channelPushSealed({{"sealed", ""}}), std::nullopt);
  EXPECT_EQ(channelPushSealed({}), std::nullopt);
  EXPECT_EQ(channelPushSealed({{"sealed", "AQI="}}), QByteArray("\x01\x02"));
  // A JSON array is well formed but still refused, because a box has to be an object.
  EXPECT_FALSE(ChannelBox::parse("[1]"));
  EXPECT_FALSE(ChannelBox::parse("not json"));
  const auto box = ChannelBox::parse(R"({"server":"Nook","channel":"plans","sender":" ","text":"look <@u2>",
                                         "bot":true,"attachment":"image","extra":1})");
  ASSERT_TRUE(box);
  const l10n::AppLocalizations en = l10n::AppLocalizations::lookup("en");
  // The blank sender is replaced by "user " and the first eight characters of the id, so
  // "0123456789" gives "user 01234567". The bot mark, the sign for an image and the text follow,
  // with the mention of u2 shown as unknown.
  const NotificationContent content = channelPushContent(en, *box, true, "0123456789");
  EXPECT_EQ(content.title, "Nook · #plans");
  EXPECT_EQ(content.body, "user 01234567 (bot): 📷 look @unknown");
  // With the flag off the title names neither server nor channel.
  EXPECT_EQ(channelPushContent(en, *box, false, "x").title, "New message");
  // A field of the wrong type does not spoil the box: the number 5 as server reads as empty text.
  // An empty attachment counts as none.
  const auto odd = ChannelBox::parse(R"({"server":5,"text":"t","attachment":""})");
  EXPECT_EQ(odd->server, "");
  EXPECT_EQ(odd->attachment, std::nullopt);
}

// Four tasks ask for the turn while the first one holds it. Two queue behind it in the same
// PushTurns; the fourth comes from a second object and waits with a limit, which shows that the
// turn is shared between objects.
TEST(PushIntakeTest, PushesTakeTurnsAndAnotherWorkerWaitsAtMostTwentySeconds) {
  ravok::test::FakeClock clock;
  PushTurns mine(clock);
  PushTurns other(clock);  // another worker of the process
  QStringList order;
  // Keeps the first task inside its turn until the test completes it, so the waiting of the others
  // can be measured on the fake clock.
  Completer<void> firstGoes;
  auto first = mine.take([&]() -> QCoro::Task<void> {
    order << "first in";
    co_await firstGoes.wait();
    order << "first out";
  });
  auto second = mine.take([&]() -> QCoro::Task<void> {
    order << "second";
    // With no co_ keyword this body is a plain function, so the error leaves the call itself and
    // not a returned task. The turn has to pass on all the same, or the third would never run.
    throw std::runtime_error("a failing push");
  });
  auto third = mine.take([&]() -> QCoro::Task<void> {
    order << "third";
    co_return;
  });
  auto foreign = other.take([&]() -> QCoro::Task<void> {
    order << "other worker";
    co_return;
  });
  // 50 ms short of the limit nobody but the first has run; the next step brings the total to
  // 20,050 ms and lets the other worker go ahead.
  clock.advance(Millis(19'950));
  EXPECT_EQ(order, QStringList{"first in"});
  clock.advance(Millis(100));
  // The second and third have waited just as long and are still not in the list: the limit does
  // not let pushes of one object overtake each other.
  EXPECT_EQ(order, (QStringList{"first in", "other worker"})) << "it went ahead without the turn";
  firstGoes.complete();
  ASSERT_TRUE(ravok::test::waitUntil([&] { return order.size() == 5; }));
  EXPECT_EQ(order, (QStringList{"first in", "other worker", "first out", "second", "third"}));
  // The error reaches whoever awaits the failing push and nobody else; the third ends normally.
  EXPECT_THROW(ravok::test::await(std::move(second)), std::runtime_error);
  ravok::test::await(std::move(third));
}

class Folder final : public PickupBoxLocation {
 public:
  explicit Folder(QString path) : path_(std::move(path)) {}
  std::optional<QString> resolve() const override {
    ++resolved;
    return path_;
  }
  // Counts the look-ups, and is mutable because resolve() is const. The fixture's own helpers
  // raise it too, so a test compares it before and after a call and does not expect a fixed
  // number.
  mutable int resolved = 0;

 private:
  QString path_;
};

class PickupBoxTest : public NotifierFixture {
 protected:
  // The id becomes the file name, which is how entryFor finds an entry later. The folder is made
  // on first use, and the file is closed, and so written out, when the QFile goes out of scope.
  void entry(const QString& id, const QByteArray& json) {
    QDir().mkpath(folder.resolve().value());
    QFile file(QDir(folder.resolve().value()).filePath(id + ".json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
  }
  // Sorting by name keeps the expected lists independent of the order in which the file system
  // returns its entries.
  QStringList files() const { return QDir(*folder.resolve()).entryList({"*.json"}, QDir::Files, QDir::Name); }
  // Declared before the box, since members are built in this order and the box takes the folder.
  Folder folder{dir.filePath("pickup")};
  PickupBox box{folder};
};

TEST_F(PickupBoxTest, EntriesAreTakenOldestFirstAndWhatFailsOrCannotBeReadStays) {
  // server_ts is written as text and msg_type as a number, so reading an entry has to cope with
  // both forms. Without a time the key is left out, and that entry sorts before all dated ones.
  const auto push = [](const char* id, std::optional<QString> ts) {
    QJsonObject o{{"conv_id", "c1"}, {"sender_id", "u1"}, {"message_id", id}, {"ciphertext", "AAEC"}, {"msg_type", 11}};
    if (ts) o.insert("server_ts", *ts);
    return QJsonDocument(o).toJson();
  };
  entry("late", push("late", "300"));
  entry("early", push("early", "100"));
  entry("none", push("none", std::nullopt));
  entry("fails", push("fails", "200"));
  // The first of these two is JSON but no object, the second an object without the fields a push
  // needs. Neither reaches the intake callback.
  entry("array", "[1, 2]");
  entry("partial", R"({"conv_id": "c1"})");
  QStringList taken;
  PickupBoxCollector collector(
      box,
      [&taken](sync::InboundMessage m, sync::InboundIntakeContext context) -> QCoro::Task<sync::InboundPlan> {
        EXPECT_TRUE(context.fromPickupBox);
        EXPECT_EQ(context.ownUserId, QString("me"));
        taken << m.messageId;
        sync::InboundPlan plan;
        // The plan's kind decides what becomes of the file: after stored it is removed, after
        // failed it stays. A failure does not end the round either, as "late" is still taken after
        // "fails".
        plan.kind = m.messageId == "fails" ? sync::InboundPlanKind::failed : sync::InboundPlanKind::stored;
        co_return plan;
      },
      signedIn);
  await(collector.collect());
  EXPECT_EQ(taken, (QStringList{"none", "early", "fails", "late"}));
  EXPECT_EQ(files(), (QStringList{"array.json", "fails.json", "partial.json"}))
      << "a file that is not an object or not a push, and one whose intake failed, stay";
  // What intake asks of a message that did not come through the box.
  const std::optional<sync::PickupBox::Entry> found = box.entryFor("fails");
  // The lookup works after the collecting because the failed intake left its file in place.
  ASSERT_TRUE(found);
  EXPECT_EQ(found->senderId, "u1");
  EXPECT_EQ(found->conversationId, "c1");
  EXPECT_EQ(box.entryFor("array"), std::nullopt);
}

// A file is outside input: a "server_ts" written as a number past qint64 is held at its end (a
// cast would be undefined), so the entries keep their order.
TEST_F(PickupBoxTest, NumbersPastTheRangeAreHeldAtItsEnds) {
  // The largest qint64 is about 9.22e18, so 1e19 is held there and sorts last, while -1e19 is held
  // at the lowest value and sorts first. The sender id 2e19 is held in the same way and then
  // turned into text.
  entry("ahead", R"({"server_ts": 1e19, "sender_id": 2e19, "conv_id": "c1"})");
  entry("back", R"({"server_ts": -1e19, "sender_id": "u1", "conv_id": "c1"})");
  entry("five", R"({"server_ts": 5, "sender_id": "u1", "conv_id": "c1"})");
  QStringList order;
  for (const PickupBoxEntry& e : box.entries()) order << QFileInfo(e.file).baseName();
  EXPECT_EQ(order, (QStringList{"back", "five", "ahead"}));
  EXPECT_EQ(box.entryFor("ahead")->senderId, "9223372036854775807");
}

TEST_F(PickupBoxTest, APathLikeIdIsRefusedBeforeTheDiskIsTouched) {
  entry("m1", R"({"sender_id": "u1", "conv_id": "c1"})");
  // "../pickup/m1" would lead back to the entry written above, so finding nothing shows that the
  // id was refused and not merely that no file was there.
  for (const QString& id : {QString(""), QString("."), QString(".."), QString("../pickup/m1"), QString("a/b"),
                            QString("a\\b"), QString("m1") + QChar(0)}) {
    // Writing the entry has already raised the counter, so only a difference across entryFor tells
    // whether the folder was resolved.
    const int before = folder.resolved;
    EXPECT_EQ(box.entryFor(id), std::nullopt) << id.toStdString();
    EXPECT_EQ(folder.resolved, before) << "the folder was looked up for " << id.toStdString();
  }
  // The plain id still finds its entry, so the refusals above come from the form of the ids.
  EXPECT_TRUE(box.entryFor("m1"));
  // This build's own location has no folder: nothing at all.
  SharedContainerPickupBoxLocation none;
  PickupBox empty(none);
  EXPECT_TRUE(empty.entries().isEmpty());
  EXPECT_EQ(empty.entryFor("m1"), std::nullopt);
  await(empty.empty());
}

TEST_F(PickupBoxTest, SignOutEmptiesTheBoxThroughTheEraser) {
  entry("m1", R"({"sender_id": "u1"})");
  // Not JSON at all: an entry like this is of no use to a collector, yet signing out has to remove
  // it too, so emptying must not depend on whether a file can be parsed.
  entry("m2", "garbage");
  ravok::test::FakeSecureStore secrets;
  storage::TokenStorage tokens(secrets, "http://127.0.0.1:8080");
  crypto::DeviceKeyManager keys(*database, secrets, clock);
  DesktopShownNotifications shown(*service, nullptr);
  session::LocalDataEraser eraser(*database, tokens, nullptr, keys, &box, shown, secrets);
  await(eraser.erase());
  EXPECT_TRUE(files().isEmpty());
  // Only the entries go; the folder itself stays.
  EXPECT_TRUE(QDir(*folder.resolve()).exists());
}

// The background entry's dispatch with nothing behind it but the gateway: what parses draws, what
// cannot be opened draws the placeholder, and a device without keys draws nothing.
class BackgroundPushTest : public NotifierFixture {
 protected:
  // The base set-up runs first so that what the parts point to is ready. The parts keep plain
  // pointers into the fixture, and the intake, as a member of the derived class, is destroyed
  // before the base's members.
  void SetUp() override {
    NotifierFixture::SetUp();
    BackgroundPushIntake::Parts parts;
    parts.session = &signedIn;
    parts.accessToken = []() -> QCoro::Task<std::optional<QString>> { co_return QString("access"); };
    parts.texts = texts();
    parts.gateway = gateway.get();
    parts.openMachinery = [this]() -> QCoro::Task<std::optional<PushMachinery>> {
      // Counting the openings shows which pushes get as far as the keys, and the counter for
      // closing shows that the database is closed even when no machinery came back.
      ++opened;
      co_return std::nullopt;  // no identity key on this device
    };
    parts.closeDatabase = [this]() -> QCoro::Task<void> {
      ++closed;
      co_return;
    };
    parts.senderPicture = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    parts.openSealed = [](QByteArray sealed) -> QCoro::Task<std::optional<QByteArray>> {
      // Stands in for the decryption: only the bytes "good" open, and they give the JSON that
      // ChannelBox reads.
      if (sealed == "good") co_return QByteArray(R"({"server":"Nook","channel":"plans","sender":"Ada","text":"hi"})");
      co_return std::nullopt;
    };
    parts.previewsOn = []() -> QCoro::Task<bool> { co_return true; };
    parts.sendAck = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
    parts.wakeConnect = [this](QString token) -> QCoro::Task<void> {
      wakes << token;
      co_return;
    };
    parts.clock = &clock;
    intake = std::make_unique<BackgroundPushIntake>(std::move(parts));
  }
  std::unique_ptr<BackgroundPushIntake> intake;
  PushTurns turns{clock};
  int opened = 0, closed = 0;
  QStringList wakes;
};

// The count of drawn notifications runs through the whole test, so each step builds on the ones
// before it: it goes from 1 to 4, and a push that must draw nothing leaves it where it was.
TEST_F(BackgroundPushTest, EachKindDrawsWhatItCan) {
  const auto handle = [this](PushData push) { await(backgroundPushEntry(turns, *intake, std::move(push))); };
  // The conv_id makes this a chat push although its msg_type does not parse, so the user still
  // gets a placeholder.
  handle({{"conv_id", "c1"}, {"msg_type", "x"}});
  ASSERT_EQ(server.notified.size(), 1);
  EXPECT_EQ(server.last().summary, "New message") << "a chat push that does not parse";
  handle(chatPush());
  EXPECT_EQ(server.notified.size(), 1) << "no identity key: dropped";
  // Still one opening after two pushes: the one that did not parse never asked for the keys.
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);
  handle(
      {{"type", "secret_msg"}, {"channel_id", "ch"}, {"client_msg_id", "cm"}, {"sender_id", "u"}, {"ciphertext", ""}});
  // The wake carries the access token to the connection and draws nothing.
  EXPECT_EQ(wakes, QStringList{"access"}) << "wake only";
  EXPECT_EQ(server.notified.size(), 1);
  handle({{"type", "channel_msg"}, {"channel_id", "ch"}, {"sealed", "***"}, {"message_id", "9"}});
  EXPECT_EQ(server.last().summary, "New message") << "a summary that does not open";
  handle(
      {{"type", "channel_msg"}, {"channel_id", "ch"}, {"sealed", QString::fromLatin1(QByteArray("good").toBase64())}});
  EXPECT_EQ(server.last().summary, "Nook · #plans");
  EXPECT_EQ(server.last().body, "Ada: hi");
  // An unknown friend kind draws nothing at all, unlike a chat push that fails to parse.
  handle({{"type", "friend"}, {"kind", "decline"}, {"from_username", "ada"}});
  EXPECT_EQ(server.notified.size(), 3);
  handle({{"type", "friend"}, {"kind", "request"}, {"from_username", "ada"}, {"from_user_id", "u-ada"}});
  EXPECT_EQ(server.last().summary, "ada");
  EXPECT_EQ(server.last().body, "sent you a friend request");
  // The msg_type would draw a placeholder, as in the first step, if the recipient were not checked
  // before the kind.
  handle({{"recipient_id", "someone-else"}, {"recipient_device_id", "1"}, {"conv_id", "c9"}, {"msg_type", "x"}});
  EXPECT_EQ(server.notified.size(), 4) << "another user's push";
}

TEST(CallDeclineTest, TheEntryDeclinesAndSaysDoneAlsoWhenTheRequestFails) {
  // Joins the app's and the native end of the channel within the test, so the "done" sent by the
  // entry can be recorded on the other side.
  ChannelMessenger bus;
  QStringList native;
  MethodChannel nativeEnd(kNotificationDeclineChannel, ChannelSide::Native, &bus);
  nativeEnd.setMethodCallHandler([&native](const MethodCall& call) -> QCoro::Task<QVariant> {
    native << call.method;
    co_return QVariant();
  });
  QStringList declined;
  bool fails = false;
  DeclineEntry entry;
  entry.decline = [&](QString call, QString caller, QString conversation) -> QCoro::Task<void> {
    // The call is noted before the error is thrown, so a failing decline counts as tried. The
    // entry's arguments come as call, conversation, caller, while this function takes the caller
    // second: {"k1", "c1", "u1"} gives "k1/u1/c1".
    declined << call + "/" + caller + "/" + conversation;
    if (fails) throw std::runtime_error("offline");
    co_return;
  };
  entry.channel = MethodChannel(kNotificationDeclineChannel, ChannelSide::App, &bus);
  ravok::test::await(notificationDeclineMain({"k1", "c1", "u1"}, entry));
  EXPECT_EQ(declined, QStringList{"k1/u1/c1"});
  EXPECT_EQ(native, QStringList{"done"});
  fails = true;
  // Capturing starts after the successful decline, so the two lines expected below belong to the
  // two failures.
  ravok::test::LogCapture log;
  ravok::test::await(notificationDeclineMain({"k2", "c1", "u1"}, entry));
  // With the conversation and the caller missing the decline fails and is logged, but "done" is
  // still sent.
  ravok::test::await(notificationDeclineMain({"k3"}, entry));
  EXPECT_EQ(native, (QStringList{"done", "done", "done"}));
  ASSERT_EQ(log.lines.size(), 2);
  EXPECT_TRUE(log.lines[0].contains("decline from the ring failed: offline")) << log.lines[0].toStdString();
  EXPECT_TRUE(log.lines[1].contains("decline from the ring failed: "));
  // Nobody on the other end: the entry still ends.
  nativeEnd.setMethodCallHandler({});
  ravok::test::await(notificationDeclineMain({"k4", "c1", "u1"}, entry));

  // A refused refresh outside the app closes the database it opened, also after a failure.
  int closes = 0;
  const auto close = [&closes]() -> QCoro::Task<void> {
    ++closes;
    co_return;
  };
  const auto noEraser = []() -> QCoro::Task<session::LocalDataEraser*> {
    throw std::runtime_error("no database");
    // Never reached, but the co_return makes this a coroutine, so the error comes out when the
    // task is awaited and not at the call.
    co_return nullptr;
  };
  // The error is passed on to the caller, and the database is closed exactly once before that.
  EXPECT_THROW(ravok::test::await(refusalOutsideApp(QString("DEVICE_REVOKED"), noEraser, close)), std::runtime_error);
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace ravok::notifications::test
