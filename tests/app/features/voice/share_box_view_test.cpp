// The share box on screen: the spinner, screens only, screens and windows, sharing, pending and a
// refusal; a pick and Go Live through its controls.

#include <QBuffer>
#include <QImage>
#include <QQuickItem>

#include "features/voice/share_box.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"

namespace ravok::voice::test {
namespace {

using ravok::test::QmlHarness;

const QUrl kBox(QStringLiteral("qrc:/qt/qml/Ravok/Features/Voice/ShareBox.qml"));

// The buffer writes straight into bytes, so the encoded picture is there once save returns, with
// no temporary file.
QByteArray jpeg(QColor colour, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return bytes;
}

// Only the id "screen:0" becomes the primary screen. A thumbnail is made when the colour has some
// alpha; the default, transparent, has alpha 0 and leaves the thumbnail empty, which gives the
// shots sources without a picture.
calls::CaptureSource source(const QString& id, const QString& name, bool window, QColor colour = Qt::transparent) {
  calls::CaptureSource s;
  s.id = id;
  s.name = name;
  s.width = window ? 900 : 1280;
  s.height = window ? 600 : 800;
  s.isWindow = window;
  s.primary = id == QLatin1String("screen:0");
  if (colour.alpha() > 0) s.thumbnail = jpeg(colour, QSize(320, 200));
  return s;
}

class ShareBoxViewTest : public ::testing::Test {
 protected:
  ShareBoxViewTest() { stage.translations.install(QStringLiteral("en")); }
  // The scene is bound to the box by a raw pointer, so it goes first.
  ~ShareBoxViewTest() override { harness.reset(); }

  // The box is built before the scene that takes its pointer. A second call replaces the box while
  // an old scene would still be bound to it, so reset the harness before calling this again.
  // Sound, quality and source switching are left without actions here.
  void make(roommedia::LocalShareState share) {
    ShareBoxActions actions;
    actions.start = [this](QString id, bool, calls::ShareQuality) { sent << QStringLiteral("start ") + id; };
    actions.stop = [this] { sent << QStringLiteral("stop"); };
    box = std::make_unique<ShareBoxDialog>(std::move(share), std::move(actions), &stage.translations);
    harness = std::make_unique<QmlHarness>();
    root = qobject_cast<QQuickItem*>(
        harness->load(kBox, {{"viewModel", QVariant::fromValue(box.get())}}, QSize(620, 640)));
    settle();
  }
  void settle() {
    // The condition never becomes true, so this waits out its full time and lets the scene catch
    // up with the new state.
    ravok::test::sleepUntil([] { return false; }, 30);
  }
  QQuickItem* item(const QString& name) const { return harness->find<QQuickItem>(name); }
  // A missing item and a hidden one both count as not shown.
  bool shown(const QString& name) const {
    QQuickItem* found = item(name);
    return found && found->isVisible();
  }

  ravok::test::ViewStage stage;
  std::unique_ptr<ShareBoxDialog> box;
  std::unique_ptr<QmlHarness> harness;
  QQuickItem* root = nullptr;
  QStringList sent;
};

// Gives two sources, or four with windows. In each pair the first has a thumbnail and the second
// has none, and one window title contains markup, so the shots show how these are drawn.
roommedia::LocalShareState listed(bool windows) {
  roommedia::LocalShareState s;
  s.monitors = {source("screen:0", "Built-in display", false, QColor(0x3b, 0x5b, 0xdb)),
                source("screen:1", "HDMI", false)};
  if (windows) {
    s.monitors << source("window:7", "Design review <b>notes</b>", true, QColor(0xe0, 0xa0, 0x40))
               << source("window:9", "Terminal", true);
  }
  return s;
}

TEST_F(ShareBoxViewTest, TheSpinnerGivesWayToTheSourcesAndGoLiveStartsThePickedOne) {
  make({});
  EXPECT_TRUE(shown(QStringLiteral("share-box-loading")));
  box->setShare(listed(false));
  settle();
  EXPECT_FALSE(shown(QStringLiteral("share-box-loading")));
  EXPECT_FALSE(shown(QStringLiteral("share-box-screens"))) << "screens only: no section label";
  EXPECT_TRUE(shown(QStringLiteral("share-source:screen:0")));
  ASSERT_NE(item(QStringLiteral("share-box-go")), nullptr);
  // No pick was made: the primary screen was seeded when the list arrived, and that is the id
  // sent. The signal is raised directly, so no mouse position matters.
  QMetaObject::invokeMethod(item(QStringLiteral("share-box-go")), "clicked");
  EXPECT_EQ(sent, QStringList{"start screen:0"});
}

TEST_F(ShareBoxViewTest, Shots) {
  make({});
  stage.shoot(*harness, QStringLiteral("share-box-loading"));
  box->setShare(listed(false));
  settle();
  stage.shoot(*harness, QStringLiteral("share-box-screens"));
  box->setShare(listed(true));
  // The pick of the window carries on into the pending and refused shots, which reuse this box.
  box->pick(QStringLiteral("window:7"));
  settle();
  stage.shoot(*harness, QStringLiteral("share-box-windows"));
  roommedia::LocalShareState pending = listed(true);
  pending.isPending = true;
  box->setShare(pending);
  settle();
  stage.shoot(*harness, QStringLiteral("share-box-pending"));
  roommedia::LocalShareState refused = listed(true);
  refused.refusal = roommedia::ShareRefusal::startFailed;
  box->setShare(refused);
  settle();
  stage.shoot(*harness, QStringLiteral("share-box-refused"));
  // The old scene must go before make replaces the box it is bound to.
  harness.reset();
  roommedia::LocalShareState running = listed(true);
  running.running = roommedia::RunningShare{running.monitors[0], calls::ShareQuality::smooth, true};
  make(running);
  stage.shoot(*harness, QStringLiteral("share-box-sharing"));
}

}  // namespace
}  // namespace ravok::voice::test
