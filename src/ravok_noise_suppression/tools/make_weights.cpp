// Writes a weights file for the high model: make_weights --fill zero|random|neutral
// [--precision 16|32] [--seed N] --out FILE
#include <cstdio>
#include <cstring>
#include <string>

#include "weights_writer.h"

using namespace ravok_noise_suppression;

// Returns 2 for an option, fill or precision it rejects and for a missing output path, 1 when the
// file cannot be written, and 0 once it is in place.
int main(int argc, char** argv) {
  WeightsFill fill = WeightsFill::Neutral;
  uint32_t precision = 16, seed = 1;
  std::string out;
  // Options are read as pairs of key and value, and a repeated option replaces the earlier one.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--fill") {
      if (value == "zero")
        fill = WeightsFill::Zero;
      else if (value == "random")
        fill = WeightsFill::Random;
      else if (value == "neutral")
        fill = WeightsFill::Neutral;
      else
        return std::fprintf(stderr, "unknown fill %s\n", value.c_str()), 2;
    } else if (key == "--precision") {
      precision = uint32_t(std::stoul(value));
      if (precision != 16 && precision != 32) return std::fprintf(stderr, "precision is 16 or 32\n"), 2;
    } else if (key == "--seed") {
      seed = uint32_t(std::stoul(value));
    } else if (key == "--out") {
      out = value;
    } else {
      return std::fprintf(stderr, "unknown option %s\n", key.c_str()), 2;
    }
  }
  if (out.empty())
    return std::fprintf(stderr, "usage: %s --fill zero|random|neutral [--precision 16|32] [--seed N] --out FILE\n",
                        argv[0]),
           2;
  const std::vector<uint8_t> file = MakeWeightsFile(fill, precision, seed);
  // The data goes to a neighbouring name and is renamed at the end, so a failed write does not
  // leave a truncated file under the requested name.
  const std::string tmp = out + ".part";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return std::perror(tmp.c_str()), 1;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // The order matters: fclose runs even after a short write, and it can report buffered data that
  // failed to reach the disk. The rename is reached only when both succeeded.
  if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::perror(out.c_str());
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
