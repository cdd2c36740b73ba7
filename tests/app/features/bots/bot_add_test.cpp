// Adding a bot to a server over a fake service: the add screen's reader, the server picked first
// and the default ticks, the re-read after a failed add, unbanning, and every line in both
// languages.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "core/base/completer.h"
#include "core/base/json_read.h"
#include "core/identity/user_label.h"
#include "core/network/api_exception.h"
#include "features/bots/bot_add.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok::bots;
using network::ApiException;
using network::Permission;
using network::Permissions;

namespace {

l10n::AppLocalizations en() { return l10n::AppLocalizations::lookup("en"); }
l10n::AppLocalizations tr() { return l10n::AppLocalizations::lookup("tr"); }

// Each refusal has status 409 and the same message, so only the code and the details can make two
// of them lead to different lines.
std::exception_ptr refusal(const char* code, QJsonObject details = {}) {
  return std::make_exception_ptr(ApiException("no", 409, QString::fromLatin1(code), details));
}

// By default the server grants two of the three permissions that screenOf() asks for, leaving out
// kick_members.
QJsonObject server(const char* id, const char* state, QJsonArray grantable = {"send_messages", "attach_files"},
                   bool canUnban = false) {
  return QJsonObject{{"id", id},
                     {"name", QString("Server %1").arg(id)},
                     {"state", state},
                     {"grantable", grantable},
                     {"can_unban", canUnban}};
}

// A dice bot asking for three permissions and, when `readAll`, to read everything.
QJsonObject screenOf(QJsonArray servers, bool readAll = false) {
  // The asked list starts with attach_files, while an add sends send_messages first, so a body
  // that merely copied this order would show in the tests.
  return QJsonObject{{"bot", QJsonObject{{"user_id", "b1"}, {"username", "dicebot"}, {"display_name", " Dice "}}},
                     {"ask", QJsonObject{{"permissions", QJsonArray{"attach_files", "send_messages", "kick_members"}},
                                         {"read_all", readAll},
                                         {"reason", "To keep score"}}},
                     {"addable", true},
                     {"can_add", true},
                     {"servers", servers}};
}

// Each failure is used once: the call takes the pointer, leaves null behind and throws, so the
// next call of that kind succeeds without a reset. Calls are recorded before they fail.
struct FakeAdds final : BotAddService {
  QCoro::Task<QJsonObject> botAddScreen(QString name) override {
    names << name;
    if (readFails) std::rethrow_exception(std::exchange(readFails, nullptr));
    // Answers with the screen as it is at the time of the call, so a test scripts a re-read by
    // replacing `screen` after the first load.
    co_return QJsonObject(screen);
  }
  QCoro::Task<void> addBot(QString serverId, QString botId, Permissions permissions,
                           std::optional<bool> readAll) override {
    // Writes one add as a line, such as "s1 b1 [send_messages,attach_files] no_read_all". The last
    // word keeps an answer of no apart from "-", which means that no answer was passed.
    adds << QStringLiteral("%1 %2 [%3] %4")
                .arg(serverId, botId, permissions.wire().join(','),
                     readAll ? (*readAll ? QStringLiteral("read_all") : QStringLiteral("no_read_all")) : QString("-"));
    if (addFails) std::rethrow_exception(std::exchange(addFails, nullptr));
    co_return;
  }
  QCoro::Task<void> unbanMember(QString serverId, QString userId) override {
    unbans << serverId + ' ' + userId;
    if (unbanFails) std::rethrow_exception(std::exchange(unbanFails, nullptr));
    co_return;
  }
  QJsonObject screen;
  std::exception_ptr readFails, addFails, unbanFails;
  QStringList names, adds, unbans;
};

struct BotAddTest : ::testing::Test {
  // Returns a cubit whose first load has ended, in success or failure. The face callback captures
  // the fixture, so the cubit must not outlive the test body.
  std::unique_ptr<BotAddCubit> open(std::optional<QString> preferred = std::nullopt) {
    auto cubit = std::make_unique<BotAddCubit>(api, "dicebot", std::move(preferred),
                                               [this](const BotFace& face) { faces << face.userId; });
    test::await(cubit->load());
    return cubit;
  }
  FakeAdds api;
  QStringList faces;
};

TEST(BotAddScreenReader, MissingKeysDefaultWrongKindsFail) {
  const BotAddScreen empty = BotAddScreen::fromJson({});
  EXPECT_TRUE(empty.servers.isEmpty());
  EXPECT_FALSE(empty.addable);
  EXPECT_EQ(empty.bot.userId, "");
  EXPECT_TRUE(empty.ask.permissions.isEmpty());

  // Mixes valid and malformed values in one reply to show which fields are read leniently: a bad
  // flag becomes false, a bad state becomes unknown, and bad permissions are dropped.
  const BotAddScreen read = BotAddScreen::fromJson(QJsonObject{
      {"addable", "true"},
      {"can_add", true},
      {"servers",
       QJsonArray{7, QJsonObject{{"id", "s1"}, {"state", "unknown"}, {"grantable", "manage_server"}},
                  QJsonObject{
                      {"id", "s2"}, {"state", ""}, {"grantable", QJsonArray{"view_channel", "x", 3}}, {"can_unban", 1}},
                  QJsonObject{{"id", "s3"}, {"state", "roles_full"}, {"can_unban", true}}}}});
  EXPECT_FALSE(read.addable);  // only the literal true
  EXPECT_TRUE(read.canAdd);
  ASSERT_EQ(read.servers.size(), 3);  // the number is skipped
  EXPECT_EQ(read.servers[0].state, BotAddState::unknown);
  // A plain string is not taken as a list of one, so "manage_server" grants nothing.
  EXPECT_TRUE(read.servers[0].grantable.isEmpty());
  EXPECT_EQ(read.servers[1].state, BotAddState::unknown);
  // Unusable entries are dropped one by one: "x" and 3 go, view_channel stays.
  EXPECT_EQ(read.servers[1].grantable, Permissions{Permission::viewChannel});
  EXPECT_FALSE(read.servers[1].canUnban);
  EXPECT_EQ(read.servers[2].state, BotAddState::rolesFull);
  EXPECT_TRUE(read.servers[2].canUnban);
  // With neither a display name nor a username, the label is made from the user id; the next case
  // shows a username being trimmed before use.
  EXPECT_EQ(BotFace::fromJson(QJsonObject{{"user_id", "abcdef123"}}).name(), identity::shortUserLabel("abcdef123"));
  EXPECT_EQ(BotFace::fromJson(QJsonObject{{"user_id", "b"}, {"username", " dice "}}).name(), "dice");

  // Unlike the flags and permissions above, a list or a text field of the wrong kind fails the
  // whole read instead of falling back to a default.
  for (const QJsonObject& bad : {QJsonObject{{"servers", "all"}}, QJsonObject{{"bot", QJsonObject{{"username", 5}}}},
                                 QJsonObject{{"servers", QJsonArray{QJsonObject{{"name", true}}}}}}) {
    EXPECT_THROW(BotAddScreen::fromJson(bad), ReplyFormatError);
  }
}

// Checks the choice in three steps: the preferred server if it can be picked, then the first one
// that is ok, then the first that can be picked at all. Ids follow position, so the third state
// belongs to s3.
TEST(BotAddPick, PreferredThenFirstOkThenFirstPickable) {
  const auto pick = [](QList<const char*> states, std::optional<QString> want) -> QString {
    QList<BotAddServer> servers;
    int n = 0;
    for (const char* state : states) {
      servers << BotAddServer::fromJson(QJsonObject{{"id", QString("s%1").arg(++n)}, {"state", state}});
    }
    // The result points into the local list, so the id is copied out before the list goes. Null
    // means that no server can be picked.
    const BotAddServer* picked = pickServerFor(servers, want);
    return picked ? picked->id : QString("none");
  };
  EXPECT_EQ(pick({"ok", "ok"}, "s2"), "s2");
  // s2 is already added, so the preference falls away; s3 wins over the earlier s1 because ok
  // comes before banned.
  EXPECT_EQ(pick({"banned", "already_added", "ok"}, "s2"), "s3");  // a preferred server already added
  // No server is ok here, so the first pickable one is taken: s1 is already added, and s2 counts
  // although its bots are full.
  EXPECT_EQ(pick({"already_added", "bots_full", "banned"}, "s1"), "s2");
  EXPECT_EQ(pick({"banned", "ok"}, "s1"), "s1");  // a preferred banned server is pickable
  // An unrecognised state cannot be picked either, so nothing is left.
  EXPECT_EQ(pick({"already_added", "x"}, std::nullopt), "none");
}

// Follows the ticks from the first load through a change of server to the body that is sent. The
// two servers grant different permissions, which makes the change visible.
TEST_F(BotAddTest, DefaultTicksSwitchingAndTheAddBody) {
  api.screen = screenOf({server("s1", "ok"), server("s2", "ok", {"kick_members", "send_messages"})});
  auto flow = open("s2");
  EXPECT_EQ(api.names, QStringList{"dicebot"});
  EXPECT_EQ(faces, QStringList{"b1"});
  EXPECT_EQ(flow->state().serverId, "s2");
  // Asked and grantable: kick and send; attach is asked but not grantable there.
  EXPECT_EQ(flow->state().ticked, (Permissions{Permission::kickMembers, Permission::sendMessages}));
  // Leaves only send_messages ticked on s2, so the next check can tell fresh defaults from ticks
  // carried over.
  flow->toggle(Permission::kickMembers);
  flow->pickServer("s1");
  // Switching starts again from what s1 grants out of the asked list: attach_files is ticked
  // although it was not on s2.
  EXPECT_EQ(flow->state().ticked, (Permissions{Permission::sendMessages, Permission::attachFiles}));
  // An id that is not on the screen leaves the selection as it was.
  flow->pickServer("nope");
  EXPECT_EQ(flow->state().serverId, "s1");
  EXPECT_TRUE(flow->state().canGoOn());

  // Sent in the fixed order whatever the ticking order; no read-all key for a bot that doesn't ask.
  flow->toggle(Permission::sendMessages);
  // Ticks send_messages again after attach_files, so a body in ticking order would come out
  // reversed.
  flow->toggle(Permission::sendMessages);
  EXPECT_EQ(test::await(flow->add()), "s1");
  EXPECT_EQ(api.adds, QStringList{"s1 b1 [send_messages,attach_files] -"});
  EXPECT_FALSE(flow->state().busy);
  // The ticks survive a successful add, so these two toggles clear both of them.
  flow->toggle(Permission::sendMessages);
  flow->toggle(Permission::attachFiles);
  test::await(flow->add());
  EXPECT_EQ(api.adds.last(), "s1 b1 [] -");  // nothing ticked: an empty list
}

// The screen asks to read everything here, so the answer travels with the add. Going back from
// that step keeps the answer, and a later answer replaces it.
TEST_F(BotAddTest, ReadAllIsSentAsAnsweredOnlyWhenAsked) {
  api.screen = screenOf({server("s1", "ok")}, true);
  auto flow = open();
  flow->showReadAll();
  EXPECT_TRUE(flow->state().onReadAll);
  flow->answerReadAll(true);
  flow->backFromReadAll();
  EXPECT_EQ(flow->state().readAll, true);  // the answer stays
  flow->answerReadAll(false);
  test::await(flow->add());
  EXPECT_EQ(api.adds, QStringList{"s1 b1 [send_messages,attach_files] no_read_all"});
}

// Covers what a re-read may change: the selected server, the ticks and the step shown. The answer
// about reading everything survives it.
TEST_F(BotAddTest, AFailedAddReadsAgainAndTheTicksFollowTheServer) {
  api.screen = screenOf({server("s1", "ok"), server("s2", "banned")}, true);
  auto flow = open();
  flow->showReadAll();
  flow->answerReadAll(true);
  // The service refuses; the re-read shows s1 added meanwhile and attach no longer grantable.
  api.addFails = refusal("BOT_ALREADY_ADDED");
  // Set before the add, because the failed add itself starts the second read and must find the new
  // screen.
  api.screen = screenOf({server("s1", "already_added"), server("s2", "banned")}, true);
  EXPECT_EQ(test::await(flow->add()), std::nullopt);
  // The first name comes from open() and the second from the re-read, which the test waits for
  // separately from the answer of add().
  ASSERT_TRUE(test::waitUntil([&] { return api.names.size() == 2; }));
  EXPECT_FALSE(flow->state().busy);
  EXPECT_FALSE(flow->state().onReadAll);
  EXPECT_EQ(flow->state().readAll, true);
  // s1 can no longer be picked and no server is ok, so the choice falls to the banned s2.
  EXPECT_EQ(flow->state().serverId, "s2");  // moved to the pick of step 3
  EXPECT_TRUE(flow->state().refusal);       // kept until the user picks
  EXPECT_FALSE(flow->state().canGoOn());

  // A re-read of the same selection keeps only what is still grantable and asked.
  api.screen = screenOf({server("s1", "ok", {"send_messages", "attach_files"})});
  // A new cubit over the same fake starts with both permissions ticked, free of the refusal above.
  auto again = open();
  api.screen = screenOf({server("s1", "ok", {"send_messages"})});
  test::await(again->load());
  // s1 stays selected but no longer grants attach_files, so that tick goes and send_messages
  // stays.
  EXPECT_EQ(again->state().ticked, Permissions{Permission::sendMessages});
  // A later read that fails keeps the screen and says why.
  api.readFails = refusal("X");
  test::await(again->load());
  EXPECT_TRUE(again->state().screen);
  // With a screen already loaded, a failed read is reported as a refusal; `failure` is for a first
  // read that leaves nothing to show.
  EXPECT_TRUE(again->state().refusal);
  EXPECT_FALSE(again->state().failure);
}

// The fake's unban does not touch the screen, so the change from banned to ok can come only from a
// new read.
TEST_F(BotAddTest, UnbanReadsAgainAndAFailedOneSaysWhy) {
  api.screen = screenOf({server("s1", "banned", {"send_messages"}, true)});
  auto flow = open();
  EXPECT_EQ(flow->state().serverId, "s1");
  api.screen = screenOf({server("s1", "ok", {"send_messages"}, true)});
  test::await(flow->unban(*flow->state().server()));
  EXPECT_EQ(api.unbans, QStringList{"s1 b1"});
  EXPECT_EQ(flow->state().server()->state, BotAddState::ok);
  EXPECT_FALSE(flow->state().busy);
  EXPECT_FALSE(flow->state().refusal);
  // The service's refusal has to end the busy state as well, or the screen would stay blocked.
  api.unbanFails = refusal("FORBIDDEN");
  test::await(flow->unban(*flow->state().server()));
  EXPECT_TRUE(flow->state().refusal);
  EXPECT_FALSE(flow->state().busy);
}

TEST_F(BotAddTest, TheFirstReadFailingThenARetryAndAClosedHolder) {
  // Used up by the load inside open(), so the retry below succeeds without clearing it.
  api.readFails = refusal("BOT_NOT_FOUND");
  auto flow = open();
  EXPECT_FALSE(flow->state().screen);
  EXPECT_TRUE(flow->state().failure);
  api.screen = screenOf({server("s1", "ok")});
  flow->retry();
  // The retry gives the test no task to await, so the test polls until the screen arrives.
  ASSERT_TRUE(test::waitUntil([&] { return flow->state().screen.has_value(); }));
  EXPECT_FALSE(flow->state().failure);
  // Closed while the add runs: nothing is emitted, and the server id still comes back.
  auto adding = flow->add();
  flow->close();
  // The task is moved because a QCoro task cannot be copied. The caller still learns which server
  // got the bot after the holder is closed.
  EXPECT_EQ(test::await(std::move(adding)), "s1");
}

// Runs each state and refusal through both languages, so a change to either translation has to be
// made here too.
TEST(BotAddLines, StatesAndRefusalsInBothLanguages) {
  const auto state = [](const l10n::AppLocalizations& t, const char* wire) {
    const BotAddServer s = BotAddServer::fromJson(QJsonObject{{"id", "s"}, {"name", "Atlas"}, {"state", wire}});
    // "none" stands for no line at all, which is what ok and already_added give.
    return botAddStateLine(t, s, "Dice").value_or("none");
  };
  struct StateRow {
    const char* wire;
    const char* english;
    const char* turkish;
  };
  // The states carry no limit, so the 10 bots and 50 roles in these lines come from the client.
  // The unrecognised "odd" gets the general line.
  for (const StateRow& row : std::initializer_list<StateRow>{
           {"ok", "none", "none"},
           {"already_added", "none", "none"},
           {"banned", "Dice is banned from Atlas.", "Dice, Atlas sunucusundan yasaklı."},
           {"bots_full", "This server already has 10 bots. Remove one to add another.",
            "Bu sunucuda zaten 10 bot var. Başka birini eklemek için birini çıkar."},
           {"roles_full", "This server already has 50 roles. Delete one to add another.",
            "Bu sunucuda zaten 50 rol var. Yenisini eklemek için birini sil."},
           {"odd", "Something went wrong. Try again.", "Bir şeyler ters gitti. Tekrar dene."}}) {
    EXPECT_EQ(state(en(), row.wire), QString::fromUtf8(row.english)) << row.wire;
    EXPECT_EQ(state(tr(), row.wire), QString::fromUtf8(row.turkish)) << row.wire;
  }

  const auto line = [](const l10n::AppLocalizations& t, std::exception_ptr e) {
    // The typed name "dyce" differs from the bot's name "Dice", so the rows show which of the two
    // a line uses: only the not-found line quotes what was typed.
    return botAddRefusalLine(t, e, "Dice", "Atlas", "dyce");
  };
  struct RefusalRow {
    std::exception_ptr error;
    const char* english;
    const char* turkish;
  };
  // A limit in the details replaces the client's number: 25.7 is cut to 25, while "many" is not a
  // number and falls back to 10.
  for (const RefusalRow& row : std::initializer_list<RefusalRow>{
           {refusal("BOT_NOT_FOUND"), "No bot goes by @dyce.", "@dyce adında bir bot yok."},
           {refusal("BOT_NOT_ADDABLE"), "Dice can't be added right now.", "Dice şu anda eklenemiyor."},
           {refusal("BOT_ONLY_MAKER"), "This bot can't be added by you.", "Bu botu sen ekleyemezsin."},
           {refusal("BOT_BANNED"), "Dice is banned from Atlas.", "Dice, Atlas sunucusundan yasaklı."},
           {refusal("BOT_ALREADY_ADDED"), "Already added", "Zaten eklendi"},
           {refusal("BOTS_PER_SERVER_REACHED", {{"limit", 25.7}}),
            "This server already has 25 bots. Remove one to add another.",
            "Bu sunucuda zaten 25 bot var. Başka birini eklemek için birini çıkar."},
           {refusal("BOTS_PER_SERVER_REACHED", {{"limit", "many"}}),
            "This server already has 10 bots. Remove one to add another.",
            "Bu sunucuda zaten 10 bot var. Başka birini eklemek için birini çıkar."},
           {refusal("FORBIDDEN"), "To add a bot, you need Manage Server in a server.",
            "Bot eklemek için bir sunucuda Sunucuyu yönet iznin olmalı."}}) {
    EXPECT_EQ(line(en(), row.error), QString::fromUtf8(row.english));
    EXPECT_EQ(line(tr(), row.error), QString::fromUtf8(row.turkish));
  }
  // Any other code, or none, is the client's general line.
  const std::exception_ptr odd = refusal("ODD");
  EXPECT_EQ(line(en(), odd), network::apiFailureLine(en(), odd));
  // An unreadable reply is not an ApiException and has no code, yet it must reach the general line
  // as well.
  const std::exception_ptr unreadable = std::make_exception_ptr(ReplyFormatError("servers"));
  EXPECT_EQ(line(tr(), unreadable), network::apiFailureLine(tr(), unreadable));
  // A bot or server name holding "%2" stays as typed.
  const BotAddServer s = BotAddServer::fromJson(QJsonObject{{"name", "50%2 off"}, {"state", "banned"}});
  // Filling the names in one after the other with QString::arg could take the "%2" inside "50%2
  // off" for a place to fill, so both names carry such a marker.
  EXPECT_EQ(botAddStateLine(en(), s, "%1 bot"), "%1 bot is banned from 50%2 off.");
}

}  // namespace
