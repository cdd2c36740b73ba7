// The chat screens of the app on screen: the chats branch as the workspace (placeholder, a chat
// docked beside the list, the group-info pane docked and floating, the single arrangement with its
// back button), the full list on a compact window, and the compact chat page with its header; in
// both themes and languages. A conversation's body is made over the chat page's fakes.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QStyleHints>
#include <QTest>

#include "app/chat_screens.h"
#include "app/features/chat/chat_view_fakes.h"
#include "app/features/chat/thread_scene.h"
#include "app/features/conversations/conversations_fakes.h"
#include "core/media/bounded_image.h"
#include "features/chat/thread_model.h"
#include "support/fake_media_platform.h"
#include "support/temp_dir.h"

namespace ravok::app {
namespace {

using conversations::test::ScreenBase;
using ravok::test::QmlHarness;
using ravok::test::waitUntil;

conversations::ConversationListRow row(const char* id, const char* title, bool group = false) {
  conversations::ConversationListRow r;
  r.id = id;
  r.title = QString::fromUtf8(title);
  r.preview = QStringLiteral("See you at eight");
  r.convType = group ? "group" : "direct";
  if (group) {
    r.groupName = r.title;
    r.memberCount = 3;
  } else {
    r.participantId = chats::test::kAyse;
    r.participantName = r.title;
  }
  r.lastMessageAt = QDateTime::fromMSecsSinceEpoch(1'790'000'000'000);
  return r;
}

class NoGroups final : public conversations::GroupInfoService {
 public:
  QCoro::Task<std::optional<QString>> ownUserId() override { co_return std::optional<QString>(QStringLiteral("me")); }
  QCoro::Task<std::optional<QString>> storedGroupName(QString) override {
    co_return std::optional<QString>(QStringLiteral("Weekend trip"));
  }
  QCoro::Task<QList<network::ConversationMember>> members(QString) override {
    network::ConversationMember me;
    me.userId = "me";
    me.role = "admin";
    me.displayName = QStringLiteral("Me");
    network::ConversationMember ayse;
    ayse.userId = chats::test::kAyse;
    ayse.role = "member";
    ayse.displayName = QStringLiteral("Ayşe");
    co_return QList<network::ConversationMember>{me, ayse};
  }
  QCoro::Task<void> rename(QString, QString) override { co_return; }
  QCoro::Task<QString> createInvite(QString) override { co_return QString(); }
  QCoro::Task<void> addMembers(QString, QStringList) override { co_return; }
  QCoro::Task<void> removeMember(QString, QString) override { co_return; }
  QCoro::Task<void> leave(QString, QString) override { co_return; }
  QCoro::Task<void> removePicture(QString) override { co_return; }
  void copyToClipboard(const QString&) override {}
};

// One conversation's body over the chat page's fakes, its thread filled with the scene's messages.
struct FakeContent {
  FakeContent(ravok::test::FakeClock& clock, design::OverlayPresenter& overlays, const QString& dir)
      : media(dir),
        platform(dir),
        thread(chats::ThreadModel::Services{clock, chats::TileServices{media, platform, overlays, clock, true},
                                            &actions, true}) {
    reads.own = chats::test::kMe;
  }
  chats::test::SceneMedia media;
  ravok::test::FakeMediaPlatform platform;
  chats::test::SceneActions actions;
  chats::ThreadModel thread;
  chats::test::FakeReads reads;
  chats::test::FakePeers peers;
  chats::test::FakePreview preview;
  chats::test::FakeToasts toasts;
  chats::test::FakeRules rules;
  std::unique_ptr<chats::ChatViewModel> view;
};

class ChatScreensTest : public ScreenBase, public ::testing::Test {
 protected:
  ChatScreensTest() {
    list.set(conversations::ConversationListReady{
        {row("c1", "Ayşe"), row("g1", "Weekend trip", true), row("c2", "Bora")}, nullptr, false});
    ChatScreensParts parts{env, list, groups, [this] { return window; }, {}, {}, {}, {}, {}};
    parts.makeContent = [this](const QString& id, std::optional<conversations::ConversationFacts> facts, bool wide,
                               std::function<void()> onGroupInfo, QObject* parent) -> ChatContentModel* {
      auto content = std::make_shared<FakeContent>(stage.clock, overlays, dir.path());
      content->view = std::make_unique<chats::ChatViewModel>(
          chats::ChatViewPorts{content->reads, content->peers, content->preview, content->toasts, content->platform,
                               content->rules, [](chats::ChatEvent) {}, std::make_shared<chats::test::FakeOutbox>()},
          env.texts(), id, facts, wide, &overlays);
      QObject::connect(&stage.translations, &l10n::Translations::changed, content->view.get(),
                       &chats::ChatViewModel::setLanguage);
      content->view->setThread(&content->thread);
      content->view->start();
      chats::ChatReady ready;
      ready.conversationId = id;
      ready.messages = chats::test::sceneThread(stage.clock.nowMs());
      content->view->apply(chats::ChatState{1, ready});
      auto* made = new ChatContentModel(id, content->view.get(), content, parent);
      if (facts) made->setHeader(screens->header(id, *facts, wide, std::move(onGroupInfo), made));
      return made;
    };
    parts.readConversation = [](QString id) -> QCoro::Task<std::optional<storage::Conversation>> {
      storage::Conversation c;
      c.id = id;
      c.convType = "direct";
      c.participantId = chats::test::kAyse;
      c.participantName = QStringLiteral("Ayşe");
      co_return c;
    };
    screens = std::make_unique<ChatScreens>(registry, std::move(parts));
    harness.engine().addImageProvider(QString::fromLatin1(media::BoundedImageProvider::kProviderId),
                                      new media::BoundedImageProvider);
  }
  QQuickItem* showChats(QSize size) {
    window = QSizeF(size);
    page.reset(screens->chatsPage(nullptr));
    page->setWindowSize(window);
    return qobject_cast<QQuickItem*>(harness.load(QUrl(QStringLiteral("qrc:/qt/qml/Ravok/App/ChatsPage.qml")),
                                                  {{QStringLiteral("viewModel"), QVariant::fromValue(page.get())}},
                                                  size));
  }
  void resize(QQuickItem* view, QSize size) {
    harness.window()->resize(size);
    view->setSize(QSizeF(size));
    page->setWindowSize(QSizeF(size));
    QTest::qWait(300);
  }
  bool shown(const char* name) { return conversations::test::shown(harness, QString::fromLatin1(name)); }
  // Whether the keyboard is in the composer of the page named `chat`, which takes it a turn or more
  // after the page shows.
  bool typingInto(const char* chat) {
    QQuickItem* field = harness.window()->activeFocusItem();
    return field && field->objectName() == QLatin1String("composer-field") &&
           ravok::test::focusWithin(harness, QString::fromLatin1(chat));
  }
  void activate() {
    harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
  }

  ravok::test::TempDir dir;
  conversations::test::FakeListSource list;
  NoGroups groups;
  ServiceRegistry registry;
  QSizeF window{1200, 760};
  std::unique_ptr<ChatScreens> screens;
  std::unique_ptr<ChatsPageModel> page;
  std::unique_ptr<ChatPageModel> chatPage;
  QmlHarness harness;
};

TEST_F(ChatScreensTest, TheWorkspaceArrangesListChatAndPaneByWidth) {
  QQuickItem* view = showChats(QSize(1200, 760));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(waitUntil([&] { return shown("chat-workspace") && shown("workspace-placeholder"); }));
  screens->workspace().select("c1");
  EXPECT_TRUE(waitUntil([&] { return shown("chat-c1") && shown("conversation-header"); }));
  EXPECT_FALSE(shown("workspace-back"));
  // A group with the pane: docked at 1200, lying over the chat at 900, alone with the chat at 700.
  screens->workspace().select("g1");
  screens->workspace().toggleInfo();
  EXPECT_TRUE(waitUntil([&] { return shown("group-info-g1"); }));
  EXPECT_TRUE(page->workspace()->paneDocked());
  resize(view, QSize(900, 760));
  EXPECT_FALSE(page->workspace()->paneDocked());
  // Escape closes the floating pane.
  EXPECT_TRUE(page->workspace()->escape());
  EXPECT_TRUE(waitUntil([&] { return !shown("group-info-g1"); }));
  resize(view, QSize(740, 760));
  EXPECT_TRUE(shown("workspace-back"));
  EXPECT_FALSE(shown("workspace-list-column"));
  conversations::test::click(harness, "workspace-back");
  EXPECT_TRUE(waitUntil([&] { return shown("workspace-list-column"); }));
  EXPECT_EQ(screens->workspace().state().selectedId, std::nullopt);
}

TEST_F(ChatScreensTest, ACompactWindowShowsTheFullListAndTheChatPageBouncesOnAWideOne) {
  QQuickItem* view = showChats(QSize(700, 460));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(waitUntil([&] { return shown("conversation-list"); }));
  EXPECT_TRUE(page->compact());
  EXPECT_FALSE(shown("chat-workspace"));
  // The chat route on a wide window: the workspace selects it and the router goes home.
  window = QSizeF(1200, 760);
  chatPage.reset(screens->chatPage("c2", nullptr));
  ASSERT_TRUE(chatPage->bounces());
  chatPage->bounce();
  EXPECT_EQ(screens->workspace().state().selectedId, "c2");
  EXPECT_EQ(moves.lines, QStringList{"go /home"});
}

// The group pane is made as it opens: it slides in from its edge and takes the keyboard then (made
// with the workspace and only shown later, it had slid in unseen and never moved the focus).
TEST_F(ChatScreensTest, TheGroupPaneSlidesInAndTakesTheKeyboardEachTimeItOpens) {
  ASSERT_NE(showChats(QSize(1200, 760)), nullptr);
  activate();
  screens->workspace().select("g1");
  ASSERT_TRUE(waitUntil([&] { return shown("chat-g1"); }));
  QTest::qWait(50);  // the opened chat's composer has taken the keyboard
  EXPECT_EQ(harness.find(QStringLiteral("context-pane-frame")), nullptr) << "no pane before it opens";
  for (int open = 0; open < 2; ++open) {
    screens->workspace().toggleInfo();
    QQuickItem* frame = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (frame = harness.find<QQuickItem>(QStringLiteral("context-pane-frame"))); }));
    EXPECT_GT(frame->x(), 0) << "still sliding when first seen, open " << open;
    EXPECT_TRUE(waitUntil([&] { return frame->x() == 0; }));
    EXPECT_TRUE(harness.find<QQuickItem>(QStringLiteral("group-info-g1"))->hasActiveFocus()) << "open " << open;
    screens->workspace().toggleInfo();
    ASSERT_TRUE(waitUntil([&] { return harness.find(QStringLiteral("context-pane-frame")) == nullptr; }));
  }
}

// A conversation opened from the list has the caret in its composer: typing reaches it at once,
// without a click, and the next one chosen takes it over.
TEST_F(ChatScreensTest, AnOpenedConversationTakesTheTypingInItsComposer) {
  ASSERT_NE(showChats(QSize(1200, 760)), nullptr);
  activate();
  ASSERT_TRUE(waitUntil([&] { return shown("conversation-row-c1"); }));
  conversations::test::click(harness, "conversation-row-c1");
  ASSERT_TRUE(waitUntil([&] { return shown("chat-c1") && typingInto("chat-c1"); }));
  ravok::test::typeKeys(harness.window(), u"hi Ayse");
  EXPECT_EQ(conversations::test::textOf(harness, "composer-field"), "hi Ayse");
  conversations::test::click(harness, "conversation-row-g1");
  ASSERT_TRUE(waitUntil([&] { return shown("chat-g1") && typingInto("chat-g1"); }));
  ravok::test::typeKeys(harness.window(), u"all");
  EXPECT_EQ(conversations::test::textOf(harness, "composer-field"), "all");
}

// A title with words of its own follows the language: an unnamed group is "Group (3)", "Grup (3)".
TEST_F(ChatScreensTest, TheHeadersTitleFollowsTheLanguage) {
  conversations::ConversationFacts facts;
  facts.isGroup = true;
  facts.memberCount = 3;
  std::unique_ptr<conversations::ConversationHeaderViewModel> header(screens->header("g2", facts, true, {}, nullptr));
  EXPECT_EQ(header->title(), "Group (3)");
  stage.translations.install("tr");
  EXPECT_EQ(header->title(), "Grup (3)");
  stage.translations.install("en");
}

TEST_F(ChatScreensTest, Shots) {
  // A steady caret: the picture never falls between two blinks.
  QGuiApplication::styleHints()->setCursorFlashTime(0);
  QQuickItem* view = showChats(QSize(1200, 760));
  ASSERT_NE(view, nullptr);
  activate();
  QTest::qWait(100);
  stage.shoot(harness, QStringLiteral("chat-workspace-placeholder"));
  conversations::test::click(harness, "conversation-row-c2");
  QTest::qWait(300);
  stage.shoot(harness, QStringLiteral("chat-workspace-just-opened"));
  screens->workspace().select("c1");
  QTest::qWait(300);
  stage.shoot(harness, QStringLiteral("chat-workspace-docked"));
  screens->workspace().select("g1");
  screens->workspace().toggleInfo();
  QTest::qWait(300);
  stage.shoot(harness, QStringLiteral("chat-workspace-group-info-docked"));
  resize(view, QSize(900, 760));
  stage.shoot(harness, QStringLiteral("chat-workspace-split-pane"));
  screens->workspace().closeInfo();
  resize(view, QSize(740, 760));
  stage.shoot(harness, QStringLiteral("chat-workspace-single"));
}

class ChatPageTest : public ChatScreensTest {};

TEST_F(ChatPageTest, Shots) {
  QGuiApplication::styleHints()->setCursorFlashTime(0);
  window = QSizeF(700, 460);
  chatPage.reset(screens->chatPage("c1", nullptr));
  ASSERT_FALSE(chatPage->bounces());
  // As the router shows it: a routed page on view.
  auto* view = qobject_cast<QQuickItem*>(
      harness.loadInline("import Ravok.Design\nRoutedPage {}\n",
                         {{QStringLiteral("view"), QUrl(QStringLiteral("qrc:/qt/qml/Ravok/App/ChatPage.qml"))},
                          {QStringLiteral("viewModel"), QVariant::fromValue(chatPage.get())},
                          {QStringLiteral("shown"), true},
                          {QStringLiteral("location"), QStringLiteral("/chat/c1")}},
                         QSize(420, 760)));
  ASSERT_NE(view, nullptr);
  activate();
  ASSERT_TRUE(waitUntil([&] { return chatPage->content()->header() != nullptr; }));
  QTest::qWait(300);
  stage.shoot(harness, QStringLiteral("chat-page-just-opened"));
  // Opened, it takes typing in its composer at once.
  ravok::test::typeKeys(harness.window(), u"hi");
  EXPECT_EQ(conversations::test::textOf(harness, "composer-field"), "hi");
  QTest::keyClick(harness.window(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(harness.window(), Qt::Key_Backspace);
  EXPECT_TRUE(shown("conversation-header"));
  EXPECT_TRUE(shown("chat-page-back"));
  conversations::test::click(harness, "chat-page-back");
  QTest::qWait(50);
  EXPECT_EQ(moves.lines, QStringList{"pop"});
  // The composer's hint follows a language switch on screen.
  stage.language("tr", harness.engine());
  QTest::qWait(50);
  EXPECT_EQ(conversations::test::textOf(harness, "composer-placeholder"), "Mesaj");
  stage.language("en", harness.engine());
  stage.shoot(harness, QStringLiteral("chat-page-compact"));
}

}  // namespace
}  // namespace ravok::app
