// The invite and its friends list: the friends offered (not members, the roster not asked without
// friends), their order by presence and folded label with a Turkish search, the send marks and
// their failure toast, a pipeline that throws, and a regenerated code that starts a list without
// marks while the old code stays hidden behind a failure line.

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>
#include <QJsonObject>

#include "app/core/network/api_test_support.h"
#include "features/servers/pages/invite_view_model.h"
#include "support/fake_overlay_presenter.h"

namespace ravok::servers {
namespace {

using sync::MessageSendFailure;
using sync::MessageSendFailureReason;
using sync::MessageSendResult;
using test::HttpRequest;
using test::HttpResponse;
using test::waitUntil;

// Without a username the list falls back to the id as label, which the "z" friend below relies on.
storage::Friend friendOf(const QString& id, std::optional<QString> username) {
  storage::Friend f;
  f.userId = id;
  f.username = std::move(username);
  return f;
}

// The ports hold a pointer to this and read it on each call, so a change made in mid-test applies
// from the next call on, even for a model that already exists.
struct Scripted {
  std::vector<storage::Friend> friends;
  QSet<QString> members;
  int rosterReads = 0;
  bool rosterFails = false;
  bool conversationThrows = false;
  bool pipelineThrows = false;
  // A refusal comes back as a result value, whereas the two throw flags raise an exception; the
  // model has to handle both.
  std::optional<MessageSendFailureReason> refusal;
  QStringList sent;  // "<conversation>: <text>"
  // Held until released, so the marks can be seen in between.
  bool hold = false;
};

QCoro::Task<std::vector<storage::Friend>> friendsOf(Scripted* s) {
  co_return std::vector<storage::Friend>(s->friends);  // a copy: QCoro moves from what it is given
}
QCoro::Task<QSet<QString>> membersOf(Scripted* s) {
  // Counted before the failure, so a read that fails is still seen as asked.
  ++s->rosterReads;
  if (s->rosterFails) throw network::ApiException(QStringLiteral("no"), 500, QStringLiteral("INTERNAL"));
  co_return QSet<QString>(s->members);
}
QCoro::Task<QString> conversationWith(Scripted* s, QString userId) {
  if (s->conversationThrows) throw network::ApiException(QStringLiteral("no"), 403, QStringLiteral("FORBIDDEN"));
  co_return QStringLiteral("dm-") + userId;
}
// The hold comes first, then the throw, then the refusal, and only a send that passes all three is
// recorded. Sleeping gives control back to the event loop, so the test can look at the marks
// meanwhile.
QCoro::Task<MessageSendResult> sendThrough(Scripted* s, QString conversation, QString text) {
  while (s->hold) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
  // A plain runtime_error rather than an ApiException, so handling only network errors would not
  // be enough to clear the mark.
  if (s->pipelineThrows) throw std::runtime_error("session unreadable");
  if (s->refusal) co_return MessageSendFailure::of(*s->refusal);
  s->sent << conversation + QStringLiteral(": ") + text;
  co_return sync::MessageSendSuccess{};
}

class InviteTest : public ::testing::Test {
 protected:
  InviteTest() { translations.install(QStringLiteral("en")); }
  std::shared_ptr<const InviteFriends> invites() {
    // The lambdas below are not coroutines; they pass this pointer to free functions, whose frames
    // keep their own copy. A task therefore does not depend on the lambda that started it.
    Scripted* s = &script;
    InviteFriendsPorts ports;
    ports.friends = [s] { return friendsOf(s); };
    ports.memberIds = [s](QString) { return membersOf(s); };
    ports.ensureDirectConversation = [s](QString id) { return conversationWith(s, std::move(id)); };
    ports.sendText = [s](QString c, QString t) { return sendThrough(s, std::move(c), std::move(t)); };
    // One store shared with the test, so applying a presence event reorders lists that are already
    // loaded.
    ports.presence = &presence;
    return std::make_shared<const InviteFriends>(std::move(ports));
  }
  std::unique_ptr<SendToFriendsModel> list(const QString& link = QStringLiteral("https://r.example/i/AAA")) {
    auto model =
        std::make_unique<SendToFriendsModel>(ServersEnv{translations, overlays, {}}, invites(), "s1", link, true);
    model->start();
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. A failed roster read
    // ends the loading too, so the failing case also gets past this wait.
    EXPECT_TRUE(waitUntil([&] { return !model->loading(); }));
    return model;
  }
  static QStringList labels(const SendToFriendsModel& model) {
    QStringList out;
    for (const people::PickerFriend& f : model.shown()) out << f.label();
    return out;
  }

  l10n::Translations translations;
  test::FakeOverlayPresenter overlays;
  sync::FriendPresenceStore presence;
  Scripted script;
};

// Each list reads the script when it loads, so new friends or members call for a new list, while
// presence and search act on the loaded one.
TEST_F(InviteTest, FriendsOfferedInPresenceOrderAndFoundByAFoldedSearch) {
  auto none = list();
  EXPECT_TRUE(none->noneToOffer());
  EXPECT_EQ(script.rosterReads, 0) << "no friends: the roster is not asked";

  script.friends = {friendOf("a", QStringLiteral("ılgaz")), friendOf("b", QStringLiteral("Bora")),
                    friendOf("c", QStringLiteral("cem")), friendOf("m", QStringLiteral("member")),
                    friendOf("z", std::nullopt)};
  script.members = {"m"};
  auto model = list();
  // Nobody has a presence yet, so labels decide. Folded they run bora, cem, ilgaz, z: the dotless
  // ı sorts as i, and "m" is gone because it is a member.
  EXPECT_EQ(labels(*model), (QStringList{"Bora", "cem", QString::fromUtf8("ılgaz"), "z"}))
      << "members are not offered; ties by folded label";
  presence.apply(QJsonObject{{"user_id", "c"}, {"state", "away"}});
  presence.apply(QJsonObject{{"user_id", "z"}, {"state", "online"}});
  // Online comes before away, and away before no presence: z, then cem, then Bora and ılgaz, still
  // ordered by label between themselves. Row 1 is therefore cem, which is away.
  EXPECT_EQ(labels(*model), (QStringList{"z", "cem", "Bora", QString::fromUtf8("ılgaz")}));
  EXPECT_EQ(model->data(model->index(1), SendToFriendsModel::PresenceWordRole).toString(), "Away");

  model->setSearch(QStringLiteral("@ILG"));
  // "@ILG" loses its @ and folds to "ilg", which is the start of "ilgaz".
  EXPECT_EQ(labels(*model), (QStringList{QString::fromUtf8("ılgaz")})) << "the dotless ı reads as i; one @ dropped";
  model->setSearch(QStringLiteral("nobody"));
  EXPECT_TRUE(model->noMatch());
  // Friends do exist here and only the search hides them, so the two empty states must stay apart.
  EXPECT_FALSE(model->noneToOffer());

  // Every friend a member is the same line as no friends.
  script.members = {"a", "b", "c", "m", "z"};
  EXPECT_TRUE(list()->noneToOffer());
  // Everyone is still a member in the script, so the failure line is what tells an unread roster
  // from one that leaves nobody to offer.
  script.rosterFails = true;
  auto failed = list();
  EXPECT_FALSE(failed->failureLine().isEmpty());
  EXPECT_EQ(failed->rowCount(), 0);
}

TEST_F(InviteTest, SendMarksFailuresAndAPipelineThatThrows) {
  script.friends = {friendOf("b", QStringLiteral("bora")), friendOf("c", QStringLiteral("cem"))};
  auto model = list();
  // Without the hold the send could already be finished when the next lines look for the sending
  // mark.
  script.hold = true;
  model->send("b");
  EXPECT_EQ(model->markOf("b"), SendToFriendsModel::Mark::sending);
  model->send("b");  // ignored while marked
  // Coming online can move "b" in the list, so a mark kept by row number could end up on another
  // friend.
  presence.apply(QJsonObject{{"user_id", "b"}, {"state", "online"}});
  EXPECT_EQ(model->markOf("b"), SendToFriendsModel::Mark::sending) << "the mark stays with the friend as rows move";
  script.hold = false;
  ASSERT_TRUE(waitUntil([&] { return model->markOf("b") == SendToFriendsModel::Mark::sent; }));
  // Exactly one entry, which also proves that the second send("b") did nothing.
  EXPECT_EQ(script.sent, (QStringList{"dm-b: https://r.example/i/AAA"}));

  // Each way a send can fail returns the button to "Send" with a failure toast.
  script.refusal = MessageSendFailureReason::noActiveDevice;
  model->send("c");
  ASSERT_TRUE(waitUntil([&] { return model->markOf("c") == SendToFriendsModel::Mark::none; }));
  script.refusal.reset();
  script.conversationThrows = true;
  model->send("c");
  // Waits on the toast count because the mark is none before the send as well as after the
  // failure. Two toasts: the refusal and this throw.
  ASSERT_TRUE(waitUntil([&] { return overlays.calls.filter("toast").size() == 2; }));
  EXPECT_EQ(model->markOf("c"), SendToFriendsModel::Mark::none);
  script.conversationThrows = false;
  script.pipelineThrows = true;
  model->send("c");
  ASSERT_TRUE(waitUntil([&] { return overlays.calls.filter("toast").size() == 3; }));
  EXPECT_EQ(model->markOf("c"), SendToFriendsModel::Mark::none) << "a throw of the pipeline clears the mark";
  const QStringList toasts = overlays.calls.filter("toast");
  EXPECT_TRUE(toasts[0].contains("cem")) << toasts[0].toStdString();
  // Index 2 is the pipeline's throw, and the recorded line ends with the kind of toast shown.
  EXPECT_TRUE(toasts[2].endsWith(" failure")) << toasts[2].toStdString();
  // Still the one message to "b": none of the three failed sends got as far as being recorded.
  EXPECT_EQ(script.sent.size(), 1);
}

// Runs the real ServerInviteApi against a local HTTP service, while friends, roster and sending
// stay on the scripted ports.
class InviteViewTest : public InviteTest {
 protected:
  void SetUp() override {
    // Fatal on purpose: a failed ASSERT in SetUp skips the test body, and `service.api` is
    // dereferenced right after it.
    ASSERT_TRUE(service.start(clock));
    api = std::make_unique<network::ServerInviteApi>(*service.api);
    // Reads `code` and `refuse` when a request arrives. A POST replaces "AAA" by "BBB"; other
    // methods return the current code.
    service.responder.setHandler([this](const HttpRequest& r) {
      if (r.path != "/v1/servers/s1/invites") return HttpResponse::json(404, QJsonDocument(QJsonObject{}));
      if (r.method == "POST") {
        // Decided before the code changes, so a refused POST leaves the service's code as it was.
        if (refuse) {
          return HttpResponse::json(
              403, QJsonDocument(QJsonObject{{"message", "no"}, {"code", "FORBIDDEN"}, {"details", QJsonObject{}}}));
        }
        code = QStringLiteral("BBB");
      }
      return HttpResponse::json(
          200,
          QJsonDocument(QJsonObject{{"code", code}, {"invite_url", QStringLiteral("https://r.example/i/") + code}}));
    });
  }
  std::unique_ptr<CommunityInviteViewModel> view(bool mayRegenerate) {
    InvitePorts ports{api.get(), invites(), &clipboard, &share};
    auto model = std::make_unique<CommunityInviteViewModel>(ServersEnv{translations, overlays, {}}, ports, "s1",
                                                            "Atlas", true, mayRegenerate);
    model->start();
    EXPECT_TRUE(waitUntil([&] { return !model->busy(); }));
    return model;
  }
  struct Clipboard final : design::TextClipboard {
    void setText(const QString& text) override { last = text; }
    QString last;
  };

  test::FakeClock clock;
  test::LoopbackService service;
  std::unique_ptr<network::ServerInviteApi> api;
  QString code = QStringLiteral("AAA");
  bool refuse = false;
  Clipboard clipboard;
  // Must stay below `clipboard`: members are initialised in declaration order, and this one is
  // built from it.
  CopyingShareSheet share{clipboard, ServersEnv{translations, overlays, {}}};
};

TEST_F(InviteViewTest, CopyShareAndARegeneratedCodeWithFreshMarks) {
  script.friends = {friendOf("b", QStringLiteral("bora"))};
  auto model = view(true);
  EXPECT_EQ(model->code(), "AAA");
  EXPECT_EQ(model->title(), "Invite to Atlas");
  model->copyLink();
  EXPECT_EQ(clipboard.last, "https://r.example/i/AAA") << "the link, not the bare code";
  // Cleared so that the next check can pass only if sharing filled the clipboard again.
  clipboard.last.clear();
  model->share(nullptr);
  EXPECT_EQ(clipboard.last, "https://r.example/i/AAA");
  EXPECT_EQ(overlays.calls.filter("toast Invite link copied").size(), 2);

  // Used only up to the regenerate below; after that the list is fetched from the model again,
  // since a new code brings a new list.
  SendToFriendsModel* before = model->friends();
  ASSERT_TRUE(before && waitUntil([&] { return !before->loading(); }));
  before->send("b");
  ASSERT_TRUE(waitUntil([&] { return before->markOf("b") == SendToFriendsModel::Mark::sent; }));

  // Declining is tried first, while the service would still accept a POST, so an unchanged "AAA"
  // shows that the answer was respected.
  overlays.confirmAnswer = false;
  model->regenerate();
  ASSERT_TRUE(waitUntil([&] { return overlays.calls.filter("confirm").size() == 1; }));
  EXPECT_EQ(model->code(), "AAA") << "not confirmed: nothing replaced";
  overlays.confirmAnswer = true;
  model->regenerate();
  // Waits for both conditions, so the checks that follow do not run while the request is still
  // being finished.
  ASSERT_TRUE(waitUntil([&] { return model->code() == "BBB" && !model->busy(); }));
  EXPECT_EQ(overlays.lastConfirm.confirmLabel, "Replace code");
  ASSERT_TRUE(model->friends());
  EXPECT_EQ(model->friends()->text(), "https://r.example/i/BBB");
  // The new list loads its friends on its own, apart from the view's busy state, and has to be
  // waited for separately.
  ASSERT_TRUE(waitUntil([&] { return !model->friends()->loading(); }));
  EXPECT_EQ(model->friends()->markOf("b"), SendToFriendsModel::Mark::none) << "every friend offers Send again";

  // The dialog still answers yes, so this attempt reaches the service and gets the 403.
  refuse = true;
  model->regenerate();
  ASSERT_TRUE(waitUntil([&] { return !model->errorLine().isEmpty() && !model->busy(); }));
  EXPECT_TRUE(model->code().isEmpty()) << "the old code is not shown beside the failure";
  EXPECT_EQ(model->friends(), nullptr);

  // Without manage_server nothing is replaced.
  auto plain = view(false);
  // `refuse` is still on but turns away only POST, so this view could load its code normally.
  plain->regenerate();
  // Three dialogs in all: the declined one, the accepted one and the one the service refused. The
  // view without the permission adds none.
  EXPECT_EQ(overlays.calls.filter("confirm").size(), 3);
}

}  // namespace
}  // namespace ravok::servers
