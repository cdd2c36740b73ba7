// Writes the call sounds the app ships: "ring.wav", "ringback.wav" and "call_connected.wav",
// "call_ended.wav", "call_busy.wav" and the shortcut tones "shortcut_on.wav" and "shortcut_off.wav"
// in the folder given, 48 kHz mono 16-bit PCM. Each sound has a pitch of its own, so that a
// listener (or a test) tells them apart by frequency alone.
//
// make_call_tones OUT_FOLDER

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;

struct Sound {
  const char* file;
  double hertz;
  double toneSeconds;     // the tone, faded in and out over 10 ms
  double silenceSeconds;  // then silence (a loop's pause)
  double level;           // of full scale
};

void put16(std::ofstream& out, std::uint16_t v) {
  const char bytes[2] = {char(v & 0xFF), char(v >> 8)};
  out.write(bytes, 2);
}
void put32(std::ofstream& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.put(char((v >> (8 * i)) & 0xFF));
}

bool write(const std::string& path, const Sound& sound) {
  const int toneFrames = int(sound.toneSeconds * kRate);
  const int frames = toneFrames + int(sound.silenceSeconds * kRate);
  const int fade = kRate / 100;
  std::vector<std::int16_t> samples(std::size_t(frames), 0);
  for (int i = 0; i < toneFrames; ++i) {
    double envelope = 1.0;
    if (i < fade) envelope = double(i) / fade;
    if (toneFrames - i < fade) envelope = double(toneFrames - i) / fade;
    samples[std::size_t(i)] =
        std::int16_t(std::lround(32767.0 * sound.level * envelope * std::sin(2 * kPi * sound.hertz * i / kRate)));
  }
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  const std::uint32_t dataBytes = std::uint32_t(samples.size() * 2);
  out.write("RIFF", 4);
  put32(out, 36 + dataBytes);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, kRate);
  put32(out, kRate * 2);
  put16(out, 2);
  put16(out, 16);
  out.write("data", 4);
  put32(out, dataBytes);
  for (const std::int16_t s : samples) put16(out, std::uint16_t(s));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_call_tones OUT_FOLDER\n");
    return 2;
  }
  const Sound sounds[] = {
      {"ring.wav", 440.0, 1.2, 0.8, 0.5},
      {"ringback.wav", 523.0, 1.0, 2.0, 0.5},
      {"call_connected.wav", 880.0, 0.3, 0.0, 0.5},
      {"call_ended.wav", 349.0, 0.4, 0.0, 0.5},
      {"call_busy.wav", 311.0, 0.5, 0.0, 0.5},
      // The voice shortcuts' confirmations: a short high blip when the microphone or sound comes
      // back, a lower one when it goes.
      {"shortcut_on.wav", 988.0, 0.12, 0.0, 0.4},
      {"shortcut_off.wav", 622.0, 0.12, 0.0, 0.4},
  };
  for (const Sound& s : sounds) {
    const std::string path = std::string(argv[1]) + "/" + s.file;
    if (!write(path, s)) {
      std::fprintf(stderr, "make_call_tones: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
