#pragma once
// What every fuzz target shares: a process made ready once (randomness that repeats from run to
// run, so that keys made at start-up match the seeds written by an earlier run; a Qt application
// for the event loop; WebRTC peers kept to loopback, as in the tests), a reader that cuts an input
// into the values a target needs, the check that stops a run at a broken invariant, the record of
// refusal reasons reached, and the seed writer.
//
// Seeds: a target run with RAVOK_FUZZ_SEEDS=<folder> writes its seed inputs (and a dictionary,
// `<folder>.dict`) and exits; `scripts/fuzz` does that before every replay and campaign, so the
// corpus is always made by the code it exercises. With RAVOK_FUZZ_REASONS set, a target prints the
// refusal reasons its inputs reached when it exits.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ravok::fuzz {

// Deterministic randomness, the application object and the loopback rule; then, when the process was asked for seeds,
// `writeSeeds` and the end of the process. First in every LLVMFuzzerInitialize.
void startTarget(void (*writeSeeds)());

// Stops the run (a crash that libFuzzer keeps as an input) when an invariant does not hold.
[[noreturn]] void broken(const char* what, const QString& detail = {});
#define FUZZ_CHECK(condition, ...)                                                  \
  do {                                                                              \
    if (!(condition)) ::ravok::fuzz::broken(#condition __VA_OPT__(, ) __VA_ARGS__); \
  } while (false)

// Notes that an input reached `reason` (a refusal word or an outcome).
void reached(const QString& reason);

// A folder of this process's own for the files a target writes, removed at its end (in memory,
// under /dev/shm, when the machine has it).
QString scratchFolder();

// The seed folder when the process was asked to write seeds.
std::optional<QString> seedFolder();
void writeSeed(const QString& name, const QByteArray& bytes);
// Dictionary entries for libFuzzer, written beside the seed folder.
void writeDictionary(const QList<QByteArray>& entries);
// The keys and word values of the JSON objects in `json`, as dictionary entries.
QList<QByteArray> jsonWords(const QList<QByteArray>& json);

// Cuts an input into values; past its end every read gives zeros or empty bytes.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte();
  quint16 u16();
  quint32 u32();
  bool flag() { return byte() & 1; }
  QByteArray take(std::size_t n);
  // A length-prefixed (16-bit) piece.
  QByteArray piece();
  QByteArray rest();
  std::size_t left() const { return size_ - used_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

// `bytes` with a 16-bit length in front, as Input::piece reads it.
QByteArray piece(const QByteArray& bytes);

}  // namespace ravok::fuzz

// The entry points of a target: `writeSeeds()` writes its seeds, `setUp()` runs once before the
// first input, `testOne(fuzz::Input&)` takes one input (none of them may be a lambda).
#define RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)                                 \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                                \
    ::ravok::fuzz::startTarget(writeSeeds);                                           \
    setUp();                                                                          \
    return 0;                                                                         \
  }                                                                                   \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    ::ravok::fuzz::Input in(data, size);                                              \
    testOne(in);                                                                      \
    return 0;                                                                         \
  }
