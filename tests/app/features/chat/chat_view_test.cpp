// The chat page's body and the media preview on screen: skeleton, empty line, thread, jump button,
// the deleted peer's line and the blocked banner in place of the composer; the preview's cards,
// filmstrip and keys; and their pictures in both themes and languages, wide and compact.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "chat_view_fakes.h"
#include "core/media/bounded_image.h"
#include "core/media/file_types.h"
#include "features/chat/chat_view_model.h"
#include "shared/threads/media_preview.h"
#include "support/fake_media_platform.h"
#include "support/fake_overlay_presenter.h"
#include "support/qml_harness.h"
#include "support/temp_dir.h"
#include "support/view_stage.h"
#include "thread_scene.h"

namespace ravok::chats {
namespace {

using namespace ravok::chats::test;
using ravok::test::QmlHarness;
using ravok::test::ViewStage;

const QUrl kChatView(QStringLiteral("qrc:/qt/qml/Ravok/Features/Chat/ChatView.qml"));
const QUrl kPreview(QStringLiteral("qrc:/qt/qml/Ravok/Threads/MediaPreviewDialog.qml"));

// Gives each state a serial one higher than the last, from 101 on, because the counter is static
// and shared by the calls of this test binary. Two states pushed in one test therefore differ even
// when their messages are equal. The conversation id has to stay "c1", the id show() hands to the
// model.
ChatState readyWith(std::vector<storage::Message> messages) {
  static quint64 serial = 100;
  ChatReady ready;
  ready.conversationId = "c1";
  ready.messages = std::move(messages);
  return ChatState{++serial, ready};
}

// Fakes are set up first, show() builds the model and loads the page, then states go in through
// model->apply() and the scene is checked by object name. Member order matters: destruction runs
// backwards, so the harness with its QML goes first, then the model, then the thread, overlays and
// fakes the model was built with.
class ChatViewTest : public ::testing::Test {
 protected:
  ChatViewTest() {
    reads.own = test::kMe;
    storage::Conversation direct;
    direct.id = "c1";
    direct.convType = "direct";
    // The same id the tests put into blockedIds and deletedIds, which is how those sets come to
    // concern this chat's peer.
    direct.participantId = test::kAyse;
    direct.participantName = QStringLiteral("Ayşe");
    reads.row = direct;
  }

  // Must run before a test touches model, which is null until here. The result is null when
  // loading fails or the root is not a QQuickItem, hence the ASSERT_NE in the callers. The wide
  // flag and the window size are independent: passing one does not change the other.
  QQuickItem* show(bool wide = true, QSize size = QSize(900, 900)) {
    model = std::make_unique<ChatViewModel>(ChatViewPorts{reads, peers, preview, toasts, platform, rules,
                                                          [this](ChatEvent e) { events.push_back(e); }, outbox},
                                            l10n::AppLocalizations::lookup("en"), "c1", std::nullopt, wide, &overlays);
    model->setThread(&thread);
    model->start();
    harness.engine().addImageProvider(QString::fromLatin1(media::BoundedImageProvider::kProviderId),
                                      new media::BoundedImageProvider);
    // QML gets a plain pointer, and the unique_ptr in the fixture stays the owner.
    return qobject_cast<QQuickItem*>(
        harness.load(kChatView, {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}}, size));
  }
  // False both for a hidden item and for one that was never created, so an EXPECT_FALSE alone does
  // not prove the item exists. isVisible() also counts hidden parents.
  bool shown(const char* name) {
    auto* item = harness.find<QQuickItem>(QString::fromLatin1(name));
    return item && item->isVisible();
  }
  // Waits with the event loop running, so list rows and transitions have time to finish; a single
  // processEvents() would run only what is already due.
  void settle() { QTest::qWait(250); }

  ViewStage stage;
  // Declared above media and platform because their initialisers call dir.path(), and members are
  // built in declaration order.
  ravok::test::TempDir dir;
  test::SceneMedia media{dir.path()};
  ravok::test::FakeMediaPlatform platform{dir.path()};
  ravok::test::FakeOverlayPresenter overlays;
  test::SceneActions actions;
  // Takes the clock, media, platform, overlays and actions, so it has to stay below all of them.
  ThreadModel thread{
      ThreadModel::Services{stage.clock, TileServices{media, platform, overlays, stage.clock, true}, &actions, true}};
  FakeReads reads;
  FakePeers peers;
  FakePreview preview;
  FakeToasts toasts;
  FakeRules rules;
  std::shared_ptr<FakeOutbox> outbox = std::make_shared<FakeOutbox>();
  std::vector<ChatEvent> events;
  std::unique_ptr<ChatViewModel> model;
  QmlHarness harness;
};

// One model is carried through the whole test, and each step starts from what the step before left
// behind.
TEST_F(ChatViewTest, StatesOfTheThreadAndTheComposer) {
  ASSERT_NE(show(), nullptr);
  // No state has been applied yet: a thread that is still loading must not claim to be empty.
  EXPECT_FALSE(shown("chat-no-messages"));
  EXPECT_TRUE(shown("chat-composer"));
  model->apply(readyWith({}));
  settle();
  EXPECT_TRUE(shown("chat-no-messages"));
  model->apply(readyWith(test::sceneThread(stage.clock.nowMs())));
  settle();
  EXPECT_FALSE(shown("chat-no-messages"));
  EXPECT_NE(harness.find<QQuickItem>("chat-thread-list"), nullptr);
  EXPECT_FALSE(shown("jump-to-latest"));
  // The offset goes straight to the model instead of moving the list, so only bindings have to
  // catch up and one processEvents() is enough.
  model->scrolled(400);
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown("jump-to-latest"));
  // The set is changed before the signal is published, so that whoever reacts to it reads the new
  // content.
  peers.blockedIds = {test::kAyse};
  peers.changed.publish(1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown("chat-blocked-banner"));
  EXPECT_FALSE(shown("chat-composer"));
  // blockedIds still holds the same peer, so this checks precedence: for a peer both blocked and
  // deleted, the deleted line wins and the banner goes.
  peers.deletedIds = {test::kAyse};
  peers.changed.publish(1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown("chat-deleted-account"));
  EXPECT_FALSE(shown("chat-blocked-banner"));
}

TEST_F(ChatViewTest, Shots) {
  reads.predates = true;
  QQuickItem* view = show();
  ASSERT_NE(view, nullptr);
  model->apply(readyWith(test::sceneThread(stage.clock.nowMs())));
  settle();
  stage.shoot(harness, QStringLiteral("chat-view-wide"));
  // The page on screen is made narrow, without a second show(), so both pictures hold the same
  // thread. Window and root item are each given the new size.
  harness.window()->resize(420, 800);
  view->setSize(QSizeF(420, 800));
  settle();
  stage.shoot(harness, QStringLiteral("chat-view-compact"));
}

// An empty thread with a deleted peer: the line in place of the composer.
class ChatViewEmptyTest : public ChatViewTest {};

TEST_F(ChatViewEmptyTest, Shots) {
  // Set before show(), so the peer is deleted from the start and no change has to be published,
  // unlike in the test above.
  peers.deletedIds = {test::kAyse};
  ASSERT_NE(show(), nullptr);
  model->apply(readyWith({}));
  settle();
  EXPECT_TRUE(shown("chat-deleted-account"));
  stage.shoot(harness, QStringLiteral("chat-view-empty-deleted"));
}

// The model stands above the harness so that the QML bound to it is destroyed first.
class MediaPreviewViewTest : public ::testing::Test {
 protected:
  QQuickItem* show(QList<media::PickedFile> files, bool community = false) {
    model = std::make_unique<MediaPreviewModel>(l10n::AppLocalizations::lookup("en"), files, QStringLiteral("hello"),
                                                community);
    return qobject_cast<QQuickItem*>(
        harness.load(kPreview, {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}}, QSize(640, 720)));
  }
  // Writes a real 320 by 200 image, because the image card needs something to decode. A second
  // call in the same test would overwrite the same sky.png.
  media::PickedFile picture() {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor("#4a90d9"));
    const QString path = dir.dir().filePath("sky.png");
    image.save(path);
    return media::PickedFile::onDisk(path);
  }
  bool shown(const QString& name) {
    auto* item = harness.find<QQuickItem>(name);
    return item && item->isVisible();
  }

  ViewStage stage;
  ravok::test::TempDir dir;
  std::unique_ptr<MediaPreviewModel> model;
  QmlHarness harness;
};

TEST_F(MediaPreviewViewTest, CardsFilmstripAndKeys) {
  // Index 0 is a real picture, 1 is one byte over the image cap, 2 is a small document. The last
  // two exist only as a name and a stated size; their paths lead nowhere.
  ASSERT_NE(show({picture(), media::PickedFile{"big.png", media::kImageCapBytes + 1, "/none/big.png", {}},
                  media::PickedFile{"notes.pdf", 2048, "/none/notes.pdf", {}}}),
            nullptr);
  QTest::qWait(200);
  EXPECT_TRUE(shown("media-preview-filmstrip"));
  // Thumbnails count from zero, so this is the third one, notes.pdf.
  EXPECT_NE(harness.find<QQuickItem>("media-preview-thumb-2"), nullptr);
  EXPECT_TRUE(shown("media-preview-image"));
  model->choose(1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown("media-preview-overcap"));
  EXPECT_TRUE(shown("media-preview-caption-disabled"));
  model->choose(2);
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown("media-preview-file"));
  auto* caption = harness.find<QQuickItem>("media-preview-caption");
  ASSERT_NE(caption, nullptr);
  // Key events sent to a window go to the item with active focus, so without this the caption
  // would not get them.
  caption->forceActiveFocus();
  // Shift+Return has to come first: it leaves the preview open, while the plain Return after it
  // finishes the model for good.
  QTest::keyClick(harness.window(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_FALSE(model->isFinished());
  QTest::keyClick(harness.window(), Qt::Key_Return);
  EXPECT_TRUE(model->isFinished());
  ASSERT_TRUE(model->result());
  // Three files went in and two come out, because big.png is over its cap.
  EXPECT_EQ(model->result()->size(), 2u);
}

TEST_F(MediaPreviewViewTest, Shots) {
  ASSERT_NE(show({picture(), media::PickedFile{"big.png", media::kImageCapBytes + 1, "/none/big.png", {}}}), nullptr);
  QTest::qWait(300);
  stage.shoot(harness, QStringLiteral("media-preview-picture"));
  model->choose(1);
  QTest::qWait(100);
  stage.shoot(harness, QStringLiteral("media-preview-overcap"));
}

}  // namespace
}  // namespace ravok::chats
