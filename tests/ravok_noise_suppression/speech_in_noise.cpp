/*
 * Makes the clean and the noisy signal by running espeak-ng and sox on files in a temporary
 * directory, then loads both as float samples. Each step reads what an earlier one wrote, so the
 * chain stops at the first failure.
 */
#include "speech_in_noise.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cstring>

#include "support/temp_dir.h"

namespace ravok_noise_suppression::test {
namespace {

bool run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000)) return false;
  // The exit code means something only after a normal exit, so a crash is tested first.
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return false;
  }
  return true;
}

// Mono 32-bit float samples written by sox, on the 16-bit scale.
std::vector<float> readRaw(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = f.readAll();
  std::vector<float> samples(std::size_t(bytes.size()) / 4);
  std::memcpy(samples.data(), bytes.constData(), samples.size() * 4);
  // sox writes full scale as 1.0, so 0.5 becomes 16384.
  for (float& s : samples) s *= 32768.f;
  return samples;
}

}  // namespace

SpeechInNoise MakeSpeechInNoise() {
  const QString espeak = QStandardPaths::findExecutable("espeak-ng");
  const QString sox = QStandardPaths::findExecutable("sox");
  if (espeak.isEmpty() || sox.isEmpty()) {
    ADD_FAILURE() << "espeak-ng or sox is missing: run scripts/setup";
    return {};
  }
  ravok::test::TempDir dir;
  auto at = [&](const char* name) { return dir.path() + "/" + name; };
  // The -R option makes sox repeat the same noise on each run. The explicit -v 1 on both inputs
  // stops the mixer from halving them, so speech has the same level in the clean and the mixed
  // file.
  const bool made =
      run(espeak, {"-v", "en", "-s", "150", "-w", at("speech.wav"),
                   "The quick brown fox jumps over the lazy dog. A clear voice carries through the noise."}) &&
      run(sox,
          {at("speech.wav"), "-r", "48000", "-c", "1", "-b", "16", at("clean.wav"), "norm", "-6", "pad", "2", "2"}) &&
      run(sox, {"-R", at("clean.wav"), at("noise.wav"), "synth", "pinknoise", "vol", "0.05"}) &&
      run(sox, {"-m", "-v", "1", at("clean.wav"), "-v", "1", at("noise.wav"), at("mixed.wav")}) &&
      run(sox, {at("clean.wav"), "-t", "f32", at("clean.raw")}) &&
      run(sox, {at("mixed.wav"), "-t", "f32", at("mixed.raw")});
  if (!made) return {};
  return {readRaw(at("clean.raw")), readRaw(at("mixed.raw"))};
}

}  // namespace ravok_noise_suppression::test
