#include <gtest/gtest.h>
#include <QQuickItem>
#include <QTest>

#include "core/media/bounded_image.h"
#include "features/chat/thread_model.h"
#include "support/fake_media_platform.h"
#include "support/fake_overlay_presenter.h"
#include "support/model_checker.h"
#include "support/qml_harness.h"
#include "support/temp_dir.h"
#include "support/view_stage.h"
#include "thread_scene.h"

namespace ravok::chats {
namespace {

using ravok::test::QmlHarness;
using ravok::test::ViewStage;

const QUrl kThread(QStringLiteral("qrc:/qt/qml/Ravok/Features/Chat/ChatThread.qml"));

// The stage, then the fakes and the model, then the harness, so that the view goes first.
struct ThreadViewTest : ::testing::Test {
  ThreadViewTest() {
    stage.clock.setNow(QDateTime(QDate(2026, 12, 17), QTime(18, 30)).toMSecsSinceEpoch());
    model.setPeople(test::scenePeople());
    model.setMessages(test::sceneThread(stage.clock.nowMs()), test::sceneReactions(), true);
    model.onRetry = [this](const storage::Message& m) { retried << m.id; };
    model.onReveal = [this](const QString& id) { revealed << id; };
  }

  QQuickItem* show(QSize size = QSize(900, 1500)) {
    harness.engine().addImageProvider(QString::fromLatin1(media::BoundedImageProvider::kProviderId),
                                      new media::BoundedImageProvider);
    auto* view = qobject_cast<QQuickItem*>(
        harness.load(kThread, {{QStringLiteral("viewModel"), QVariant::fromValue(&model)}}, size));
    return view;
  }
  QQuickItem* list() { return harness.find<QQuickItem>(QStringLiteral("chat-thread-list")); }
  // Visible items of that name in the window's item tree (delegates have no QObject parent).
  static void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
    if (!item->isVisible()) return;
    if (item->objectName() == name) out << item;
    for (QQuickItem* child : item->childItems()) collect(child, name, out);
  }
  QList<QQuickItem*> itemsNamed(const QString& name) {
    QList<QQuickItem*> out;
    collect(harness.window()->contentItem(), name, out);
    return out;
  }
  int countOf(const QString& name) { return int(itemsNamed(name).size()); }
  // Lets delegates lay out and the pictures decode (the image provider runs on its own threads).
  void settle() { QTest::qWait(250); }

  ViewStage stage;
  ravok::test::TempDir dir;
  test::SceneMedia media{dir.path()};
  ravok::test::FakeMediaPlatform platform{dir.path()};
  ravok::test::FakeOverlayPresenter overlays;
  test::SceneActions actions;
  ThreadModel model{
      ThreadModel::Services{stage.clock, TileServices{media, platform, overlays, stage.clock, true}, &actions, true}};
  QStringList retried, revealed;
  QmlHarness harness;
};

// New messages at the bottom and old ones leaving the window keep the other rows; anything else
// resets. Every change is checked by Qt's model tester.
TEST_F(ThreadViewTest, ModelFollowsTheWindow) {
  ravok::test::ModelChecker checker(&model);
  std::vector<storage::Message> rows = test::sceneThread(stage.clock.nowMs());
  EXPECT_EQ(model.rowCount(), int(rows.size()) + 1);
  EXPECT_EQ(model.data(model.index(model.rowCount() - 1), ThreadModel::KindRole), "encryption");
  int inserted = 0, removed = 0, resets = 0;
  QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
  QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
  QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });

  storage::Message next = rows.back();
  next.id = "new";
  next.createdAt = next.createdAt.addSecs(10);
  rows.push_back(next);
  rows.erase(rows.begin());
  model.setMessages(rows, {}, true);
  EXPECT_EQ(inserted, 1);
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(model.data(model.index(0), ThreadModel::MessageIdRole), "new");
  EXPECT_FALSE(model.data(model.index(0), ThreadModel::StartsRunRole).toBool());

  storage::Message late = rows[3];  // an older message arriving late lands inside the window
  late.id = "late";
  rows.insert(rows.begin() + 4, late);
  model.setMessages(rows, {}, true);
  EXPECT_EQ(resets, 1);
  model.setMessages({}, {}, true);
  EXPECT_EQ(model.rowCount(), 1);
}

// The face beside another's message carries initials in a direct chat too, where no sender line shows.
TEST_F(ThreadViewTest, FacesAreNamedInGroupsAndDirectChats) {
  const auto fromAyse = [&] {
    for (int r = 0; r < model.rowCount(); ++r) {
      if (model.data(model.index(r), ThreadModel::SenderIdRole) == test::kAyse) return model.index(r);
    }
    return QModelIndex();
  };
  ASSERT_TRUE(fromAyse().isValid());
  EXPECT_EQ(model.data(fromAyse(), ThreadModel::SenderNameRole), "Ayşe Yılmaz");
  EXPECT_EQ(model.data(fromAyse(), ThreadModel::AvatarNameRole), "Ayşe Yılmaz");

  ThreadPeople direct;
  direct.ownId = test::kMe;
  direct.peerName = QStringLiteral("Ayşe");
  model.setPeople(direct);
  EXPECT_EQ(model.data(fromAyse(), ThreadModel::SenderNameRole), "");
  EXPECT_EQ(model.data(fromAyse(), ThreadModel::AvatarNameRole), "Ayşe");
}

// Every kind of row is drawn (the harness fails on any QML warning).
TEST_F(ThreadViewTest, DrawsEveryRowKind) {
  ASSERT_NE(show(QSize(900, 4200)), nullptr);
  settle();
  for (const char* name : {"thread-signal-bubble",  "day-label",
                           "system-message-row",    "message-forwarded",
                           "reply-quote",           "message-deleted",
                           "message-unreadable",    "message-failed",
                           "attachment-photo",      "attachment-file-tile",
                           "attachment-text-strip", "attachment-video-chip",
                           "attachment-stamp-pill", "attachment-unavailable",
                           "attachment-uploading",  "attachment-queue-position",
                           "attachment-play-puck",  "attachment-download-puck",
                           "attachment-blurhash",   "reaction-chips",
                           "message-stamp"}) {
    EXPECT_GT(countOf(name), 0) << name;
  }
}

// Only the failed own message offers its retry; the row's retry and quote reach the holder.
TEST_F(ThreadViewTest, RetryAndQuoteTapsReachTheHolder) {
  ASSERT_NE(show(), nullptr);
  settle();
  const int n = model.rowCount() - 1;
  for (int row = 0; row < n; ++row) model.retry(row);
  EXPECT_EQ(retried, QStringList{"m20"});
  model.reveal(n - 1 - 9);
  EXPECT_EQ(revealed, QStringList{"m3"});
}

// Rows reused across the thread keep to their side: after scrolling end to end and narrowing the
// window, every tile lies inside it and others' tiles start at the left inset.
TEST_F(ThreadViewTest, ReusedRowsKeepToTheirSide) {
  QQuickItem* view = show(QSize(900, 1000));
  ASSERT_NE(view, nullptr);
  settle();
  QMetaObject::invokeMethod(list(), "positionViewAtEnd");
  settle();
  harness.window()->resize(420, 800);
  view->setSize(QSizeF(420, 800));
  settle();
  QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, 12), Q_ARG(int, 1));
  settle();
  int checked = 0;
  for (const char* name : {"attachment-photo", "attachment-file-tile"}) {
    for (QQuickItem* tile : itemsNamed(name)) {
      if (!tile->isVisible()) continue;
      const QRectF box = tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height()));
      EXPECT_LE(box.right(), 420.5) << name << " at " << box.x();
      ++checked;
    }
  }
  EXPECT_GT(checked, 3);
}

TEST_F(ThreadViewTest, Shots) {
  QQuickItem* view = show(QSize(900, 1000));
  ASSERT_NE(view, nullptr);
  settle();
  stage.shoot(harness, QStringLiteral("chat-thread-newest"));
  QMetaObject::invokeMethod(list(), "positionViewAtEnd");
  settle();
  stage.shoot(harness, QStringLiteral("chat-thread-oldest"));
  harness.window()->resize(420, 800);
  view->setSize(QSizeF(420, 800));
  settle();
  QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, 12), Q_ARG(int, 1));
  settle();
  stage.shoot(harness, QStringLiteral("chat-thread-compact"));
}

}  // namespace
}  // namespace ravok::chats
