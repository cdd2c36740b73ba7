/*
 * Embeds the model blob in the binary and exposes it as a Model of typed pointers. The assembler
 * block places the bytes, entry() turns a name into an address through the shared layout table,
 * and load() fills the layers and tables from those addresses. BuiltInModel() runs load() once and
 * hands out the same object afterwards.
 */
#include "rnnoise_model.h"

#include <cstring>
#include <string>

// The blob sits in read-only data under a hidden symbol, so the plug-in still exports one name
// (PE files export only what is marked for export). RAVOK_RNNOISE_MODEL_BLOB is the path of the
// generated file.
#define RAVOK_STRINGIFY2(x) #x
// The second level lets the path macro expand before # turns it into a string; one level would
// give the macro's name.
#define RAVOK_STRINGIFY(x) RAVOK_STRINGIFY2(x)
#if defined(__ELF__)
#define RAVOK_BLOB_SECTION ".section .rodata\n"
#define RAVOK_BLOB_HIDDEN ".hidden ravok_rnnoise_model_blob\n"
#define RAVOK_BLOB_END ".previous\n"
#else
#define RAVOK_BLOB_SECTION ".section .rdata,\"dr\"\n"
#define RAVOK_BLOB_HIDDEN ""
#define RAVOK_BLOB_END ".text\n"
#endif
// The 64-byte alignment must match kBlobAlign: entry offsets are multiples of 64, so floats and
// int32_t values are aligned only if the start is. The final directive leaves the data section so
// that later code is not placed there.
__asm__(RAVOK_BLOB_SECTION
        ".balign 64\n"
        ".globl ravok_rnnoise_model_blob\n" RAVOK_BLOB_HIDDEN
        "ravok_rnnoise_model_blob:\n"
        ".incbin \"" RAVOK_STRINGIFY(RAVOK_RNNOISE_MODEL_BLOB) "\"\n" RAVOK_BLOB_END);
// C linkage keeps the name unmangled, so it matches the assembler label.
extern "C" const unsigned char ravok_rnnoise_model_blob[];

namespace ravok_noise_suppression::rnnoise {
namespace {

// The name must match a layout entry exactly and T its stored type; an unknown name is not
// reported but yields the address at the blob's end.
template <typename T>
const T* entry(const std::string& name) {
  return reinterpret_cast<const T*>(ravok_rnnoise_model_blob + BlobOffset(BlobIndex(name.c_str())));
}

Int8Layer int8Layer(const char* prefix, int inputs, int outputs, bool diag) {
  auto part = [&](const char* suffix) { return (std::string(prefix) + suffix); };
  Int8Layer layer{};
  layer.weights = entry<int8_t>(part("_weights_int8"));
  // conv2 has no index entry in the layout; null tells the kernels to take every column in order.
  layer.index = std::strcmp(prefix, "conv2") == 0 ? nullptr : entry<int32_t>(part("_weights_idx"));
  layer.scale = entry<float>(part("_scale"));
  layer.bias = entry<float>(part("_bias"));
  layer.diag = diag ? entry<float>(part("_weights_diag")) : nullptr;
  layer.inputs = inputs;
  layer.outputs = outputs;
  return layer;
}

Model load() {
  Model m{};
  m.conv1 = {entry<float>("conv1_weights_float"), entry<float>("conv1_bias"), kFeatures * kConvKernel, kConv1Out};
  m.conv2 = int8Layer("conv2", kConv1Out * kConvKernel, kConv2Out, false);
  const char* input[3] = {"gru1_input", "gru2_input", "gru3_input"};
  const char* recurrent[3] = {"gru1_recurrent", "gru2_recurrent", "gru3_recurrent"};
  for (int i = 0; i < 3; ++i) {
    m.gruInput[i] = int8Layer(input[i], i == 0 ? kConv2Out : kGruSize, 3 * kGruSize, false);
    m.gruRecurrent[i] = int8Layer(recurrent[i], kGruSize, 3 * kGruSize, true);
  }
  m.denseOut = {entry<float>("dense_out_weights_float"), entry<float>("dense_out_bias"), kConv2Out + 3 * kGruSize,
                kDenseOut};
  m.vadDense = {entry<float>("vad_dense_weights_float"), entry<float>("vad_dense_bias"), kConv2Out + 3 * kGruSize, 1};
  m.window = entry<float>("@window");
  m.dct = entry<float>("@dct");
  m.bands = entry<int32_t>("@bands");
  m.secondCheck = entry<int32_t>("@second_check");
  m.fftBitrev = entry<int32_t>("@fft_bitrev");
  m.fftTwiddles = entry<float>("@fft_twiddles");
  // Copied by value, unlike the tables, which stay pointers into the blob.
  std::memcpy(&m.fftScale, entry<unsigned char>("@fft_scale"), sizeof m.fftScale);
  return m;
}

}  // namespace

const Model& BuiltInModel() {
  static const Model model = load();
  return model;
}

}  // namespace ravok_noise_suppression::rnnoise
