/*
 * Checks the weights file format from generation through validation to loading and use. Most tests
 * build a valid file in memory, some patch single fields or values, and then compare the codes
 * from ValidateHighWeights, CreateHighModel and LoadHighModel. CreateHighModel hands a model to
 * the caller, while LoadHighModel sets one shared by the process, so tests that load unload before
 * each load and at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "high_model.h"
#include "weights_writer.h"

using namespace ravok_noise_suppression;

namespace {

// Writes v lowest byte first, so 0x7fc00000 is stored as 00 00 c0 7f. The caller must make sure
// that four bytes exist at the offset.
void putU32(std::vector<uint8_t>& f, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
}
// The cases below patch an entry by byte position: name from 0, kind at 40, a dimension at 48,
// data offset at 56, byte length at 60.
std::size_t entry(int i) { return kHeaderSize + std::size_t(i) * kTableEntrySize; }
// The stored offset counts from kDataOffset, not from the start of the file. It is read from f
// itself, so the entry must still be intact when this is called.
std::size_t dataOf(const std::vector<uint8_t>& f, int i) { return kDataOffset + readU32(&f[entry(i) + 56]); }

}  // namespace

TEST(WeightsFile, GeneratedFilesHaveTheTwoAcceptedSizes) {
  const auto half = MakeWeightsFile(WeightsFill::Random, 16, 7);
  const auto single = MakeWeightsFile(WeightsFill::Random, 32, 7);
  EXPECT_EQ(half.size(), kHalfFileSize);
  EXPECT_EQ(single.size(), kSingleFileSize);
  EXPECT_EQ(ValidateHighWeights(half.data(), half.size()), 0);
  EXPECT_EQ(ValidateHighWeights(single.data(), single.size()), 0);
  for (WeightsFill fill : {WeightsFill::Zero, WeightsFill::Neutral}) {
    const auto f = MakeWeightsFile(fill, 16);
    EXPECT_EQ(ValidateHighWeights(f.data(), f.size()), 0);
  }
}

// Each case changes a copy of a valid file, so the expected code can come only from that change.
// Validation and creation must agree on the code.
TEST(WeightsFile, EveryRefusalHasItsCode) {
  const auto half = MakeWeightsFile(WeightsFill::Zero, 16);
  const auto single = MakeWeightsFile(WeightsFill::Zero, 32);
  struct Case {
    const char* what;
    const std::vector<uint8_t>* base;
    std::function<void(std::vector<uint8_t>&)> change;
    int code;
  };
  const std::vector<Case> cases{
      {"31 bytes", &half, [](auto& f) { f.resize(31); }, kErrSize},
      {"bad magic", &half, [](auto& f) { f[7] = '4'; }, kErrMagic},
      {"version 2", &half, [](auto& f) { putU32(f, 8, 2); }, kErrVersion},
      {"element type 24", &half, [](auto& f) { putU32(f, 12, 24); }, kErrElementType},
      {"length field disagrees", &half, [](auto& f) { putU32(f, 24, uint32_t(f.size()) - 64); }, kErrSize},
      {"tensor count 63", &half, [](auto& f) { putU32(f, 16, 63); }, kErrLayout},
      {"data offset 4128", &half, [](auto& f) { putU32(f, 20, 4128); }, kErrLayout},
      {"reserved set", &half, [](auto& f) { putU32(f, 28, 1); }, kErrLayout},
      {"shorter than the table", &half,
       [](auto& f) {
         // The length field is changed along with the real size; otherwise the file would be
         // refused with kErrSize, as in the disagreeing length case, and not for its layout.
         f.resize(4000);
         putU32(f, 24, 4000);
       },
       kErrLayout},
      {"wrong name", &half, [](auto& f) { f[entry(5)] = 'x'; }, kErrLayout},
      {"garbage after a name", &half, [](auto& f) { f[entry(5) + 39] = 'x'; }, kErrLayout},
      {"half file saying kind 2 for a recurrent matrix", &half, [](auto& f) { putU32(f, entry(kEncGruW) + 40, 2); },
       kErrLayout},
      {"single file saying kind 3", &single, [](auto& f) { putU32(f, entry(kEncGruW) + 40, 3); }, kErrLayout},
      {"wrong dims", &half, [](auto& f) { putU32(f, entry(3) + 48, 32); }, kErrLayout},
      {"tensor placed 64 bytes early", &half,
       [](auto& f) { putU32(f, entry(10) + 56, readU32(&f[entry(10) + 56]) - 64); }, kErrLayout},
      {"wrong byte length", &half, [](auto& f) { putU32(f, entry(0) + 60, 2300); }, kErrLayout},
      {"64 extra bytes", &half,
       [](auto& f) {
         // Here too the length field follows the real size, so the refusal comes from the size not
         // being one of the accepted ones.
         f.resize(f.size() + 64);
         putU32(f, 24, uint32_t(f.size()));
       },
       kErrSize},
      {"half infinity", &half,
       [](auto& f) {
         // Low byte first, these two bytes form 0x7c00, the half-precision infinity, in element 5
         // (byte 10 / 2).
         f[dataOf(f, kDfOut) + 10] = 0x00;
         f[dataOf(f, kDfOut) + 11] = 0x7c;
       },
       kErrValue},
      {"half NaN", &half,
       [](auto& f) {
         // The bytes form 0x7e01: all exponent bits set and a non-zero fraction, which is a NaN.
         f[dataOf(f, kEncGruR)] = 0x01;
         f[dataOf(f, kEncGruR) + 1] = 0x7e;
       },
       kErrValue},
      {"half subnormal", &half, [](auto& f) { f[dataOf(f, kErbGru1W) + 2] = 0x01; }, kErrValue},
      {"single NaN in a plain array", &single, [](auto& f) { putU32(f, dataOf(f, kEncLsnrBias), 0x7fc00000u); },
       kErrValue},
      {"single infinity in a matrix", &single, [](auto& f) { putU32(f, dataOf(f, kDfSkip) + 4, 0xff800000u); },
       kErrValue},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = *c.base;
    c.change(f);
    EXPECT_EQ(ValidateHighWeights(f.data(), f.size()), c.code) << c.what;
    // Starts as a non-null dummy, so the null check below proves that a refusal clears the output
    // pointer.
    HighModel* model = reinterpret_cast<HighModel*>(1);
    EXPECT_EQ(CreateHighModel(f.data(), f.size(), &model), c.code) << c.what;
    EXPECT_EQ(model, nullptr) << c.what;
  }
  EXPECT_EQ(ValidateHighWeights(nullptr, 100), kErrNull);
  // The file is valid here; only the missing output pointer causes the refusal.
  EXPECT_EQ(CreateHighModel(half.data(), half.size(), nullptr), kErrNull);
}

// The neutral set passes audio through: a valid file, but one the loader must not take for High.
// Its mark lies where the layout reads nothing else, so every other set, trained weights from any
// converter included, keeps loading.
TEST(WeightsFile, TheMarkedNeutralSetIsValidButNotLoadedWhileEveryOtherSetIs) {
  struct Case {
    WeightsFill fill;
    uint32_t precision;
    bool neutral;
  };
  for (const Case& c : {Case{WeightsFill::Neutral, 16, true}, Case{WeightsFill::Neutral, 32, true},
                        Case{WeightsFill::Random, 16, false}, Case{WeightsFill::Random, 32, false},
                        Case{WeightsFill::Zero, 16, false}}) {
    const auto file = MakeWeightsFile(c.fill, c.precision, 3);
    EXPECT_EQ(ValidateHighWeights(file.data(), file.size()), 0);
    EXPECT_EQ(IsNeutralWeights(file.data(), file.size()), c.neutral);
    // Without this, a model left by the previous case would make the LoadedHighModel check pass or
    // fail for the wrong reason.
    UnloadHighModelForTesting();
    EXPECT_EQ(LoadHighModel(file.data(), file.size()), c.neutral ? kErrNeutral : 0) << int(c.fill) << c.precision;
    EXPECT_EQ(LoadedHighModel() != nullptr, !c.neutral);
  }
  // The same values without the mark are just another set.
  auto unmarked = MakeWeightsFile(WeightsFill::Neutral, 16);
  // Clearing this one field removes the mark and leaves the weights as they were.
  putU32(unmarked, kSetFlagsOffset, 0);
  UnloadHighModelForTesting();
  EXPECT_EQ(LoadHighModel(unmarked.data(), unmarked.size()), 0);
  // A broken neutral file is refused for what is broken.
  auto broken = MakeWeightsFile(WeightsFill::Neutral, 16);
  // The file still carries the neutral mark, so kErrVersion shows that format errors are reported
  // ahead of kErrNeutral.
  putU32(broken, 8, 2);
  UnloadHighModelForTesting();
  EXPECT_EQ(LoadHighModel(broken.data(), broken.size()), kErrVersion);
  EXPECT_FALSE(IsNeutralWeights(broken.data(), 4000));
  UnloadHighModelForTesting();
}

// 1e-40 lies below the smallest normal single, about 1.18e-38. Single files may hold such values,
// while half files with a subnormal are refused.
TEST(WeightsFile, SubnormalSingleValuesAreAccepted) {
  auto f = MakeWeightsFile(WeightsFill::Zero, 32);
  const float tiny = 1.0e-40f;
  std::memcpy(&f[dataOf(f, kEncErbConv0Taps)], &tiny, 4);
  EXPECT_EQ(ValidateHighWeights(f.data(), f.size()), 0);
}

TEST(WeightsFile, TilesPlaceEachElementWhereTheLayerReadsIt) {
  // A recurrent matrix with one non-zero element at row 5, input 9: the layer reads it back there.
  for (uint32_t precision : {16u, 32u}) {
    std::vector<std::vector<float>> values;
    for (uint32_t i = 0; i < kTensorCount; ++i) values.push_back(TensorValues(int(i), WeightsFill::Zero, 1));
    // Values are given row by row with 256 columns, so row 5, input 9 is index 1289; encoding then
    // moves it to its tile.
    values[kEncGruW][5 * 256 + 9] = 0.75f;
    const auto file = EncodeWeightsFile(values, precision);
    HighModel* model = nullptr;
    ASSERT_EQ(CreateHighModel(file.data(), file.size(), &model), 0);
    // Outputs start at -1 so that a row the product never writes fails the check for 0. Only row 5
    // is non-zero: 0.75 * 2 = 1.5.
    std::vector<float> x(256, 0.f), out(768, -1.f);
    x[9] = 2.f;
    TiledMatVec(model->tensors[kEncGruW], writtenKind(tensorTable()[kEncGruW], precision), 768, 256, x.data(),
                out.data());
    for (int r = 0; r < 768; ++r) EXPECT_EQ(out[r], r == 5 ? 1.5f : 0.f) << precision << " row " << r;
    // This model belongs to the test, so UnloadHighModelForTesting would not be the call that
    // releases it.
    FreeHighContext(model);
  }
}

TEST(WeightsFile, HalfValuesWidenExactly) {
  EXPECT_EQ(halfToFloat(0x3c00), 1.0f);
  EXPECT_EQ(halfToFloat(0xc000), -2.0f);
  // The smallest normal half: exponent field 1, fraction 0.
  EXPECT_EQ(halfToFloat(0x0400), 0x1p-14f);
  EXPECT_EQ(halfToFloat(0x0000), 0.0f);
  // 20 is 1.25 * 2^4: exponent field 4 + 15 = 19 gives 0x4c00, and the fraction 0.25 * 1024 adds
  // 0x100.
  EXPECT_EQ(FloatToHalf(20.f), 0x4d00);
  EXPECT_EQ(halfToFloat(FloatToHalf(-0.123046875f)), -0.123046875f);
}

TEST(WeightsFile, BuildTextIsTheRevisionAndTheFileDigest) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  char text[80];
  ASSERT_EQ(HighBuildText(abc, 3, text, sizeof text), 0);
  // The digest part is the well-known SHA-256 test value for "abc".
  EXPECT_STREQ(text, "high-r1-ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(std::strlen(text), 72u);
  // The text has 8 + 64 = 72 characters, so a 72-byte buffer has no room for the terminating zero.
  EXPECT_EQ(HighBuildText(abc, 3, text, 72), kErrNull);
  EXPECT_EQ(HighBuildText(nullptr, 3, text, 80), kErrNull);
}
