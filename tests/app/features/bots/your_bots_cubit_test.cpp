// The Your bots state holder over a fake client: loads, the key shown once and forgotten (never in
// a log line or a text form), reloads on the two codes, overlapping operations, refusal lines.
#include <gtest/gtest.h>

#include <QDebug>

#include "core/base/completer.h"
#include "core/crypto/bot_secret_key.h"
#include "core/network/api_exception.h"
#include "features/bots/your_bots_cubit.h"
#include "support/log_capture.h"
#include "support/task_helpers.h"

using namespace ravok;
using namespace ravok::bots;
using network::ApiException;
using network::MakerBot;
using network::MakerBots;

namespace {

// Runs the Your bots state holder against a fake service whose create and update calls stay
// suspended until the test settles them, so a test decides in which order answers arrive. The
// fixture hands the cubit callbacks that record what it reports after a load and that supply a
// predictable 32-byte secret for each key, which lets a test rebuild the expected key by itself. A
// test typically starts an operation, completes or fails the matching queued answer, awaits the
// task and then reads the cubit's state. The refusal lines are checked apart from the cubit, in
// English and Turkish.
MakerBot made(const QString& id, const QString& name = {}) {
  MakerBot b;
  b.userId = id;
  b.username = id;
  b.displayName = name.isEmpty() ? id : name;
  return b;
}

// The message and the 409 status are the same for each refusal, so only the code and its details
// can make the cubit or the refusal line behave differently.
std::exception_ptr refusal(const char* code, QJsonObject details = {}) {
  return std::make_exception_ptr(ApiException("no", 409, QString::fromLatin1(code), details));
}

// Each call waits on a completer of its own unless `instant` answers at once.
struct FakeMaker final : MakerBotsPort {
  QCoro::Task<MakerBots> mine() override {
    // Counted before the failure check, so a failed load counts as well. The rethrow happens
    // inside the coroutine and therefore reaches the caller when the task is awaited.
    ++loads;
    if (mineFails) std::rethrow_exception(mineFails);
    co_return MakerBots(list);  // a copy: QCoro moves from a returned member
  }
  QCoro::Task<MakerBot> create(QString displayName, QString verifier, QString username) override {
    // Recorded before the call suspends, so the verifier can be read while the answer is still
    // pending.
    verifiers << verifier;
    Completer<MakerBot> answer;
    // The queued copy and the local completer share one answer: completing creates[0] in a test
    // resumes the wait below.
    creates << answer;
    Q_UNUSED(displayName);
    Q_UNUSED(username);
    co_return co_await answer.wait();
  }
  QCoro::Task<MakerBot> update(QString id, network::BotUpdate) override {
    Completer<MakerBot> answer;
    updates << answer;
    Q_UNUSED(id);
    co_return co_await answer.wait();
  }
  QCoro::Task<void> setPicture(QString, QByteArray) override {
    if (pictureFails) std::rethrow_exception(pictureFails);
    co_return;
  }
  QCoro::Task<MakerBot> newSecretKey(QString id, QString verifier) override {
    verifiers << verifier;
    MakerBot b = made(id);
    // The number counts the verifiers of create and newSecretKey together, so a new key asked for
    // after one create is stamped "fp-2".
    b.secretKey = network::BotSecretKeyStamp{"fp-" + QString::number(verifiers.size()), QDateTime()};
    co_return b;
  }
  QCoro::Task<void> remove(QString) override { co_return; }

  // A limit of 3, not revoked, and two bots, which leaves room for one more. Nothing but a test
  // changes this list: create and remove leave it alone, so a reload brings back b1 and b2.
  MakerBots list{3, false, {made("b1"), made("b2")}};
  std::exception_ptr mineFails;
  std::exception_ptr pictureFails;
  int loads = 0;
  QStringList verifiers;
  QList<Completer<MakerBot>> creates;
  QList<Completer<MakerBot>> updates;
};

struct YourBotsTest : ::testing::Test {
  YourBotsCubit::Services services() {
    // The callbacks hold the fixture's address and are used for as long as the cubit lives.
    return {&api, [this](const network::MakerApproval& a) { heard << a; },
            [this](const QList<MakerBot>& bots) { stamped << bots.size(); },
            [this] { return QByteArray(32, char(++secrets)); }};
  }
  QStringList ids() const {
    QStringList out;
    for (const MakerBot& b : cubit.state().bots) out << b.userId;
    return out;
  }

  FakeMaker api;
  QList<network::MakerApproval> heard;
  QList<int> stamped;
  int secrets = 0;
  test::LogCapture log;
  // Declared last because services() points at the members above: they exist before the cubit is
  // built and outlive it.
  YourBotsCubit cubit{services()};
};

TEST_F(YourBotsTest, LoadsKeepTheLastListWhenTheyFail) {
  api.mineFails = refusal("X");
  test::await(cubit.load());
  EXPECT_EQ(cubit.state().phase, YourBotsPhase::failed);  // the first load failing
  EXPECT_TRUE(cubit.state().bots.isEmpty());
  EXPECT_TRUE(cubit.state().failure);
  api.mineFails = nullptr;
  test::await(cubit.load());
  EXPECT_EQ(cubit.state().phase, YourBotsPhase::ready);
  EXPECT_EQ(ids(), (QStringList{"b1", "b2"}));
  EXPECT_FALSE(cubit.state().failure);
  // One entry after two loads: the failed one reported neither an approval nor a list to stamp.
  EXPECT_EQ(heard, (QList<network::MakerApproval>{{3, false}}));
  EXPECT_EQ(stamped, QList<int>{2});
  api.mineFails = refusal("X");
  test::await(cubit.load());
  EXPECT_EQ(cubit.state().phase, YourBotsPhase::failed);
  // The phase turns to failed while the bots and the limit of the last good load stay, so with 2
  // of 3 bots another can still be made.
  EXPECT_EQ(ids(), (QStringList{"b1", "b2"}));
  EXPECT_EQ(cubit.state().limit, 3);
  EXPECT_TRUE(cubit.state().atLimit() == false && cubit.state().canMake());
}

TEST_F(YourBotsTest, TheKeyIsShownOnceAndNeverLogged) {
  test::await(cubit.load());
  // The task runs at once up to the fake's completer, which is why the queued answer can be
  // checked before anything is awaited.
  auto creating = cubit.create("Dice", "dice");
  ASSERT_EQ(api.creates.size(), 1);
  // The capital in the id is deliberate: the state keeps "B3" as given, while the key's text
  // carries "b3".
  api.creates[0].complete(made("B3"));
  const MakerBot bot = test::await(std::move(creating));
  EXPECT_EQ(bot.userId, "B3");
  EXPECT_EQ(ids(), (QStringList{"b1", "b2", "B3"}));  // appended
  const std::optional<QString> text = cubit.state().keyFor("B3");
  ASSERT_TRUE(text);
  // Only the verifier went out, and it is the one of the key shown.
  const QByteArray secret(32, char(1));
  // Byte 1 repeated 32 times is the first secret the fixture gives out, since its counter is
  // raised before use.
  QByteArray copy = secret;
  const crypto::BotSecretKey expected(crypto::SecretBytes::takeFrom(copy));
  EXPECT_EQ(*text, expected.textFor("B3"));
  EXPECT_TRUE(text->startsWith("ravok-bot-v1:b3:"));
  // 32 bytes are 256 bits, and at 6 bits a character that takes 43 characters of unpadded Base64.
  EXPECT_EQ(text->size(), QString("ravok-bot-v1:b3:").size() + 43);
  EXPECT_EQ(api.verifiers, QStringList{expected.verifierBase64()});
  // Section 2 is what follows the second colon, so it is the secret part without the prefix and
  // the bot id.
  EXPECT_FALSE(api.verifiers[0].contains(text->section(':', 2)));

  // Its text forms name the bot only.
  EXPECT_EQ(cubit.state().shownKey->toString(), "ShownSecretKey(B3)");
  QString debugged;
  QDebug(&debugged) << *cubit.state().shownKey;
  EXPECT_FALSE(debugged.contains(text->section(':', 2)));

  // A reload keeps it; another bot's forget leaves it; its own forget drops it.
  test::await(cubit.load());
  // The reloaded list no longer holds B3, because the fake never added it, and yet the shown key
  // survives.
  EXPECT_EQ(cubit.state().keyFor("B3"), text);
  cubit.forgetKey("b1");
  EXPECT_TRUE(cubit.state().keyFor("B3"));
  cubit.forgetKey("B3");
  EXPECT_FALSE(cubit.state().shownKey);

  // A new key replaces the shown one; deleting its bot clears it.
  test::await(cubit.newSecretKey("b2"));
  ASSERT_TRUE(cubit.state().keyFor("b2"));
  EXPECT_EQ(cubit.state().bots[1].secretKey->fingerprint, "fp-2");
  test::await(cubit.remove("b2"));
  EXPECT_FALSE(cubit.state().shownKey);
  EXPECT_EQ(ids(), QStringList{"b1"});  // the reload above went by the service's list
  // The optional read earlier is the test's own copy, so the secret can still be searched for
  // after the cubit has dropped it.
  for (const QString& line : log.lines) EXPECT_FALSE(line.contains(text->section(':', 2))) << line.toStdString();
}

// Both operations are in flight before either is answered. The later answer has to be merged into
// the list as it is by then: replacing it with the list seen when the update began would lose b3.
TEST_F(YourBotsTest, OverlappingOperationsKeepEachOthersResults) {
  test::await(cubit.load());
  auto creating = cubit.create("Dice", "dice");
  auto updating = cubit.update("b1", {});
  api.creates[0].complete(made("b3"));
  test::await(std::move(creating));
  MakerBot renamed = made("b1", "Renamed");
  api.updates[0].complete(renamed);
  test::await(std::move(updating));
  EXPECT_EQ(ids(), (QStringList{"b1", "b2", "b3"}));
  EXPECT_EQ(cubit.state().bots[0].displayName, "Renamed");
  EXPECT_TRUE(cubit.state().keyFor("b3"));
  // An update for a bot no longer listed leaves the list.
  auto gone = cubit.update("zz", {});
  api.updates[1].complete(made("zz"));
  test::await(std::move(gone));
  EXPECT_EQ(ids(), (QStringList{"b1", "b2", "b3"}));
}

TEST_F(YourBotsTest, TheTwoCodesReloadAndEveryFailureReachesTheCaller) {
  test::await(cubit.load());
  // Taken after the first load, so the counts below show only the reloads that the refusals cause.
  const int loads = api.loads;
  auto creating = cubit.create("Dice", "dice");
  api.creates[0].fail(refusal("BOT_LIMIT_REACHED", {{"limit", 2}}));
  EXPECT_THROW(test::await(std::move(creating)), ApiException);
  EXPECT_EQ(api.loads, loads + 1);
  auto taken = cubit.create("Dice", "dice");
  api.creates[1].fail(refusal("USERNAME_TAKEN"));
  EXPECT_THROW(test::await(std::move(taken)), ApiException);
  EXPECT_EQ(api.loads, loads + 1);  // no reload
  EXPECT_FALSE(cubit.state().shownKey);
  // A picture whose follow-up list fails changes nothing and says nothing.
  const YourBotsState before = cubit.state();
  api.mineFails = refusal("X");
  test::await(cubit.setPicture("b1", "jpeg"));
  EXPECT_EQ(cubit.state(), before);
  api.pictureFails = refusal("MAKER_REVOKED");
  api.mineFails = nullptr;
  api.list.revoked = true;
  EXPECT_THROW(test::await(cubit.setPicture("b1", "jpeg")), ApiException);
  // Polled rather than read at once, so the check does not depend on the reload having ended when
  // the refusal reaches the caller.
  ASSERT_TRUE(test::waitUntil([&] { return cubit.state().revoked; }));
}

TEST(MakerRefusalLine, BothLanguages) {
  const auto en = l10n::AppLocalizations::lookup("en");
  const auto tr = l10n::AppLocalizations::lookup("tr");
  // The limit in the refusal's details wins over the one passed in: 1 against 5 gives "1 bot", in
  // the singular. Without details the passed 5 is used, and with neither the line says 0. A taken
  // username that is not known falls back to the general line.
  const struct {
    std::exception_ptr error;
    std::optional<qint64> limit;
    std::optional<QString> username;
    const char* english;
    const char* turkish;
  } cases[] = {
      {refusal("BOT_LIMIT_REACHED", {{"limit", 1}}),
       5,
       {},
       "You've reached the limit of 1 bot",
       "1 bot sınırına ulaştın"},
      {refusal("BOT_LIMIT_REACHED"), 5, {}, "You've reached the limit of 5 bots", "5 bot sınırına ulaştın"},
      {refusal("BOT_LIMIT_REACHED"), {}, {}, "You've reached the limit of 0 bots", "0 bot sınırına ulaştın"},
      {refusal("MAKER_REVOKED"),
       {},
       {},
       "Your bots are switched off. They stay in their servers but can't connect. You can only delete them.",
       "Botların kapatıldı. Sunucularında kalırlar ama bağlanamazlar. Onları yalnızca silebilirsin."},
      {refusal("USERNAME_TAKEN"), {}, "dice", "@dice is taken. Try another.", "@dice alınmış. Başka bir tane dene."},
      {refusal("USERNAME_TAKEN"), {}, {}, "Something went wrong. Try again.", "Bir şeyler ters gitti. Tekrar dene."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(makerRefusalLine(en, c.error, c.limit, c.username), c.english);
    EXPECT_EQ(makerRefusalLine(tr, c.error, c.limit, c.username), c.turkish);
  }
}

}  // namespace
