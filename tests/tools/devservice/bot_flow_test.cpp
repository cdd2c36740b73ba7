// Bots end to end through real sync cores and the loopback service: a maker's core makes a bot
// with the app's own state holder, the test bot's program connects with the key text shown once,
// answers in the channel, privately, after thinking or not at all, an older key is refused once a
// new one is made, a stopped bot is "offline", and a new command list is heard exactly once.

#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>

#include "core/network/bot_api.h"
#include "core/network/bot_command_records.h"
#include "features/bots/your_bots_cubit.h"
#include "servers_fixture.h"
#include "test_bot_program.h"

namespace ravok::devservice::test {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;

class BotFlowTest : public ServersTest {
 protected:
  QUrl gateway() const {
    QUrl url = service->baseUrl();
    url.setScheme(QStringLiteral("ws"));
    url.setPath(QStringLiteral("/v1/bots/ws"));
    return url;
  }
  std::unique_ptr<TestBotProgram> program(const QString& keyText) {
    auto identity = TestBotProgram::identityOf(keyText);
    EXPECT_TRUE(identity);
    auto bot = std::make_unique<TestBotProgram>(gateway(), std::move(*identity));
    bot->start();
    return bot;
  }
  static int count(SyncCore& core, const QString& type) {
    return int(std::count_if(core.events.begin(), core.events.end(),
                             [&](const network::WsEvent& e) { return e.type == type; }));
  }
  QJsonArray menu(SyncCore& core, const QString& channelId) {
    return call("GET", "/v1/channels/" + channelId + "/commands", {}, core.accessToken()).body.value("bots").toArray();
  }
};

TEST_F(BotFlowTest, AMadeBotConnectsWithItsShownKeyAndAnswersByRule) {
  auto maker = member("maker");
  auto asker = member("asker");
  auto bystander = member("bystander");
  ASSERT_TRUE(service->control("maker maker@example.com 2").startsWith("control: done"));

  // The maker's core makes the bot; the key text is shown once, in memory.
  network::BotApi botApi(*maker->api);
  bots::ApiMakerBots port(botApi);
  bots::YourBotsCubit yourBots(bots::YourBotsCubit::Services{&port, {}, {}, {}});
  await(yourBots.load());
  const network::MakerBot made = await(yourBots.create("Dice", "dicebot"));
  ASSERT_TRUE(yourBots.state().shownKey);
  const QString firstKey = yourBots.state().shownKey->text;
  EXPECT_TRUE(firstKey.startsWith("ravok-bot-v1:" + made.userId + ":"));

  const network::ServerSummary server = await(maker->servers->createServer("Club"));
  join(*asker, server.id);
  join(*bystander, server.id);
  const QString general = service->makeChannel(server.id, "text", "general");
  ASSERT_EQ(service->seatTestBot(server.id, "dicebot", QJsonArray{}, false), made.userId);
  EXPECT_EQ(menu(*asker, general).at(0)["state"].toString(), "offline");

  // The test bot connects with the shown text and declares its commands.
  auto bot = program(firstKey);
  ASSERT_TRUE(waitUntil([&] { return bot->isReady(); }));
  const QJsonArray bots = menu(*asker, general);
  ASSERT_EQ(bots.size(), 1);
  EXPECT_EQ(bots[0]["state"].toString(), "connected");
  EXPECT_EQ(network::botCommandsFrom(bots[0]["commands"]).size(), 4);
  EXPECT_TRUE(
      network::MakerBots::fromJson(call("GET", "/v1/users/me/bots", {}, maker->accessToken()).body).bots[0].connected);

  // In the channel: acknowledged, then the bot's message naming the command use.
  asker->ws->sendCommandUse(QJsonObject{{"sides", 20}}, made.userId, general, "use-1", "roll");
  EXPECT_EQ(outcome(*asker, "use-1"), "command_ack");
  const std::optional<QJsonObject> rolled = heard(*bystander, "channel_message", "from_user", made.userId);
  ASSERT_TRUE(rolled);
  EXPECT_EQ(rolled->value("text").toString(), "Rolled a 20-sided die");
  EXPECT_EQ(rolled->value("used_by").toString(), asker->userId());
  EXPECT_EQ(rolled->value("used_command").toString(), "roll");

  // After thinking.
  asker->ws->sendCommandUse(QJsonObject{{"question", "why"}}, made.userId, general, "use-2", "ponder");
  EXPECT_EQ(heard(*asker, "command_state", "client_cmd_id", "use-2")->value("state").toString(), "thinking");
  EXPECT_EQ(heard(*asker, "channel_message", "used_command", "ponder")->value("text").toString(), "Pondered it");

  // Privately: the asker alone.
  asker->ws->sendCommandUse({}, made.userId, general, "use-3", "whisper");
  const std::optional<QJsonObject> whisper = heard(*asker, "command_private_answer", "used_command", "whisper");
  ASSERT_TRUE(whisper);
  EXPECT_EQ(whisper->value("bot_id").toString(), made.userId);
  EXPECT_FALSE(heard(*bystander, "command_private_answer", "used_command", "whisper", 200));

  // Never: acknowledged, and nothing after.
  asker->ws->sendCommandUse({}, made.userId, general, "use-4", "ignore");
  EXPECT_EQ(outcome(*asker, "use-4"), "command_ack");
  EXPECT_TRUE(waitUntil([&] { return bot->used().contains("ignore"); }));
  EXPECT_FALSE(heard(*asker, "command_state", "client_cmd_id", "use-4", 200));

  // A new list is heard exactly once.
  asker->events.clear();
  QJsonArray fewer = TestBotProgram::commands();
  fewer.removeLast();
  bot->declare(fewer);
  EXPECT_TRUE(heard(*asker, "bot_commands_changed", "server_id", server.id));
  waitUntil([] { return false; }, 300);
  EXPECT_EQ(count(*asker, "bot_commands_changed"), 0);
  EXPECT_EQ(menu(*asker, general).at(0)["commands"].toArray().size(), 3);
  // More than the bot's limit is refused.
  QJsonArray tooMany;
  for (int i = 0; i < 51; ++i) tooMany.append(QJsonObject{{"name", QStringLiteral("c%1").arg(i)}});
  bot->declare(tooMany);
  EXPECT_TRUE(waitUntil([&] { return bot->errors().contains("COMMAND_LIMIT"); }));

  // A new key lets the connected program go; the older key is refused from then on.
  QSignalSpy stopped(bot.get(), &TestBotProgram::stopped);
  await(yourBots.newSecretKey(made.userId));
  const QString secondKey = yourBots.state().shownKey->text;
  EXPECT_NE(secondKey, firstKey);
  EXPECT_TRUE(waitUntil([&] { return !stopped.isEmpty(); }));
  auto stale = program(firstKey);
  EXPECT_TRUE(waitUntil([&] { return stale->errors().contains("KEY_REFUSED"); }));
  EXPECT_FALSE(stale->isReady());
  auto renewed = program(secondKey);
  ASSERT_TRUE(waitUntil([&] { return renewed->isReady(); }));

  // A stopped bot is offline to the menu and to whoever uses its commands.
  renewed->stop();
  EXPECT_TRUE(waitUntil([&] { return menu(*asker, general).at(0)["state"].toString() == "offline"; }));
  asker->ws->sendCommandUse(QJsonObject{{"sides", 6}}, made.userId, general, "use-5", "roll");
  EXPECT_EQ(outcome(*asker, "use-5"), "command_ack");
  EXPECT_EQ(heard(*asker, "command_state", "client_cmd_id", "use-5")->value("state").toString(), "offline");

  // Neither key text reached any file of the maker's device.
  QDirIterator files(maker->ownFolder->path(), QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    for (const QString& key : {firstKey, secondKey}) {
      EXPECT_FALSE(bytes.contains(key.section(':', 2).toLatin1())) << file.fileName().toStdString();
    }
  }
}

// The program reads the key text from its standard input, never its arguments, and stops on "stop".
TEST_F(BotFlowTest, TheTestBotProgramRunsWithAKeyTextAndStops) {
  auto maker = member("maker");
  ASSERT_TRUE(service->control("maker maker@example.com 1").startsWith("control: done"));
  network::BotApi botApi(*maker->api);
  bots::ApiMakerBots port(botApi);
  bots::YourBotsCubit yourBots(bots::YourBotsCubit::Services{&port, {}, {}, {}});
  const network::MakerBot made = await(yourBots.create("Dice", "dicebot"));
  const QString key = yourBots.state().shownKey->text;

  QProcess bot;
  bot.start(QStringLiteral(RAVOK_TESTBOT), {gateway().toString()});
  ASSERT_TRUE(bot.waitForStarted());
  bot.write(key.toLatin1() + "\n");
  QByteArray out;
  ASSERT_TRUE(waitUntil([&] {
    out += bot.readAllStandardOutput();
    return out.contains("testbot: ready");
  }));
  EXPECT_TRUE(
      network::MakerBots::fromJson(call("GET", "/v1/users/me/bots", {}, maker->accessToken()).body).bots[0].connected);
  bot.write("stop\n");
  ASSERT_TRUE(waitUntil([&] { return bot.state() == QProcess::NotRunning; }));
  EXPECT_EQ(bot.exitCode(), 0);
  EXPECT_FALSE(bot.readAllStandardError().contains(key.section(':', 2).toLatin1()));
  EXPECT_TRUE(waitUntil([&] {
    return !network::MakerBots::fromJson(call("GET", "/v1/users/me/bots", {}, maker->accessToken()).body)
                .bots[0]
                .connected;
  }));

  // Not a key text: refused before any connection.
  QProcess wrong;
  wrong.start(QStringLiteral(RAVOK_TESTBOT), {gateway().toString()});
  wrong.write("ravok-bot-v1:" + made.userId.toLatin1() + ":short\n");
  ASSERT_TRUE(wrong.waitForFinished(10000));
  EXPECT_EQ(wrong.exitCode(), 2);
}

}  // namespace
}  // namespace ravok::devservice::test
