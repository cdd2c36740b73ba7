// Pictures: bounded decoding, rasters, thumbnails and their JPEG ladder, the orientation of
// photos and the allocation limit.

#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <cmath>
#include <limits>

#include <zlib.h>

#include "core/media/bounded_image.h"
#include "core/media/engine_images.h"
#include "core/media/thumbnails.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

namespace ravok::media {
namespace {

using test::await;

// The white block covers the first quarter of both sides, so a test can tell which corner the top
// left moved to after a turn. The gradient there is dark blue, which has little red.
QImage gradient(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient fill(0, 0, width, height);
  fill.setColorAt(0, Qt::darkBlue);
  fill.setColorAt(0.5, QColor(240, 200, 40));
  fill.setColorAt(1, Qt::darkRed);
  painter.fillRect(image.rect(), fill);
  painter.fillRect(QRect(0, 0, width / 4, height / 4), Qt::white);  // marks the top-left corner
  return image;
}

// The pixels are stored as they come and the turn goes into the file only as a tag, so a 300x100
// image turned by 90 degrees is still 300x100 in the file. A reader that ignores the tag gets the
// wrong shape.
QByteArray jpegOf(const QImage& image, QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone,
                  int quality = 85) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  writer.setTransformation(turn);  // written as the EXIF orientation
  EXPECT_TRUE(writer.write(image));
  return bytes;
}

// Packs the rows top to bottom with 4 bytes a pixel and no padding, so 1024x768 gives 3,145,728
// bytes. The conversion fixes the byte order to red, green, blue, alpha whatever the format of the
// input.
QByteArray rgbaOf(const QImage& image) {
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  QByteArray out;
  for (int y = 0; y < rgba.height(); ++y)
    out.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rgba.width() * 4);
  return out;
}

// A failed open ends this helper alone: the fatal assertion returns from here and the calling test
// runs on. Truncating lets a test write the same path twice without keeping old bytes.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// A grey PNG of any size whose rows are all black: tiny on disk, `width` × `height` bytes decoded.
QByteArray blackPng(quint32 width, quint32 height) {
  // The length counts the data alone, while the checksum covers the type and the data. A PNG
  // reader rejects the chunk if either is computed over the other range.
  const auto chunk = [](QByteArray& out, const char* type, const QByteArray& data) {
    // PNG integers have the high byte first, so the bytes are shifted out by hand instead of
    // copied from memory.
    const auto be = [](quint32 v) {
      const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
      return QByteArray(bytes, 4);
    };
    out += be(quint32(data.size()));
    const QByteArray body = QByteArray(type) + data;
    out += body;
    out += be(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
  };
  QByteArray header;
  for (quint32 v : {width, height}) {
    const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    header += QByteArray(bytes, 4);
  }
  // The explicit length is needed because the literal holds NUL bytes, at which a plain C string
  // would end.
  header += QByteArray("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
  QByteArray compressed;
  // Zeroed allocator fields make zlib use its default allocation functions.
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  const QByteArray row(qsizetype(width) + 1, '\0');  // filter byte 0, then black pixels
  QByteArray out(1 << 16, Qt::Uninitialized);
  // Runs height + 1 times: one pass for each row, then a pass without input that finishes the
  // stream. A height of 6000 gives 6000 row passes and the closing one at y = 6000.
  for (quint32 y = 0; y <= height; ++y) {
    const bool last = y == height;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
    z.avail_in = last ? 0 : uInt(row.size());
    // A completely filled buffer means that deflate may hold more output, so it is called again
    // until some room is left over. Stopping earlier would cut the stream short.
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = uInt(out.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      compressed.append(out.constData(), out.size() - qsizetype(z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", compressed);
  chunk(png, "IEND", {});
  return png;
}

TEST(Thumbnails, TargetSizeKeepsTheLongerSideWithin512) {
  // The longer side shrinks to 512 and the other follows, rounded: 513x20 gives 20 * 512 / 513 =
  // 19.96, hence 20, and 600x1 gives 0.85, hence 1. Pictures already within 512 keep their size.
  const struct {
    QSize in, out;
  } cases[] = {
      {{4000, 3000}, {512, 384}}, {{600, 1}, {512, 1}},   {{300, 200}, {300, 200}}, {{1, 600}, {1, 512}},
      {{512, 512}, {512, 512}},   {{513, 20}, {512, 20}}, {{1024, 3}, {512, 2}},  // 1.5 rounds away from zero
      {{3000, 4000}, {384, 512}},
  };
  for (const auto& c : cases) EXPECT_EQ(thumbnailTargetSize(c.in.width(), c.in.height()), c.out) << c.in.width();
}

TEST(Thumbnails, TheLadderStopsAtTheFirstSmallEnoughQuality) {
  const QByteArray pixels = rgbaOf(gradient(1024, 768));
  // 41,000 bytes is just too much, so 65 is tried; exactly 40,960 is accepted at once. If no
  // quality gets that low, the last one still counts up to 131,072 bytes, while 140,000 gives no
  // thumbnail.
  const struct {
    std::map<int, qsizetype> sizes;  // by quality
    QList<int> tried;
    std::optional<int> chosen;
  } cases[] = {
      {{{80, 41'000}, {65, 30'000}}, {80, 65}, 65},
      {{{80, 40'960}}, {80}, 80},
      {{{80, 90'000}, {65, 80'000}, {50, 70'000}, {35, 131'072}}, {80, 65, 50, 35}, 35},
      {{{80, 200'000}, {65, 180'000}, {50, 160'000}, {35, 140'000}}, {80, 65, 50, 35}, std::nullopt},
      {{{80, 0}, {65, 0}, {50, 0}, {35, 0}}, {80, 65, 50, 35}, std::nullopt},  // the encoder failed
  };
  for (const auto& c : cases) {
    QList<int> tried;
    QSize seen;
    // Stands in for the JPEG encoder: it records the qualities asked for and returns a block of
    // the listed size, filled with the quality itself. The first byte of the result thus names the
    // chosen step.
    const JpegEncoder encoder = [&](const QImage& image, int quality) {
      tried << quality;
      seen = image.size();
      const auto size = c.sizes.count(quality) ? c.sizes.at(quality) : qsizetype(50'000);
      return QByteArray(size, char(quality));
    };
    const auto thumbnail = encodeThumbnailJpeg(pixels, 1024, 768, encoder);
    EXPECT_EQ(tried, c.tried);
    // The encoder must receive the picture already scaled down from 1024x768.
    EXPECT_EQ(seen, QSize(512, 384));
    EXPECT_EQ(thumbnail ? std::optional<int>(uchar(thumbnail->at(0))) : std::nullopt, c.chosen);
  }
  // A buffer one byte shorter than width * height * 4 is refused, and so is a zero width.
  EXPECT_EQ(encodeThumbnailJpeg(pixels.left(pixels.size() - 1), 1024, 768), std::nullopt);
  EXPECT_EQ(encodeThumbnailJpeg(pixels, 0, 768), std::nullopt);
}

TEST(Thumbnails, TheRealEncoderWritesASmall420Jpeg) {
  const auto thumbnail = encodeThumbnailJpeg(rgbaOf(gradient(1600, 1200)), 1600, 1200);
  ASSERT_TRUE(thumbnail);
  EXPECT_LE(thumbnail->size(), kThumbnailGoodBytes);
  EXPECT_EQ(QImage::fromData(*thumbnail, "JPEG").size(), QSize(512, 384));
  // The frame header: three components, luma sampled 2x2, both chroma planes 1x1.
  const QByteArray& jpeg = *thumbnail;
  // Skips the two-byte start marker, which carries no length.
  qsizetype at = 2;
  while (at + 4 < jpeg.size() &&
         !(uchar(jpeg[at]) == 0xFF && (uchar(jpeg[at + 1]) == 0xC0 || uchar(jpeg[at + 1]) == 0xC2))) {
    // A segment is a two-byte marker followed by a big-endian length that counts its own two
    // bytes, so the next marker lies 2 + length further on.
    at += 2 + (uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3]));
  }
  ASSERT_LT(at + 18, jpeg.size()) << "no frame header";
  // Marker, length, precision, height and width take 9 bytes, so the component count is at 9.
  // Three-byte component entries follow from 10, with the sampling factors in their middle byte:
  // 11, 14 and 17.
  EXPECT_EQ(uchar(jpeg[at + 9]), 3);
  EXPECT_EQ(uchar(jpeg[at + 11]), 0x22);
  EXPECT_EQ(uchar(jpeg[at + 14]), 0x11);
  EXPECT_EQ(uchar(jpeg[at + 17]), 0x11);
}

// Box sides are multiplied by the pixel ratio, rounded up and kept within 1 to 4096: 100.1 becomes
// 101 and 0.2 becomes 1. An infinite or NaN side takes the upper limit.
TEST(BoundedImage, BoundsFollowTheBoxInPhysicalPixels) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(BoundedImage::forBox("f", {300, 200}, 1.5), (BoundedImage{"f", 450, 300}));
  EXPECT_EQ(BoundedImage::forBox("f", {300, inf}, 1.0), (BoundedImage{"f", 300, 4096}));
  EXPECT_EQ(BoundedImage::forBox("f", {std::nan(""), 5000}, 1.0), (BoundedImage{"f", 4096, 4096}));
  EXPECT_EQ(BoundedImage::forBox("f", {0.2, 100.1}, 1.0), (BoundedImage{"f", 1, 101}));
  EXPECT_EQ(BoundedImage::forBox("f", {4095.5, 2730.8}, 1.5), (BoundedImage{"f", 4096, 4096}));

  EXPECT_EQ(boundedTarget({100, 100}, 300, 300), QSize(100, 100));
  EXPECT_EQ(boundedTarget({4000, 1000}, 400, 400), QSize(400, 100));
  // The tighter side decides: 450 / 8000 is 0.056 and 300 / 6000 is 0.05, so both sides shrink by
  // 0.05. Smaller pictures are not enlarged, and a side does not drop below 1.
  EXPECT_EQ(boundedTarget({8000, 6000}, 450, 300), QSize(400, 300));
  EXPECT_EQ(boundedTarget({1, 90000}, 4096, 4096), QSize(1, 4096));

  // The space, the umlaut and the percent sign must survive the trip through the URL, and "%2"
  // must not be taken for a placeholder when the text form is built.
  const BoundedImage image{QStringLiteral("/tmp/ä b/%2.jpg"), 450, 300};
  EXPECT_EQ(image.toString(), QStringLiteral("BoundedImage(/tmp/ä b/%2.jpg, 450×300)"));
  const QString id = image.url().toString().mid(QStringLiteral("image://bounded/").size());
  EXPECT_EQ(BoundedImage::fromId(id), image);
  EXPECT_NE(qHash(image), qHash(BoundedImage{image.file, 450, 301}));
  // The ids fail in turn for a lacking file part, a zero width, a width that is no number, a file
  // part that does not decode and an empty one.
  for (const QString& bad : {QStringLiteral("450x300"), QStringLiteral("0x300/YQ"), QStringLiteral("ax3/YQ"),
                             QStringLiteral("4x3/!!"), QStringLiteral("4x3/")}) {
    EXPECT_EQ(BoundedImage::fromId(bad), std::nullopt) << bad.toStdString();
  }
}

TEST(BoundedImage, DecodesWithinItsBoundsAndTurnsPhotosUpright) {
  test::TempDir dir;
  BoundedImageProvider provider;
  const auto request = [&provider](const BoundedImage& image) {
    QSize size;
    const QImage decoded = provider.requestImage(image.url().toString().mid(16), &size, {});
    if (!decoded.isNull()) {
      EXPECT_EQ(size, decoded.size());
    }
    return decoded;
  };
  writeFile(dir.filePath("wide.jpg"), jpegOf(gradient(4000, 1000)));
  EXPECT_EQ(request({dir.filePath("wide.jpg"), 400, 400}).size(), QSize(400, 100));
  EXPECT_EQ(request({dir.filePath("wide.jpg"), 4096, 4096}).size(), QSize(4000, 1000));

  // Stored 300 x 100 and turned by its orientation tag: upright it is 100 x 300, white at the top right.
  const QByteArray turned = jpegOf(gradient(300, 100), QImageIOHandler::TransformationRotate90);
  writeFile(dir.filePath("turned.jpg"), turned);
  const QImage bounded = request({dir.filePath("turned.jpg"), 50, 50});
  // Upright the picture is 100x300, so the factor is 50 / 300 and the width 16.67 is cut to 16.
  // The thumbnail below rounds instead: 600 * 512 / 2000 = 153.6 becomes 154.
  EXPECT_EQ(bounded.size(), QSize(16, 50));
  const std::optional<ImageRaster> raster = await(rasterizeWithEngine(turned));
  ASSERT_TRUE(raster);
  EXPECT_EQ(QSize(raster->width, raster->height), QSize(100, 300));
  // Pixel 99 is the last one of the first row, which is 100 pixels wide. Red and blue both high
  // mean white there, so the turn was applied.
  const uchar* topRight = reinterpret_cast<const uchar*>(raster->rgba.constData()) + (99 * 4);
  EXPECT_GT(topRight[0], 200);
  EXPECT_GT(topRight[2], 200);
  const auto thumbnail =
      await(thumbnailWithEngine(jpegOf(gradient(2000, 600), QImageIOHandler::TransformationRotate90)));
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(QImage::fromData(*thumbnail).size(), QSize(154, 512));

  EXPECT_TRUE(request({dir.filePath("missing.jpg"), 10, 10}).isNull());
  EXPECT_EQ(await(rasterizeWithEngine("not a picture")), std::nullopt);
  EXPECT_EQ(await(thumbnailWithEngine("not a picture")), std::nullopt);
}

TEST(BoundedImage, AFileThatFailedDecodesOnTheNextBuild) {
  test::TempDir dir;
  QQmlEngine engine;
  // The engine takes ownership of the provider, so nothing here deletes it.
  engine.addImageProvider(QString::fromLatin1(BoundedImageProvider::kProviderId), new BoundedImageProvider);
  const QString path = dir.filePath("arriving.jpg");
  writeFile(path, {});  // the download has only just created the file
  const QUrl url = BoundedImage{path, 64, 64}.url();
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nImage { asynchronous: true }", QUrl());
  // Creates a fresh Image for the same URL each time and waits until loading ends either way. If
  // the failed result were kept under that URL, the second build would report an error again.
  const auto build = [&] {
    std::unique_ptr<QObject> image(component.createWithInitialProperties({{"source", url}}));
    const auto settled = [&image] {
      const int status = image->property("status").toInt();
      return status == 1 || status == 3;  // Image.Ready, Image.Error
    };
    EXPECT_TRUE(test::waitUntil(settled, 5000));
    return image;
  };
  {
    // The inner scope destroys the failed image before the file gets its real content.
    auto image = build();
    EXPECT_EQ(image->property("status").toInt(), 3);  // Image.Error
  }
  writeFile(path, jpegOf(gradient(200, 100)));
  auto image = build();
  EXPECT_EQ(image->property("status").toInt(), 1);  // Image.Ready
  // The 200x100 picture fitted into 64x64 has a factor of 0.32.
  EXPECT_EQ(image->property("sourceSize").toSize(), QSize(64, 32));
}

TEST(EngineImages, AFortyEightMegapixelPhotoDecodesWhileABombFails) {
  // The pixels alone take 8000 * 6000 * 4 = 192,000,000 bytes, hence the wait of up to a minute.
  const std::optional<ImageRaster> photo = await(rasterizeWithEngine(jpegOf(gradient(8000, 6000), {}, 30)), 60000);
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->rgba.size(), qsizetype(8000) * 6000 * 4);

  // The same construction under and over the limit: a 48-megapixel grey picture decodes, a
  // 400-megapixel one is refused before its pixels are allocated.
  const QByteArray small = blackPng(8000, 6000);
  EXPECT_TRUE(await(rasterizeWithEngine(small), 60000));
  const QByteArray bomb = blackPng(20000, 20000);
  // Shows that the file itself is small, so the refusal must come from its dimensions and not from
  // its length on disk.
  EXPECT_LT(bomb.size(), 1 << 20);
  EXPECT_EQ(await(rasterizeWithEngine(bomb), 60000), std::nullopt);
  EXPECT_EQ(await(thumbnailWithEngine(bomb), 60000), std::nullopt);
}

}  // namespace
}  // namespace ravok::media
