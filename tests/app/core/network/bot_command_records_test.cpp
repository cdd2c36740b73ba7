#include <gtest/gtest.h>

#include "api_test_support.h"
#include "core/base/json_read.h"
#include "core/network/bot_command_records.h"

using namespace ravok;
using namespace ravok::network;
using ravok::test::js;

namespace {

QJsonValue arr(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).array(); }

// What a list read gives, in one line: "name(kind,req,[choices]) ..." or "FAIL".
std::string blanksOf(const char* json) {
  try {
    QStringList out;
    for (const CommandBlank& b : commandBlanksFrom(arr(json))) {
      out << QStringLiteral("%1:%2%3%4%5")
                 .arg(b.name, blankKindWire(b.kind), b.required ? QStringLiteral("!") : QString(),
                      b.description.isEmpty() ? QString() : QLatin1Char('"') + b.description + QLatin1Char('"'),
                      b.choices.isEmpty() ? QString() : QLatin1Char('[') + b.choices.join(',') + QLatin1Char(']'));
    }
    return out.join(' ').toStdString();
  } catch (const ReplyFormatError&) {
    return "FAIL";
  }
}

TEST(BotCommandRecords, BlanksAreDroppedOrFailTheRead) {
  const struct {
    const char* json;
    const char* read;
  } cases[] = {
      {R"([{"name":"a"}])", "a:text"},
      {R"([{"name":"a","kind":null}])", "a:text"},
      {R"([{"name":"a","kind":"whole_number","required":true}])", "a:whole_number!"},
      // Dropped: no name, an empty name, a kind naming no kind, not an object.
      {R"([{"kind":"text"},{"name":""},{"name":"b","kind":"date"},{"name":"c","kind":7},3,{"name":"d"}])", "d:text"},
      // Only the literal true makes a blank required.
      {R"([{"name":"a","required":"true"},{"name":"b","required":1}])", "a:text b:text"},
      // Choices keep their texts in order and skip the rest.
      {R"([{"name":"a","kind":"choice","choices":["x",2,"y"]}])", "a:choice[x,y]"},
      {R"([{"name":"a","choices":null,"description":null}])", "a:text"},
      {R"([{"name":"a","description":"Sides"}])", "a:text\"Sides\""},
      // Wrong types where a text or a list is expected fail the whole read...
      {R"([{"name":"a","description":5}])", "FAIL"},
      {R"([{"name":"a","choices":"x"}])", "FAIL"},
      // ...but only for entries that pass the drop checks.
      {R"([{"name":"","description":5},{"name":"b","kind":"no","choices":"x"}])", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(blanksOf(c.json), c.read) << c.json;
  EXPECT_TRUE(commandBlanksFrom(js(R"({"name":"a"})")).isEmpty());  // not a list
}

TEST(BotCommandRecords, CommandsAndBots) {
  const QList<BotCommand> commands = botCommandsFrom(arr(R"([
      {"name":"Roll","description":"Rolls","permission":"kick_members","blanks":[{"name":"n","kind":"x"},{"name":"m"}]},
      {"name":"ban","permission":"no_such"},
      {"name":"x","permission":3,"blanks":{"name":"m"}},
      {"name":""}, {"description":"unnamed"}, "roll"])"));
  ASSERT_EQ(commands.size(), 3);
  EXPECT_EQ(commands[0].name, "Roll");  // kept as sent
  EXPECT_EQ(commands[0].token(), "/Roll");
  EXPECT_EQ(commands[0].description, "Rolls");
  EXPECT_EQ(commands[0].permission, "kick_members");
  EXPECT_EQ(commands[0].blanks.size(), 1);  // the dropped blank leaves its command
  EXPECT_EQ(commands[1].permission, std::nullopt);
  EXPECT_TRUE(commands[2].blanks.isEmpty());  // blanks that are no list: none, sendable at once
  EXPECT_THROW(botCommandsFrom(arr(R"([{"name":"a","description":7}])")), ReplyFormatError);

  // Bots without id or without any usable command go; type errors fail once the bot is usable.
  EXPECT_FALSE(commandBotFrom(js(R"({"user_id":"b","commands":[]})")));
  EXPECT_FALSE(commandBotFrom(js(R"({"user_id":"b","commands":[{"name":""}]})")));
  EXPECT_FALSE(commandBotFrom(js(R"({"commands":[{"name":"a"}],"username":5})")));
  EXPECT_THROW(commandBotFrom(js(R"({"user_id":"b","commands":[{"name":"a"}],"avatar":5})")), ReplyFormatError);
  EXPECT_THROW(commandBotFrom(js(R"({"user_id":"b","commands":[{"name":"a"}],"display_name":[]})")), ReplyFormatError);
  const struct {
    const char* state;
    CommandBotState read;
  } states[] = {{R"("offline")", CommandBotState::offline},
                {R"("switched_off")", CommandBotState::switchedOff},
                {R"("dancing")", CommandBotState::connected},
                {R"(1)", CommandBotState::connected},
                {R"(null)", CommandBotState::connected}};
  for (const auto& s : states) {
    const QByteArray json =
        QByteArray(R"({"user_id":"b","username":"dice","commands":[{"name":"a"}],"state":)") + s.state + "}";
    const auto bot = commandBotFrom(js(json.constData()));
    ASSERT_TRUE(bot);
    EXPECT_EQ(bot->state, s.read) << s.state;
    EXPECT_EQ(bot->name, "dice");
  }
}

}  // namespace
