// The picture flow: the crop maths of the viewer's one transform, the cropper over real files (a
// photo, a text file with a picture's name, a decompression bomb), the flow's steps and the refusal
// line of each surface and code, and the cropper on screen.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include "core/media/bounded_image.h"
#include "features/people/avatar_cropper.h"
#include "features/people/picture_flow.h"
#include "people_fakes.h"
#include "support/fake_media_platform.h"
#include "support/temp_dir.h"

namespace ravok::people::test {
namespace {

using media::AvatarCrop;
using ravok::test::await;
using ravok::test::QmlHarness;
using ravok::test::waitUntil;

// Each case gives a picture's size, the viewport's side, a view and the source square that view
// should cut. A view is a zoom plus the offset of the picture's top left corner from the
// viewport's, counted in viewport pixels, while the crop is counted in the picture's own pixels.
TEST(CropMaths, TheCentredSquareAndTheZoomsOfTheCases) {
  struct Case {
    int width, height;
    double side;
    CropView view;
    AvatarCrop crop;
  };
  // At 4000 by 3000 the centred square has side 3000 and starts at (4000 - 3000) / 2 = 500. Zoom 5
  // about the viewport's middle leaves a side of 3000 / 5 = 600 around the picture's centre (2000,
  // 1500), hence left 1700 and top 1200. The factor 9 gives the same crop because zoom stops at 5.
  const Case cases[] = {
      {400, 300, 300, centredView(400, 300, 300), {50, 0, 300}},
      {400, 300, 240, centredView(400, 300, 240), {50, 0, 300}},  // the viewport's size does not matter
      {300, 400, 300, centredView(300, 400, 300), {0, 50, 300}},
      {4000, 3000, 320, centredView(4000, 3000, 320), {500, 0, 3000}},
      {4000, 3000, 320, zoomedView(centredView(4000, 3000, 320), 5, {160, 160}, 4000, 3000, 320), {1700, 1200, 600}},
      {4000, 3000, 320, zoomedView(centredView(4000, 3000, 320), 9, {160, 160}, 4000, 3000, 320), {1700, 1200, 600}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cropOf(c.view, c.width, c.height, c.side), c.crop) << c.width << "x" << c.height << " at " << c.side;
  }
  // The shorter side fills the viewport and the longer one overhangs: 3000 maps to 320, so 4000
  // maps to about 426.7.
  EXPECT_EQ(coverSize(4000, 3000, 320), QSizeF(4000 * 320.0 / 3000, 320));
  // At zoom 1 the picture is 400 wide in a 300 viewport, and half of the 100 left over goes to
  // each side.
  EXPECT_EQ(centredView(400, 300, 300), (CropView{1, -50, 0}));
}

TEST(CropMaths, ThePictureAlwaysCoversTheViewport) {
  const CropView centred = centredView(400, 300, 300);
  // Dragged as far right as it goes: its left edge at the viewport's, the crop at left 0.
  const CropView right = pannedView(centred, {1000, 1000}, 400, 300, 300);
  EXPECT_EQ(right, (CropView{1, 0, 0}));
  EXPECT_EQ(cropOf(right, 400, 300, 300).left, 0);
  // The offset may run from 300 - 400 = -100 up to 0 across. Down it has no room at all, since the
  // picture is exactly as tall as the viewport, so a drag of -1000 leaves it at 0.
  EXPECT_EQ(pannedView(centred, {-1000, -1000}, 400, 300, 300), (CropView{1, -100, 0}));
  // Zoom stays within 1 and 5 and keeps the point under the focus.
  const CropView in = zoomedView(centred, 2, {150, 150}, 400, 300, 300);
  EXPECT_EQ(in.zoom, 2);
  // Undoing offset and zoom gives the picture's point under the focus: (150 + 50) / 1 = 200 before
  // the zoom, and (150 + 250) / 2 = 200 after it.
  EXPECT_DOUBLE_EQ((150 - in.tx) / in.zoom, (150 - centred.tx) / centred.zoom);
  // 2 × 0.1 would be 0.2, so the zoom is raised to 1.
  EXPECT_EQ(zoomedView(in, 0.1, {0, 0}, 400, 300, 300).zoom, 1);
  EXPECT_EQ(zoomedView(in, 0.1, {0, 0}, 400, 300, 300).ty, 0) << "back at zoom 1 nothing shows beyond the edges";
  // Clamping alone would have turned 0 into zoom 1; equality with the view at zoom 2 shows that
  // the factor is ignored instead.
  EXPECT_EQ(zoomedView(in, 0, {0, 0}, 400, 300, 300), in) << "a factor that is no zoom does nothing";
}

// A PNG that says it is `width` by `height` and holds nothing more: decoding it would need the
// whole picture's memory.
QByteArray pngHeaderOnly(quint32 width, quint32 height) {
  // The CRC-32 that PNG puts after each chunk, worked out bit by bit. The sums have to be right,
  // or a reader could turn the file down as damaged before its size came into play.
  const auto crc = [](const QByteArray& bytes) {
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes) {
      c ^= quint8(byte);
      // `0u - (c & 1u)` is all ones when the low bit is set and zero otherwise, so the polynomial
      // is mixed in only for a set bit, without a branch.
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  // PNG stores its numbers with the highest byte first; shifting gives that order whatever the
  // machine's own is.
  const auto be = [](quint32 v) {
    const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
  };
  // The length counts the data alone, but the checksum covers the type and the data.
  const auto chunk = [&](const QByteArray& type, const QByteArray& data) {
    return be(quint32(data.size())) + type + data + be(crc(type + data));
  };
  QByteArray header = be(width) + be(height);
  // The length 5 is passed because these bytes hold zeros: read as a C string, they would end
  // after the second one and leave the header short of its 13 bytes.
  header += QByteArray("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  QByteArray idat = QByteArray::fromHex("789c636000000000010001");
  return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) + chunk("IDAT", idat) + chunk("IEND", {});
}

// The order of the members matters at teardown, which runs backwards: the harness goes before the
// model its QML is bound to, the model before the list its signal writes to, and the env in the
// base class after them all.
struct CropperTest : PeopleScreen, ::testing::Test {
  CropperTest() {
    // The engine takes ownership of the provider, so nothing here deletes it.
    harness.engine().addImageProvider(QString::fromLatin1(media::BoundedImageProvider::kProviderId),
                                      new media::BoundedImageProvider);
  }
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  QString photo(const QString& name, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 120));
    }
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "JPEG", 90));
    return path;
  }
  // Replaces the model and waits until it leaves phase 0, which ends in 1 for a decoded picture or
  // 2 for one that can't be opened. `closed` is not cleared, so answers add up over several calls
  // within a test.
  AvatarCropperModel& open(const QString& path, bool inDialog = true) {
    model = std::make_unique<AvatarCropperModel>(env, media::PickedFile::onDisk(path), inDialog);
    QObject::connect(model.get(), &AvatarCropperModel::closeRequested, [this](const QVariant& v) { closed << v; });
    EXPECT_TRUE(waitUntil([&] { return model->phase() != 0; }));
    return *model;
  }

  ravok::test::TempDir dir;
  QList<QVariant> closed;
  std::unique_ptr<AvatarCropperModel> model;
  QmlHarness harness;
};

TEST_F(CropperTest, UsesTheCentredSquareOfA400By300Photo) {
  open(photo("wide.jpg", 400, 300));
  ASSERT_EQ(model->phase(), 1);
  model->use();
  EXPECT_TRUE(closed.isEmpty()) << "no viewport laid out yet";
  model->layout(300);
  EXPECT_EQ(model->view(), (CropView{1, -50, 0}));
  model->pan(-20, 0);
  model->layout(200);
  // Centred at side 200 the picture is about 266.7 wide and its offset about -33.3; the earlier
  // drag of -20 has to keep the view away from that.
  EXPECT_NE(model->view(), centredView(400, 300, 200)) << "a later layout keeps the user's placement";
  model->layout(300);
  model->pan(20, 0);
  model->use();
  EXPECT_TRUE(model->isUsing());
  // The second call comes while the first encoding is still under way and must not start another.
  model->use();
  ASSERT_TRUE(waitUntil([&] { return !closed.isEmpty(); }));
  ASSERT_EQ(closed.size(), 1) << "one encoding";
  QBuffer jpeg;
  jpeg.setData(closed.first().toByteArray());
  QImageReader reader(&jpeg, "jpeg");
  // The crop's side is 300, below the avatar's 512, and it is not blown up to fill it.
  EXPECT_EQ(reader.size(), QSize(300, 300)) << "smaller crops keep their size";
}

TEST_F(CropperTest, ALargePhotoBecomesA512SquareUnderTheByteLimit) {
  open(photo("big.jpg", 4000, 3000));
  model->layout(320);
  // Zoom 5 cuts a square of 600 source pixels, still more than 512, so this crop is scaled down.
  model->zoomBy(5, 160, 160);
  model->use();
  ASSERT_TRUE(waitUntil([&] { return !closed.isEmpty(); }, 20000));
  const QByteArray bytes = closed.first().toByteArray();
  EXPECT_LE(bytes.size(), 204800);
  EXPECT_EQ(QImage::fromData(bytes).size(), QSize(512, 512));
}

TEST_F(CropperTest, WhatCannotBeOpenedNeverGoesFurther) {
  // A name that lies about its content, a size that would take 30000 × 30000 × 4 bytes, about 3.6
  // GB, once decoded, and no content at all.
  const struct {
    const char* name;
    QByteArray bytes;
  } files[] = {
      {"notes.jpg", "These are notes, not a picture."},
      {"bomb.png", pngHeaderOnly(30000, 30000)},
      {"empty.png", QByteArray()},
  };
  for (const auto& f : files) {
    open(write(f.name, f.bytes));
    EXPECT_EQ(model->phase(), 2) << f.name;
    model->layout(300);
    model->use();
    // An encoding would report back later, so the loop runs for a moment before checking that
    // nothing came.
    settle(20);
    EXPECT_TRUE(closed.isEmpty()) << f.name;
  }
  // The dialog is given the model of the last file, which is still in phase 2.
  ASSERT_NE(harness.load(QUrl("qrc:/qt/qml/Ravok/Features/People/AvatarCropperDialog.qml"),
                         {{"viewModel", QVariant::fromValue(model.get())}}, QSize(480, 640)),
            nullptr);
  EXPECT_TRUE(shown(harness, "avatar-crop-unopenable"));
  EXPECT_EQ(textOf(harness, "avatar-crop-unopenable"), "That image couldn't be opened.");
  EXPECT_FALSE(harness.find("avatar_crop_use")->property("enabled").toBool());
}

TEST_F(CropperTest, TheViewDrivesTheTransformAndThePageIsTheCompactForm) {
  open(photo("wide.jpg", 400, 300), false);
  ASSERT_NE(harness.load(QUrl("qrc:/qt/qml/Ravok/Features/People/AvatarCropperPage.qml"),
                         {{"viewModel", QVariant::fromValue(model.get())}}, QSize(400, 700)),
            nullptr);
  settle();
  auto* viewport = harness.find<QQuickItem>("avatar-crop-viewport");
  ASSERT_TRUE(viewport);
  EXPECT_EQ(viewport->width(), viewport->height());
  // The model learns its side from the QML layout here, as the test never calls `layout` itself.
  EXPECT_DOUBLE_EQ(model->viewportSide(), viewport->width());
  const CropView before = model->view();
  const QPoint middle = viewport->mapToScene(QPointF(viewport->width() / 2, viewport->height() / 2)).toPoint();
  QTest::mousePress(harness.window(), Qt::LeftButton, {}, middle);
  // The drag covers 40 pixels in steps of 5, because a drag handler takes hold only after some
  // distance and follows the moves after that. This is why the check below asks for a direction
  // and not for an exact offset.
  for (int step = 1; step <= 8; ++step) QTest::mouseMove(harness.window(), middle + QPoint(step * 5, 0), 16);
  QTest::mouseRelease(harness.window(), Qt::LeftButton, {}, middle + QPoint(40, 0), 16);
  EXPECT_GT(model->view().tx, before.tx) << "a drag moves the picture";
  const QPointF at(middle);
  // Qt counts a wheel's angle in eighths of a degree, so 120 is one notch of 15 degrees.
  QWheelEvent wheel(at, at, {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(harness.window(), &wheel);
  EXPECT_NEAR(model->zoom(), 1.1, 1e-9) << "a wheel notch zooms";
  click(harness, "avatar-crop-back");
  ASSERT_EQ(closed.size(), 1);
  EXPECT_FALSE(closed.first().isValid()) << "leaving gives no picture";
}

TEST_F(CropperTest, Shots) {
  open(photo("wide.jpg", 400, 300));
  ASSERT_NE(harness.load(QUrl("qrc:/qt/qml/Ravok/Features/People/AvatarCropperDialog.qml"),
                         {{"viewModel", QVariant::fromValue(model.get())}}, QSize(480, 620)),
            nullptr);
  settle(200);
  stage.shoot(harness, "picture-cropper");
}

// Both ends of the flow are played by fakes: `media.picks` supplies the picked files and
// `overlays.sheetAnswer` what the cropper closes with. `upload` notes its bytes before it fails,
// so a refused upload is recorded too.
struct FlowTest : PeopleScreen, ::testing::Test {
  ravok::test::FakeMediaPlatform media{QStringLiteral("/tmp/media")};
  QObject view;
  QStringList uploads;
  std::exception_ptr uploadFailure;
  // The captured `this` lives in the lambda and not in the coroutine's frame, so the lambda must
  // outlive its tasks; as a member of the fixture it does.
  PictureFlow::Upload upload = [this](QByteArray bytes) -> QCoro::Task<void> {
    uploads << QString::fromLatin1(bytes);
    if (uploadFailure) std::rethrow_exception(uploadFailure);
    co_return;
  };
};

TEST_F(FlowTest, PicksCropsAndUploadsOrStopsQuietly) {
  PictureFlow flow(env, media, PictureSurface::groupPicture);
  EXPECT_FALSE(await(flow.pickAndUpload(&view, upload))) << "nothing picked";
  media.picks.push_back(media::PickedFile::onDisk("/tmp/a.png"));
  EXPECT_FALSE(await(flow.pickAndUpload(&view, upload))) << "the cropper closed";
  EXPECT_TRUE(uploads.isEmpty());
  // Two attempts but one sheet: with nothing picked, the cropper is never shown.
  EXPECT_EQ(overlays.calls, QStringList{"sheet"}) << "no toast";

  overlays.sheetAnswer = QVariant(QByteArray("jpeg"));
  media.picks.push_back(media::PickedFile::onDisk("/tmp/a.png"));
  EXPECT_TRUE(await(flow.pickAndUpload(&view, upload)));
  EXPECT_EQ(uploads, QStringList{"jpeg"});

  uploadFailure = apiError(413, "AVATAR_TOO_LARGE");
  media.picks.push_back(media::PickedFile::onDisk("/tmp/a.png"));
  EXPECT_FALSE(await(flow.pickAndUpload(&view, upload)));
  EXPECT_EQ(overlays.calls.last(), "toast That picture is too large to use as a group picture. failure");

  // A removal through the step runner; a caller gone by then hears no toast.
  overlays.calls.clear();
  // With no `co_` keyword in its body this is a plain function, so it throws when it is called and
  // not when its task is awaited. `run` has to turn that into false as well.
  auto removal = [this]() -> QCoro::Task<void> { std::rethrow_exception(uploadFailure); };
  EXPECT_FALSE(await(flow.run(nullptr, removal)));
  EXPECT_TRUE(overlays.calls.isEmpty());
}

TEST_F(FlowTest, EachSurfaceWordsItsRefusals) {
  const l10n::AppLocalizations en = l10n::AppLocalizations::lookup("en");
  const PictureSurface surfaces[] = {PictureSurface::photo, PictureSurface::groupPicture, PictureSurface::serverPicture,
                                     PictureSurface::botPicture};
  // Two lists, both in the order of `surfaces`, since the sentences need different forms: "your
  // photo" for a failed update, "a photo" for one that is too large.
  const char* const generic[] = {"your photo", "your group picture", "your server picture", "the bot's picture"};
  const char* const large[] = {"a photo", "a group picture", "a server picture", "a bot's picture"};
  for (int i = 0; i < 4; ++i) {
    const PictureSurface s = surfaces[i];
    EXPECT_EQ(PictureFlow::refusalCopy(en, std::make_exception_ptr(std::runtime_error("down")), s),
              QStringLiteral("Couldn't update %1. Try again.").arg(generic[i]));
    EXPECT_EQ(PictureFlow::refusalCopy(en, std::make_exception_ptr(network::ApiException::fromReply(502, "", "")), s),
              QStringLiteral("Couldn't update %1. Try again.").arg(generic[i]))
        << "a reply without a service code";
    EXPECT_EQ(PictureFlow::refusalCopy(en, apiError(413, "AVATAR_TOO_LARGE"), s),
              QStringLiteral("That picture is too large to use as %1.").arg(large[i]));
    EXPECT_EQ(PictureFlow::refusalCopy(en, apiError(429, "AVATAR_RATE_LIMITED"), s),
              "You've changed pictures too often. Try again in a while.");
    EXPECT_EQ(PictureFlow::refusalCopy(en, apiError(415, "AVATAR_BAD_FORMAT"), s),
              "That file isn't a JPEG, PNG or still WebP.");
    EXPECT_EQ(PictureFlow::refusalCopy(en, apiError(403, "FORBIDDEN"), s), "You can't do that here.");
    // A code the app doesn't know gets a general line that names no surface, unlike a failure that
    // carries no code at all.
    EXPECT_EQ(PictureFlow::refusalCopy(en, apiError(400, "NEVER_HEARD_OF"), s), "Something went wrong. Try again.");
  }
  const l10n::AppLocalizations tr = l10n::AppLocalizations::lookup("tr");
  EXPECT_EQ(PictureFlow::refusalCopy(tr, apiError(413, "AVATAR_TOO_LARGE"), PictureSurface::serverPicture),
            QString::fromUtf8("Bu resim sunucu resmi olarak kullanılamayacak kadar büyük."));
}

}  // namespace
}  // namespace ravok::people::test
