// The blurhash codec against its rules and against the npm package blurhash.

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSize>
#include <algorithm>

#include "app/core/crypto/node_reference.h"
#include "core/media/blurhash.h"

namespace ravok::media {
namespace {

using test::hex;
using test::unhex;

QByteArray randomPicture(QRandomGenerator& random, int width, int height) {
  QByteArray rgba(width * height * 4, Qt::Uninitialized);
  for (char& byte : rgba) byte = char(random.bounded(256));
  return rgba;
}

// Random noise over light that falls from the top left: its strongest AC component is positive.
QByteArray litPicture(QRandomGenerator& random, int width, int height) {
  QByteArray rgba(width * height * 4, Qt::Uninitialized);
  const int light = random.bounded(150, 256);
  const int noise = random.bounded(1, 40);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double fall = (double(x) / width + double(y) / height) / 2;
      for (int c = 0; c < 4; ++c) {
        const int value = int(light * (1 - fall)) + random.bounded(-noise, noise + 1);
        rgba[(y * width + x) * 4 + c] = char(std::clamp(value, 0, 255));
      }
    }
  }
  return rgba;
}

// The npm package quantises the AC components by their largest signed value where the published
// algorithm takes the largest magnitude; the pictures here are lit so that both agree, and the next
// test holds the magnitude rule on its own.
TEST(BlurHash, MatchesTheReferenceOnRandomPictures) {
  QRandomGenerator random(20241217);
  const QList<QSize> sizes = {{1, 1}, {2, 3}, {17, 9}, {64, 64}, {64, 1}, {1, 64}, {40, 30}, {33, 64}};
  QJsonArray pictures;
  QList<QByteArray> pixels;
  for (const QSize& size : sizes) {
    pixels << litPicture(random, size.width(), size.height());
    pictures.append(QJsonObject{{"width", size.width()}, {"height", size.height()}, {"rgba", hex(pixels.last())}});
  }
  // 4x3 is what this app sends; the others come from other senders.
  const QJsonArray counts{QJsonArray{4, 3}, QJsonArray{1, 1}, QJsonArray{9, 9}, QJsonArray{5, 2}, QJsonArray{1, 7}};
  test::NodeReference node(QJsonObject{{"pictures", pictures}, {"counts", counts}},
                           QStringLiteral("../media/blurhash_check.mjs"));

  QStringList ours;
  for (qsizetype i = 0; i < sizes.size(); ++i) ours << encodeBlurHash(pixels[i], sizes[i].width(), sizes[i].height());
  const QJsonArray answers = node.answer().value("pictures").toArray();
  ASSERT_EQ(answers.size(), sizes.size());
  for (qsizetype i = 0; i < sizes.size(); ++i) {
    const QJsonObject answer = answers[i].toObject();
    const QJsonObject hashes = answer.value("hashes").toObject();
    EXPECT_EQ(ours[i], hashes.value("4x3").toString()) << sizes[i].width() << "x" << sizes[i].height();
    for (const QString& count : hashes.keys()) {
      const std::optional<QByteArray> decoded = decodeBlurHash(hashes.value(count).toString());
      ASSERT_TRUE(decoded) << count.toStdString();
      EXPECT_EQ(hex(*decoded), answer.value("decoded").toObject().value(count).toString())
          << count.toStdString() << " of picture " << i;
    }
  }
}

TEST(BlurHash, QuantisesByTheLargestMagnitude) {
  // A grey 3 x 3 picture whose strongest AC component is negative: its magnitude gives the scale
  // 57 ("v"); the largest signed value, as the npm package takes it, would give 37 ("b").
  const int grey[] = {64, 255, 0, 128, 0, 192, 192, 192, 192};
  QByteArray rgba;
  for (const int value : grey) rgba += QByteArray(3, char(value)) + char(255);
  EXPECT_EQ(encodeBlurHash(rgba, 3, 3)[1], u'v');
}

TEST(BlurHash, EncodesTwentyEightCharactersFlaggedFourByThree) {
  QRandomGenerator random(7);
  for (const QSize size : {QSize(1, 1), QSize(64, 48), QSize(3, 60)}) {
    const QString hash =
        encodeBlurHash(randomPicture(random, size.width(), size.height()), size.width(), size.height());
    EXPECT_EQ(hash.size(), 28);
    EXPECT_TRUE(hash.startsWith(u'L'));
  }
}

TEST(BlurHash, RefusesPixelsThatDoNotFitTheSize) {
  const QByteArray four(4 * 4 * 4, '\x10');
  for (const auto& [bytes, width, height] : {std::tuple{four, 0, 4}, std::tuple{four, 4, -1},
                                             std::tuple{four.left(63), 4, 4}, std::tuple{four + "x", 4, 4}}) {
    try {
      encodeBlurHash(bytes, width, height);
      ADD_FAILURE() << width << "x" << height << " with " << bytes.size() << " bytes was accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "blurhash needs width * height * 4 bytes of RGBA");
    }
  }
}

TEST(BlurHash, DecodesAnyComponentCountToTwentyFourSquareAndRefusesBadText) {
  const QString valid = encodeBlurHash(QByteArray(8 * 8 * 4, '\x7f'), 8, 8);
  const auto decoded = decodeBlurHash(valid);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->size(), 2304);
  for (qsizetype i = 3; i < decoded->size(); i += 4) ASSERT_EQ(uchar(decoded->at(i)), 255);

  // A 9 x 9 hash (size flag 80, the digit "|"): 4 + 2 * 81 characters.
  const QString nineByNine = "|" + valid.mid(1, 5) + QString(160, u'0');
  const auto nine = decodeBlurHash(nineByNine);
  ASSERT_TRUE(nine);
  EXPECT_EQ(nine->size(), 2304);

  const QString bad[] = {valid.left(27),
                         valid + "0",
                         "L00000",
                         "",
                         "L0",
                         valid.left(10) + " " + valid.mid(11),
                         valid.left(10) + "\"" + valid.mid(11),
                         valid.left(10) + QString::fromUtf16(u"\u00e9") + valid.mid(11)};
  for (const QString& text : bad) EXPECT_EQ(decodeBlurHash(text), std::nullopt) << text.toStdString();
}

}  // namespace
}  // namespace ravok::media
