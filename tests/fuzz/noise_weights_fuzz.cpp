// The noise plug-in's weights file for the high level. The first input byte picks the form:
// - 0: the rest is the whole file (the early refusals: size, magic, version, element type);
// - 1 or 2: edits to a valid half- or single-precision file made by the weights generator (byte
//   runs written at offsets, then a cut or an extension, then whether to run a frame), which reach
//   the table and value checks.
// The loader's verdict is one of its codes; a file it accepts builds a model that runs a frame.

#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "high_model.h"
#include "weights_writer.h"

using namespace ravok;
using namespace ravok_noise_suppression;

namespace {

const std::vector<uint8_t>& validFile(uint32_t elementType) {
  static const std::vector<uint8_t> half = MakeWeightsFile(WeightsFill::Random, 16, 7);
  static const std::vector<uint8_t> single = MakeWeightsFile(WeightsFill::Random, 32, 7);
  return elementType == 16 ? half : single;
}

QString codeName(int code) {
  switch (code) {
    case 0:
      return "accepted";
    case kErrMagic:
      return "magic";
    case kErrVersion:
      return "version";
    case kErrElementType:
      return "element-type";
    case kErrLayout:
      return "layout";
    case kErrSize:
      return "size";
    case kErrValue:
      return "value";
    default:
      return QStringLiteral("code %1").arg(code);
  }
}

// `run`: the accepted model also denoises a frame (slow under the sanitizers, so only when asked).
void check(const uint8_t* bytes, std::size_t size, bool run) {
  const int verdict = ValidateHighWeights(bytes, size);
  fuzz::reached(codeName(verdict));
  FUZZ_CHECK(verdict == 0 || verdict == kErrMagic || verdict == kErrVersion || verdict == kErrElementType ||
                 verdict == kErrLayout || verdict == kErrSize || verdict == kErrValue,
             codeName(verdict));
  HighModel* model = nullptr;
  FUZZ_CHECK(CreateHighModel(bytes, size, &model) == verdict, "the loader and the check disagree");
  FUZZ_CHECK((model != nullptr) == (verdict == 0));
  if (!model) return;
  char build[kBuildTextSize];
  FUZZ_CHECK(HighBuildText(bytes, size, build, sizeof build) == 0 && std::strlen(build) == 72);
  if (run) {
    float in[kFrame], out[kFrame];
    for (int i = 0; i < kFrame; ++i) in[i] = float(i % 7) / 8.0f - 0.4f;
    ProcessHighFrame(model, in, out);
    fuzz::reached("frame");
  }
  FreeHighContext(model);
}

void writeSeeds() {
  fuzz::writeSeed("header-only",
                  QByteArray(1, '\0') + QByteArray(reinterpret_cast<const char*>(validFile(16).data()), 64));
  fuzz::writeSeed("half-intact", QByteArray::fromHex("0100"
                                                     "00"
                                                     "01"));
  fuzz::writeSeed("single-intact", QByteArray::fromHex("0200"
                                                       "00"));
  // A NaN in the first tensor's data, a changed table entry, a cut and an extension.
  fuzz::writeSeed("half-nan", QByteArray::fromHex("0101"
                                                  "00001040"
                                                  "0004"
                                                  "0000c07f"
                                                  "00"));
  fuzz::writeSeed("single-entry", QByteArray::fromHex("0201"
                                                      "00000050"
                                                      "0001"
                                                      "07"
                                                      "00"));
  fuzz::writeSeed("half-cut", QByteArray::fromHex("0100"
                                                  "01"
                                                  "00100000"));
  fuzz::writeSeed("single-grown", QByteArray::fromHex("0200"
                                                      "02"
                                                      "00040000000000"));
  fuzz::writeDictionary({"RavokDF3", QByteArray::fromHex("01000000"), QByteArray::fromHex("10000000"),
                         QByteArray::fromHex("20000000"), QByteArray::fromHex("40000000"),
                         QByteArray::fromHex("40100000"), QByteArray::fromHex("007c"),
                         QByteArray::fromHex("0000807f")});
}

// One input.
void testOne(fuzz::Input& in) {
  const std::uint8_t form = in.byte() % 3;
  if (form == 0) {
    const QByteArray file = in.rest();
    check(reinterpret_cast<const uint8_t*>(file.constData()), std::size_t(file.size()), false);
    return;
  }
  // One buffer for every input: a fresh 4 to 8 MB each time keeps the sanitizer's quarantine busy
  // returning memory, which under load took one input past the 1 s limit.
  static std::vector<uint8_t> file;
  const std::vector<uint8_t>& valid = validFile(form == 1 ? 16 : 32);
  file.reserve(kSingleFileSize + 4096);
  file.assign(valid.begin(), valid.end());
  for (int edits = in.byte() % 8; edits > 0; --edits) {
    const std::size_t at = in.u32() % file.size();
    const QByteArray run = in.take(in.u16() % 64);
    std::memcpy(file.data() + at, run.constData(), std::min(std::size_t(run.size()), file.size() - at));
  }
  const std::uint8_t reshape = in.byte() % 3;
  if (reshape == 1) {
    file.resize(in.u32() % file.size());
  } else if (reshape == 2) {
    const QByteArray tail = in.take(in.u16() % 4096);
    file.insert(file.end(), tail.begin(), tail.end());
  }
  check(file.data(), file.size(), in.flag());
}

void setUp() {
  validFile(16);
  validFile(32);
}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
