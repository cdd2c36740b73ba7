/*
 * Feeds parseIso a table of date-time strings and compares each result, in milliseconds since the
 * UTC epoch, with the expected number, or with nullopt for text that must be refused.
 */
#include <gtest/gtest.h>

#include "core/base/json_read.h"

namespace ravok::json {
namespace {

TEST(ParseIso, ReadsTimesToTheMillisecondWhateverFractionTheyCarry) {
  struct Case {
    const char* raw;
    std::optional<qint64> ms;  // since the epoch, UTC
  };
  const qint64 base = 1709632800000;  // 2024-03-05T10:00:00Z
  // Digits past the third are cut, not rounded: .999999 gives 999 ms, and .05 gives 50. An offset
  // is taken off, so 12:00 at +02:00 is the same instant as 10:00Z.
  const Case cases[] = {
      {"2024-03-05T10:00:00Z", base},
      {"2024-03-05T10:00:00.5Z", base + 500},
      {"2024-03-05T10:00:00.123456789Z", base + 123},
      {" 2024-03-05 10:00:00.999999Z ", base + 999},
      {"2024-03-05T12:00:00.12345+02:00", base + 123},
      {"2024-03-05T10:00:00+00:00", base},
      {"2024-03-05T10:00:00.05Z", base + 50},
      {"2024-03-05T10:00:00.Z", std::nullopt},
      {"2024-02-30T10:00:00Z", std::nullopt},
      {"2024-03-05T25:00:00Z", std::nullopt},
      {"2024-03-05T1O:00:00Z", std::nullopt},
      {"yesterday", std::nullopt},
      {"2024-13-05T10:00:00Z", std::nullopt},
      {"2O24-03-05T10:00:00Z", std::nullopt},
      {"-024-03-05T10:00:00Z", std::nullopt},
      {"\t2024-03-05T10:00:00Z", base},
  };
  for (const Case& c : cases) {
    const std::optional<QDateTime> read = parseIso(QString::fromLatin1(c.raw));
    EXPECT_EQ(read.has_value(), c.ms.has_value()) << c.raw;
    // Dereferencing an empty optional is undefined, and a difference in presence has already been
    // reported above.
    if (read && c.ms) {
      EXPECT_EQ(read->toMSecsSinceEpoch(), *c.ms) << c.raw;
    }
  }
}

}  // namespace
}  // namespace ravok::json
