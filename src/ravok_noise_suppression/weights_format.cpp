/*
 * Fixes which tensors a weights file is made of and how each is stored. The table gives every
 * tensor a name, a kind and three dimensions, and writtenKind turns a table kind into the one used
 * for a given element type. Only half-precision tiled tensors depend on that choice; the other
 * kinds are the same at either precision.
 */
#include "weights_format.h"

namespace ravok_noise_suppression {

const std::array<TensorSpec, kTensorCount>& tensorTable() {
  // Built on the first call and shared by reference afterwards, so callers may keep pointers into
  // it. A row added here needs a larger kTensorCount to compile, but a removed row would leave an
  // empty entry at the end unless the count is lowered too. The dimensions fit groups, outputs and
  // inputs: enc.emb_gru.linear_in takes 16 * 32 = 512 values to 16 * 16 = 256, the input width of
  // enc.emb_gru.w.
  static const std::array<TensorSpec, kTensorCount> table{{
      {"enc.erb_conv0.taps", 1, {1, 9, 64}},
      {"enc.erb_conv0.bias", 1, {1, 1, 64}},
      {"enc.erb_conv1.dw", 1, {1, 3, 64}},
      {"enc.erb_conv1.pw", 2, {1, 64, 64}},
      {"enc.erb_conv1.bias", 1, {1, 1, 64}},
      {"enc.erb_conv2.dw", 1, {1, 3, 64}},
      {"enc.erb_conv2.pw", 2, {1, 64, 64}},
      {"enc.erb_conv2.bias", 1, {1, 1, 64}},
      {"enc.erb_conv3.dw", 1, {1, 3, 64}},
      {"enc.erb_conv3.pw", 2, {1, 64, 64}},
      {"enc.erb_conv3.bias", 1, {1, 1, 64}},
      {"enc.df_conv0.taps", 1, {1, 9, 64}},
      {"enc.df_conv0.pw", 2, {1, 64, 64}},
      {"enc.df_conv0.bias", 1, {1, 1, 64}},
      {"enc.df_conv1.dw", 1, {1, 3, 64}},
      {"enc.df_conv1.pw", 2, {1, 64, 64}},
      {"enc.df_conv1.bias", 1, {1, 1, 64}},
      {"enc.df_fc_emb", 3, {32, 16, 96}},
      {"enc.emb_gru.linear_in", 3, {16, 16, 32}},
      {"enc.emb_gru.w", 3, {1, 768, 256}},
      {"enc.emb_gru.r", 3, {1, 768, 256}},
      {"enc.emb_gru.b", 1, {1, 2, 768}},
      {"enc.emb_gru.linear_out", 3, {16, 32, 16}},
      {"enc.lsnr_fc.w", 1, {1, 1, 512}},
      {"enc.lsnr_fc.bias", 1, {1, 1, 1}},
      {"erb.emb_gru.linear_in", 3, {16, 16, 32}},
      {"erb.emb_gru.0.w", 3, {1, 768, 256}},
      {"erb.emb_gru.0.r", 3, {1, 768, 256}},
      {"erb.emb_gru.0.b", 1, {1, 2, 768}},
      {"erb.emb_gru.1.w", 3, {1, 768, 256}},
      {"erb.emb_gru.1.r", 3, {1, 768, 256}},
      {"erb.emb_gru.1.b", 1, {1, 2, 768}},
      {"erb.emb_gru.linear_out", 3, {16, 32, 16}},
      {"erb.conv3p.scale", 1, {1, 1, 64}},
      {"erb.conv3p.bias", 1, {1, 1, 64}},
      {"erb.convt3.dw", 1, {1, 3, 64}},
      {"erb.convt3.pw", 2, {1, 64, 64}},
      {"erb.convt3.bias", 1, {1, 1, 64}},
      {"erb.conv2p.scale", 1, {1, 1, 64}},
      {"erb.conv2p.bias", 1, {1, 1, 64}},
      {"erb.convt2.dw", 1, {1, 3, 64}},
      {"erb.convt2.pw", 2, {1, 64, 64}},
      {"erb.convt2.bias", 1, {1, 1, 64}},
      {"erb.conv1p.scale", 1, {1, 1, 64}},
      {"erb.conv1p.bias", 1, {1, 1, 64}},
      {"erb.convt1.dw", 1, {1, 3, 64}},
      {"erb.convt1.pw", 2, {1, 64, 64}},
      {"erb.convt1.bias", 1, {1, 1, 64}},
      {"erb.conv0p.scale", 1, {1, 1, 64}},
      {"erb.conv0p.bias", 1, {1, 1, 64}},
      {"erb.conv0_out.taps", 1, {1, 3, 64}},
      {"erb.conv0_out.bias", 1, {1, 1, 1}},
      {"df.df_gru.linear_in", 3, {8, 32, 64}},
      {"df.df_gru.0.w", 3, {1, 768, 256}},
      {"df.df_gru.0.r", 3, {1, 768, 256}},
      {"df.df_gru.0.b", 1, {1, 2, 768}},
      {"df.df_gru.1.w", 3, {1, 768, 256}},
      {"df.df_gru.1.r", 3, {1, 768, 256}},
      {"df.df_gru.1.b", 1, {1, 2, 768}},
      {"df.df_skip", 3, {16, 16, 32}},
      {"df.df_convp.taps", 1, {1, 10, 160}},
      {"df.df_convp.pw", 1, {1, 10, 10}},
      {"df.df_convp.bias", 1, {1, 1, 10}},
      {"df.df_out", 3, {16, 60, 16}},
  }};
  return table;
}

uint32_t writtenKind(const TensorSpec& tensor, uint32_t elementType) {
  // The table names the half-precision form, and an element type other than 16 selects the
  // single-precision one: 32 turns kTiledHalf into kTiledSingle. The value is not checked here, so
  // callers must pass 16 or 32.
  if (tensor.kind == kTiledHalf) return elementType == 16 ? kTiledHalf : kTiledSingle;
  return tensor.kind;
}

}  // namespace ravok_noise_suppression
