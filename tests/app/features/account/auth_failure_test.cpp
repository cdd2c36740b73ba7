/*
 * Checks how a caught exception becomes a failure that can be read by code, number or field, and
 * how the countdown formats, ticks and restarts. The failures come from the fake service's helpers
 * or are filled in by hand. The countdown runs on a fake clock, so its seconds pass when a test
 * advances it, and pendingTimers() tells whether a tick is still scheduled.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <stdexcept>

#include "features/account/auth_countdown.h"
#include "features/account/auth_failure.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"

#include "account_fakes.h"

namespace ravok::account {
namespace {

using account::test::refusal;
using account::test::unreachable;

TEST(AuthFailureTest, KeepsTheServiceEnvelopeAndFallsBackWithoutOne) {
  const AuthFailure coded = AuthFailure::from(refusal("LOGIN_BLOCKED", {{"retry_after_seconds", 90}}));
  EXPECT_EQ(coded.code, QStringLiteral("LOGIN_BLOCKED"));
  EXPECT_EQ(coded.details.value("retry_after_seconds").toInt(), 90);

  ravok::test::LogCapture log;
  const AuthFailure lost = AuthFailure::from(unreachable());
  EXPECT_FALSE(lost.code);
  // The exception's own text was "connection refused"; without a code it is replaced by this
  // general line.
  EXPECT_EQ(lost.message, "Couldn't reach Ravok.");
  EXPECT_TRUE(lost.details.isEmpty());

  // A reply whose code is empty carried no usable envelope.
  EXPECT_FALSE(AuthFailure::from(refusal("")).code);
  // A device error keeps its own text.
  const AuthFailure own = AuthFailure::from(std::make_exception_ptr(std::runtime_error("keys unavailable")));
  EXPECT_FALSE(own.code);
  EXPECT_EQ(own.message, "keys unavailable");
}

TEST(AuthFailureTest, DetailIntReadsNumbersOnly) {
  const AuthFailure f{QStringLiteral("X"),
                      {},
                      QJsonObject{{"int", 90},
                                  {"real", 90.9},
                                  {"negative", -2.7},
                                  {"text", "90"},
                                  {"list", QJsonArray{1}},
                                  {"null", QJsonValue::Null},
                                  {"bool", true},
                                  {"object", QJsonObject{{"a", 1}}}}};
  // Fractions are cut toward zero, so 90.9 gives 90 and -2.7 gives -2, not -3. The text "90" isn't
  // parsed and true doesn't count as 1.
  const struct {
    const char* key;
    std::optional<qint64> want;
  } cases[] = {{"int", 90},
               {"real", 90},
               {"negative", -2},
               {"text", std::nullopt},
               {"list", std::nullopt},
               {"null", std::nullopt},
               {"bool", std::nullopt},
               {"object", std::nullopt},
               {"missing", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(f.detailInt(c.key), c.want) << c.key;
}

TEST(AuthFailureTest, FieldMessagesComeOnlyFromAnObjectOfStrings) {
  const AuthFailure f{QStringLiteral("VALIDATION_FAILED"),
                      {},
                      QJsonObject{{"fields", QJsonObject{{"username", "too short"}, {"email", 3}}}}};
  EXPECT_EQ(f.fieldMessage("username"), QStringLiteral("too short"));
  // The value 3 is not a string, so it gives no message, just like a field that isn't there.
  EXPECT_FALSE(f.fieldMessage("email"));
  EXPECT_FALSE(f.fieldMessage("password"));
  // Here "fields" itself is a string, which must read as having no field messages.
  const AuthFailure notAMap{QStringLiteral("X"), {}, QJsonObject{{"fields", "nope"}}};
  EXPECT_FALSE(notAMap.fieldMessage("username"));
}

// Hours appear from 3600 seconds on, and then the minutes get two digits: 3725 is 3600 + 2 * 60 +
// 5, so "1:02:05". A negative wait shows as zero.
TEST(AuthCountdownTest, FormatsWaits) {
  const struct {
    qint64 seconds;
    const char* text;
  } cases[] = {{0, "0:00"},    {45, "0:45"},      {59, "0:59"},      {90, "1:30"},
               {600, "10:00"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {-5, "0:00"}};
  for (const auto& c : cases) EXPECT_EQ(AuthCountdown::format(c.seconds), c.text) << c.seconds;
}

TEST(AuthCountdownTest, CountsDownOncePerSecondAndStopsAtZero) {
  ravok::test::FakeClock clock;
  AuthCountdown countdown(clock);
  QList<qint64> seen;
  QObject::connect(&countdown, &AuthCountdown::remainingChanged, [&] { seen << countdown.remaining(); });
  countdown.start(3);
  EXPECT_EQ(countdown.remaining(), 3);
  for (int i = 0; i < 5; ++i) clock.advance(Millis(1000));
  // The start itself reports 3 and three ticks bring it to 0. The last two of the five advances
  // add nothing because the timer is gone.
  EXPECT_EQ(seen, (QList<qint64>{3, 2, 1, 0}));
  EXPECT_FALSE(countdown.running());
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(AuthCountdownTest, ZeroOrLessStartsNoTimer) {
  ravok::test::FakeClock clock;
  AuthCountdown countdown(clock);
  for (qint64 start : {0, -4}) {
    countdown.start(start, QString::number(start));
    // The value is kept as given, so -4 stays -4 here although format() would show it as "0:00".
    EXPECT_EQ(countdown.remaining(), start);
    EXPECT_FALSE(countdown.running());
    EXPECT_EQ(clock.pendingTimers(), 0);
  }
}

TEST(AuthCountdownTest, SameValueKeepsCountingNewValueOrKeyRestarts) {
  ravok::test::FakeClock clock;
  AuthCountdown countdown(clock);
  countdown.start(10, "resend-0");
  clock.advance(Millis(3000));
  countdown.start(10, "resend-0");  // a rebuild
  // The same value and key leave the count alone: 10 less the 3 seconds gone is 7.
  EXPECT_EQ(countdown.remaining(), 7);
  countdown.start(10, "resend-1");  // a new code with the same wait
  EXPECT_EQ(countdown.remaining(), 10);
  clock.advance(Millis(2000));
  countdown.start(20, "resend-1");
  // The key is unchanged here, so the new value alone is enough to restart.
  EXPECT_EQ(countdown.remaining(), 20);
  clock.advance(Millis(1000));
  EXPECT_EQ(countdown.remaining(), 19);
  // Three starts took effect, yet one timer is left, so a restart replaces the old timer and
  // doesn't add one.
  EXPECT_EQ(clock.pendingTimers(), 1);
}

}  // namespace
}  // namespace ravok::account
