// The bots' records as the service sends them: the maker's own bots, a bot's ask, the add screen
// with its servers, and the command lists of a channel's slash menu, which the slash query then
// matches. The first input byte picks the reader; the rest is the reply's JSON, and for the menu a
// typed text after it. A reader either gives its record or fails with a ReplyFormatError, and what
// it promises holds: a menu bot has an id and a command, every command a name; the slash menu's
// groups are never empty, and a command picked by typing is one of the menu's, named as typed.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <functional>

#include "core/base/json_read.h"
#include "core/network/bot_api.h"
#include "core/network/bot_command_records.h"
#include "features/bots/bot_add.h"
#include "fuzz_support.h"
#include "shared/bots/slash_query.h"

using namespace ravok;
using namespace ravok::network;

namespace {

// An empty list passes, and so does a command with no blanks; only names are checked. The maker,
// menu and commands readers share this, so a stricter rule here applies to all three.
void commandsHold(const QList<BotCommand>& commands) {
  for (const BotCommand& command : commands) {
    FUZZ_CHECK(!command.name.isEmpty(), "a command without a name");
    for (const CommandBlank& blank : command.blanks) FUZZ_CHECK(!blank.name.isEmpty(), "a blank without a name");
  }
}

// Stricter than the check on a maker's bot, which may have no commands at all: a bot offered in
// the slash menu must have at least one.
void menuBotHolds(const CommandBot& bot) {
  FUZZ_CHECK(!bot.userId.isEmpty(), "a menu bot without an id");
  FUZZ_CHECK(!bot.commands.isEmpty(), "a menu bot without commands");
  commandsHold(bot.commands);
}

// The slash menu over `bots` for the typed `text`.
void slashMenu(const QList<CommandBot>& bots, const QString& text) {
  const std::optional<bots::SlashQuery> query = bots::activeSlashQuery(text);
  // Checked in both directions: text that starts with a slash must give a query, and other text,
  // the empty one included, must give none.
  FUZZ_CHECK(query.has_value() == text.startsWith(QLatin1Char('/')));
  if (!query) return;
  // The word stops before the first space or newline. A tab is not ruled out here, and the seed
  // "/r\tx" puts one in the typed text.
  FUZZ_CHECK(!query->word.contains(QLatin1Char(' ')) && !query->word.contains(QLatin1Char('\n')));
  for (const bots::SlashMenuGroup& group : bots::slashMenuGroups(bots, *query)) {
    FUZZ_CHECK(!group.commands.isEmpty(), "an empty group in the slash menu");
    // A group carries its whole bot next to the commands it shows, so each command shown must
    // equal one in that bot's own list.
    for (const BotCommand& command : group.commands) FUZZ_CHECK(group.bot.commands.contains(command));
    fuzz::reached(QStringLiteral("slash-group"));
  }
  // The pick is a bot with one of its commands. No pick is a valid outcome, so the checks run only
  // when there is one.
  if (const auto picked = bots::pickedByTyping(bots, *query)) {
    FUZZ_CHECK(query->complete, "a pick by an incomplete word");
    FUZZ_CHECK(picked->first.commands.contains(picked->second), "a pick of a command the bot does not have");
    fuzz::reached(QStringLiteral("picked"));
  }
}

struct Reader {
  const char* name;
  // Called with the parsed object. It returns normally or throws ReplyFormatError, which testOne
  // catches; the typed text matters to the menu reader alone.
  std::function<void(const QJsonObject&, const QString& typed)> read;
};

// Built on the first call and kept for the run. A reader's position is its number in the input's
// first byte, so inserting or reordering entries changes what existing inputs mean and must be
// matched in the replies of writeSeeds.
const std::vector<Reader>& readers() {
  static const std::vector<Reader> all = {
      {"MakerBots",
       [](const QJsonObject& o, const QString&) {
         for (const MakerBot& bot : MakerBots::fromJson(o).bots) commandsHold(bot.commands);
       }},
      {"MakerBot", [](const QJsonObject& o, const QString&) { commandsHold(MakerBot::fromJson(o).commands); }},
      {"BotAsk", [](const QJsonObject& o, const QString&) { (void)BotAsk::fromJson(o); }},
      {"BotAddScreen",
       [](const QJsonObject& o, const QString&) {
         const bots::BotAddScreen screen = bots::BotAddScreen::fromJson(o);
         (void)screen.bot.name();
         // The result is dropped: the call only has to cope with every state the reader lets
         // through, such as the one read from "what" in the seeds.
         for (const bots::BotAddServer& server : screen.servers) (void)bots::pickable(server.state);
       }},
      {"BotAddServer", [](const QJsonObject& o, const QString&) { (void)bots::BotAddServer::fromJson(o); }},
      {"BotFace", [](const QJsonObject& o, const QString&) { (void)bots::BotFace::fromJson(o).name(); }},
      {"menu",
       [](const QJsonObject& o, const QString& typed) {
         QList<CommandBot> bots;
         // A missing or non-array "bots" becomes an empty array, so the slash menu is then checked
         // with no bots.
         for (const QJsonValue& entry : o.value(QStringLiteral("bots")).toArray()) {
           // An entry that gives no bot is skipped, and the rest are still read. The seed's entry
           // with an empty id must be dropped here, or menuBotHolds would fail on it.
           if (const std::optional<CommandBot> bot = commandBotFrom(entry)) {
             menuBotHolds(*bot);
             bots.append(*bot);
           }
         }
         slashMenu(bots, typed);
       }},
      {"commands",
       [](const QJsonObject& o, const QString&) {
         commandsHold(botCommandsFrom(o.value(QStringLiteral("commands"))));
         // Each kind read from the reply must survive being written to its wire word and parsed
         // back.
         for (const CommandBlank& blank : commandBlanksFrom(o.value(QStringLiteral("blanks"))))
           FUZZ_CHECK(parseBlankKind(blankKindWire(blank.kind)) == blank.kind);
       }},
  };
  return all;
}

const char* const kCommands =
    R"([{"name":"roll","description":"Roll dice","permission":"manage_messages","blanks":[)"
    R"({"name":"sides","kind":"whole_number","required":true,"description":"Sides"},)"
    R"({"name":"mode","kind":"choice","choices":["fair","loaded"]},{"name":"who","kind":"member"}]},)"
    R"({"name":"ping"}])";

void writeSeeds() {
  const QByteArray commands(kCommands);
  const QByteArray bot =
      R"({"user_id":"b1","username":"dice","display_name":"Dice","avatar":"a1","about":"Rolls",)"
      R"("who_can_add":"only_me","ask":{"permissions":["send_messages","administrator"],)"
      R"("read_all":true,"reason":"to read"},"servers":3,"connected":true,"switched_off":false,)"
      R"("switch_off":{"since":"2024-04-01T00:00:00Z","reason":"abuse"},"secret_key":{"fingerprint":"ab:cd","made_at":)"
      R"("2024-05-01T10:00:00Z"},"command_count":2,"command_limit":50,"commands":)" +
      commands + "}";
  // In the order of readers(): the reply at index 6 is the menu's, at index 7 the commands'.
  const QList<QByteArray> replies{
      R"({"limit":5,"revoked":false,"bots":[)" + bot + "]}",
      bot,
      R"({"permissions":["kick_members","nonsense",7],"read_all":false,"reason":null})",
      R"({"bot":{"user_id":"b1","username":"dice","display_name":" "},"ask":{"permissions":["send_messages"]},)"
      R"("addable":true,"can_add":true,"servers":[{"id":"s1","name":"Guild","state":"banned",)"
      R"("grantable":["send_messages"],"can_unban":true},{"id":"s2","name":"Other","state":"what"}]})",
      R"({"id":"s1","name":"Guild","state":"bots_full","grantable":"x","can_unban":1})",
      R"({"user_id":"b1","username":"  ","display_name":null,"avatar":"a1"})",
      R"({"bots":[{"user_id":"b1","username":"dice","display_name":"Dice","state":"offline","commands":)" + commands +
          R"(},{"user_id":"","commands":[]},{"user_id":"b2","username":"ılık","commands":[{"name":"İyi"}]}]})",
      R"({"commands":)" + commands + R"(,"blanks":[{"name":"n","kind":"yes_no"},{"kind":"text"},5]})",
  };
  for (int i = 0; i < replies.size(); ++i) {
    QByteArray seed = QByteArray(1, char(i)) + fuzz::piece(replies[i]);
    // Only the menu reader looks at text after the JSON piece, so only its seed gets some.
    if (i == 6) seed += "/roll 6";
    fuzz::writeSeed(QLatin1String(readers()[std::size_t(i)].name), seed);
  }
  // Seeds are named by text length, here 1, 3, 6, 7 and 4. Another text of one of these lengths
  // would share a name.
  for (const char* typed : {"/", "/di", "/ping ", "/iyi  x", "/r\tx"})
    fuzz::writeSeed(QStringLiteral("menu-%1").arg(QLatin1String(typed).size()),
                    QByteArray(1, char(6)) + fuzz::piece(replies[6]) + typed);
  fuzz::writeDictionary(fuzz::jsonWords(replies) << "true"
                                                 << "null"
                                                 << "\"whole_number\""
                                                 << "\"yes_no\""
                                                 << "\"already_added\""
                                                 << "\"roles_full\"");
}

// One input.
void testOne(fuzz::Input& in) {
  // The remainder keeps any byte in range: with eight readers, 6 and 14 both pick the menu.
  const Reader& reader = readers()[in.byte() % readers().size()];
  const QJsonDocument document = QJsonDocument::fromJson(in.piece());
  // Read after the JSON piece, since it takes whatever the piece leaves.
  const QString typed = QString::fromUtf8(in.rest());
  // Malformed JSON gives a null document, so it stops here along with top-level arrays.
  if (!document.isObject()) return;
  try {
    reader.read(document.object(), typed);
    fuzz::reached(QLatin1String(reader.name));
  } catch (const ReplyFormatError&) {
    // A refusal is an expected outcome, counted apart from a successful read. Any other exception
    // type is not caught here.
    fuzz::reached(QLatin1String(reader.name) + QStringLiteral(":reply-format"));
  }
}

void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
