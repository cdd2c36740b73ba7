/*
 * Turns RGBA pixels into base-83 text and such text back into pixels, by way of a small set of
 * two-dimensional cosine components in linear light. The text holds one digit for the component
 * counts, one for the largest coefficient, four for the average colour and two for each further
 * component, row by row. Encoder and decoder share the alphabet, the sRGB curves and signedPow, so
 * a change to one direction must be matched in the other. The one thing kept between calls is the
 * digit table, built on first use.
 */
#include "core/media/blurhash.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace ravok::media {

namespace {

// A character's place is its digit value, so reordering them would change the meaning of every
// text already stored or sent.
constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#$%*+,-.:;=?@[]^_{|}~";
constexpr int kAcrossEncoded = 4;
constexpr int kDownEncoded = 3;

struct Rgb {
  double r = 0, g = 0, b = 0;
};

double toLinear(int value) {
  const double v = value / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Sums of cosine terms can leave 0..1, so the value is clamped before the curve is applied; adding
// 0.5 before floor rounds to the nearest step.
int toSrgb(double value) {
  const double v = std::clamp(value, 0.0, 1.0);
  const double curved = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  return std::clamp(int(std::floor(curved * 255 + 0.5)), 0, 255);
}

// pow gives NaN for a negative base with a fractional exponent, so the magnitude is raised and the
// sign put back: -0.25 with 0.5 gives -0.5.
double signedPow(double value, double exponent) { return std::copysign(std::pow(std::abs(value), exponent), value); }

// Writes exactly `length` digits, the highest first and with leading zeros: 100 in two digits is
// 100 / 83 = 1 and 100 % 83 = 17, so "1H". A value of 83^length or more would lose its top digits.
void appendBase83(QString& out, int value, int length) {
  for (int i = 1; i <= length; ++i) {
    int divisor = 1;
    for (int k = 0; k < length - i; ++k) divisor *= 83;
    out.append(QLatin1Char(kAlphabet[(value / divisor) % 83]));
  }
}

const std::array<int, 128>& digitTable() {
  static const std::array<int, 128> table = [] {
    std::array<int, 128> t;
    t.fill(-1);
    for (int i = 0; i < 83; ++i) t[std::size_t(kAlphabet[i])] = i;
    return t;
  }();
  return table;
}

// The value of `length` base-83 digits from `from`, or -1 when one is outside the alphabet.
int readBase83(const QString& text, qsizetype from, qsizetype length) {
  // The caller checks the text's length first. At most four digits are read, and 83^4 - 1 =
  // 47458320 fits an int.
  int value = 0;
  for (qsizetype i = from; i < from + length; ++i) {
    const char16_t c = text[i].unicode();
    // The table has 128 places, so other characters must be turned away before indexing.
    const int digit = c < 128 ? digitTable()[c] : -1;
    if (digit < 0) return -1;
    value = value * 83 + digit;
  }
  return value;
}

}  // namespace

QString encodeBlurHash(const QByteArray& rgba, int width, int height) {
  // The product is taken in 64 bits, so large sides cannot overflow int and pass the check by
  // accident.
  if (width <= 0 || height <= 0 || qint64(rgba.size()) != qint64(width) * height * 4) {
    throw std::invalid_argument("blurhash needs width * height * 4 bytes of RGBA");
  }
  const auto* pixels = reinterpret_cast<const unsigned char*>(rgba.constData());
  std::vector<Rgb> linear(std::size_t(width) * height);
  for (std::size_t p = 0; p < linear.size(); ++p) {
    linear[p] = {toLinear(pixels[4 * p]), toLinear(pixels[4 * p + 1]), toLinear(pixels[4 * p + 2])};
  }
  // Each cosine depends on one axis only; tabulating them spares two cos calls per pixel and
  // component.
  std::vector<double> cosX(std::size_t(kAcrossEncoded) * width), cosY(std::size_t(kDownEncoded) * height);
  for (int i = 0; i < kAcrossEncoded; ++i) {
    for (int x = 0; x < width; ++x) cosX[std::size_t(i) * width + x] = std::cos(std::numbers::pi * i * x / width);
  }
  for (int j = 0; j < kDownEncoded; ++j) {
    for (int y = 0; y < height; ++y) cosY[std::size_t(j) * height + y] = std::cos(std::numbers::pi * j * y / height);
  }

  std::vector<Rgb> components;
  for (int j = 0; j < kDownEncoded; ++j) {
    for (int i = 0; i < kAcrossEncoded; ++i) {
      Rgb sum;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const double basis = cosX[std::size_t(i) * width + x] * cosY[std::size_t(j) * height + y];
          const Rgb& c = linear[std::size_t(y) * width + x];
          sum.r += basis * c.r;
          sum.g += basis * c.g;
          sum.b += basis * c.b;
        }
      }
      // The first component has a basis of 1 everywhere and is the plain mean; the others count
      // double, and the decoder adds them without a factor.
      const double scale = (i == 0 && j == 0 ? 1.0 : 2.0) / (double(width) * height);
      components.push_back({sum.r * scale, sum.g * scale, sum.b * scale});
    }
  }

  QString out;
  // 3 + 2 * 9 = 21 is the digit "L", so every text made here begins with it and has 6 + 11 * 2 =
  // 28 characters.
  appendBase83(out, (kAcrossEncoded - 1) + (kDownEncoded - 1) * 9, 1);
  double actualMaximum = 0;
  for (std::size_t k = 1; k < components.size(); ++k) {
    actualMaximum =
        std::max({actualMaximum, std::abs(components[k].r), std::abs(components[k].g), std::abs(components[k].b)});
  }
  // A largest coefficient of 0.25 gives floor(41.5 - 0.5) = 41 and a maximum of 42 / 166. A flat
  // picture gives 0 and 1 / 166, so quantise never divides by zero.
  const int quantisedMaximum = std::clamp(int(std::floor(actualMaximum * 166 - 0.5)), 0, 82);
  const double maximum = (quantisedMaximum + 1) / 166.0;
  appendBase83(out, quantisedMaximum, 1);
  const Rgb& dc = components[0];
  appendBase83(out, toSrgb(dc.r) * 65536 + toSrgb(dc.g) * 256 + toSrgb(dc.b), 4);
  // Maps -maximum..maximum to 0..18 with 9 for zero; the square root gives small coefficients
  // finer steps.
  const auto quantise = [maximum](double c) {
    return std::clamp(int(std::floor(signedPow(c / maximum, 0.5) * 9 + 9.5)), 0, 18);
  };
  for (std::size_t k = 1; k < components.size(); ++k) {
    const Rgb& c = components[k];
    // Three base-19 digits in one number: at most 18 * 361 + 18 * 19 + 18 = 6858, below 83 * 83 =
    // 6889.
    appendBase83(out, quantise(c.r) * 361 + quantise(c.g) * 19 + quantise(c.b), 2);
  }
  return out;
}

std::optional<QByteArray> decodeBlurHash(const QString& text) {
  if (text.size() < 6) return std::nullopt;
  const int sizeFlag = readBase83(text, 0, 1);
  if (sizeFlag < 0) return std::nullopt;
  const int across = sizeFlag % 9 + 1;
  const int down = sizeFlag / 9 + 1;
  // Six leading characters plus two for each component after the first. This also keeps the reads
  // below inside the text.
  if (text.size() != 4 + 2 * across * down) return std::nullopt;
  const int quantisedMaximum = readBase83(text, 1, 1);
  const int dcValue = readBase83(text, 2, 4);
  if (quantisedMaximum < 0 || dcValue < 0) return std::nullopt;
  const double maximum = (quantisedMaximum + 1) / 166.0;

  std::vector<Rgb> components;
  components.push_back({toLinear(dcValue >> 16), toLinear((dcValue >> 8) & 255), toLinear(dcValue & 255)});
  const auto unquantise = [maximum](int part) { return signedPow((part - 9) / 9.0, 2.0) * maximum; };
  for (int k = 1; k < across * down; ++k) {
    const int value = readBase83(text, 4 + 2 * k, 2);
    if (value < 0) return std::nullopt;
    components.push_back({unquantise(value / 361), unquantise((value / 19) % 19), unquantise(value % 19)});
  }

  constexpr int side = kBlurHashDecodedSide;
  QByteArray out(side * side * 4, Qt::Uninitialized);
  auto* pixels = reinterpret_cast<unsigned char*>(out.data());
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      Rgb sum;
      for (int j = 0; j < down; ++j) {
        for (int i = 0; i < across; ++i) {
          const double basis = std::cos(std::numbers::pi * x * i / side) * std::cos(std::numbers::pi * y * j / side);
          const Rgb& c = components[std::size_t(j) * across + i];
          sum.r += c.r * basis;
          sum.g += c.g * basis;
          sum.b += c.b * basis;
        }
      }
      unsigned char* p = pixels + 4 * (y * side + x);
      p[0] = static_cast<unsigned char>(toSrgb(sum.r));
      p[1] = static_cast<unsigned char>(toSrgb(sum.g));
      p[2] = static_cast<unsigned char>(toSrgb(sum.b));
      p[3] = 255;
    }
  }
  return out;
}

}  // namespace ravok::media
