#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace zelkor {
namespace {

// The page header's time from SOURCE_DATE_EPOCH: every field as the C
// library's own conversion gives it, over leap days, century years, the
// first and last second of a day, times before 1970 and the years where the
// C library's calendar runs out.
TEST(CalendarTime, UtcAgreesWithTheCLibrary) {
  const std::int64_t day = 86400;
  // The last second of year INT_MAX + 1900, and the first of year INT_MIN + 1900.
  const std::int64_t lastSecond = INT64_C(67768036191676799);
  const std::int64_t firstSecond = -INT64_C(67768040609740800);
  const std::int64_t cases[] = {
      0,
      day - 1,
      951782400,       // 29 Feb 2000
      951782400 + day, // 1 Mar 2000
      4107542400,      // 1 Mar 2100, no leap day before it
      4107542400 - 1,  // 28 Feb 2100, last second
      1700000000,
      253402300799, // 31 Dec 9999 23:59:59
      -1,
      -day,
      -2208988800,      // 1 Jan 1900
      -62135596800,     // 1 Jan of year 1
      -62135596800 - 1, // 31 Dec of year 0
      lastSecond - 2 * 146097 * day,
      lastSecond,
      lastSecond + 1,
      INT64_MAX,
      firstSecond,
      firstSecond - 1,
      INT64_MIN,
  };
  for (const std::int64_t seconds : cases) {
    SCOPED_TRACE(seconds);
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    CalendarTime expected;
    if (::gmtime_r(&t, &tm) != nullptr) {
      expected.year = static_cast<int>(static_cast<std::int64_t>(tm.tm_year) + 1900);
      expected.month = tm.tm_mon + 1;
      expected.day = tm.tm_mday;
      expected.weekday = tm.tm_wday;
      expected.hour = tm.tm_hour;
      expected.minute = tm.tm_min;
      expected.second = tm.tm_sec;
    }
    const CalendarTime got = calendarTimeUtc(seconds);
    EXPECT_EQ(got.year, expected.year);
    EXPECT_EQ(got.month, expected.month);
    EXPECT_EQ(got.day, expected.day);
    EXPECT_EQ(got.weekday, expected.weekday);
    EXPECT_EQ(got.hour, expected.hour);
    EXPECT_EQ(got.minute, expected.minute);
    EXPECT_EQ(got.second, expected.second);
  }
}

// Dates worked out by hand: the fields in the order year, month, day,
// weekday (0 for Sunday), hour, minute, second.
TEST(CalendarTime, UtcGivesTheCalendarDate) {
  struct Case {
    std::int64_t seconds;
    int fields[7];
  };
  const Case cases[] = {
      {0, {1970, 1, 1, 4, 0, 0, 0}},          {-1, {1969, 12, 31, 3, 23, 59, 59}},
      {951782400, {2000, 2, 29, 2, 0, 0, 0}}, {4107542399, {2100, 2, 28, 0, 23, 59, 59}},
      {-62135596800, {1, 1, 1, 1, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.seconds);
    const CalendarTime t = calendarTimeUtc(c.seconds);
    const int got[7] = {t.year, t.month, t.day, t.weekday, t.hour, t.minute, t.second};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], c.fields[i]) << "field " << i;
  }
}

// The system clock is steady where SOURCE_DATE_EPOCH gives it its time, and
// then gives that time; not where the variable is unset or no number. A copy
// of the hook keeps its steadiness; a function given in its place drops it.
TEST(SystemClock, SteadyOnlyWhereTheEnvironmentFixesTheTime) {
  const char *saved = std::getenv("SOURCE_DATE_EPOCH");
  const std::optional<std::string> previous =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  struct Case {
    const char *value; // nullptr: unset
    bool steady;
  };
  const Case cases[] = {{"951894489", true}, {"0", true},    {nullptr, false},
                        {"", false},         {"12x", false}, {"-5", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value)
      ::setenv("SOURCE_DATE_EPOCH", c.value, 1);
    else
      ::unsetenv("SOURCE_DATE_EPOCH");
    ClockHook clock = systemClock();
    EXPECT_EQ(clock.steady(), c.steady);
    if (c.steady) {
      EXPECT_EQ(clock(), calendarTimeUtc(std::stoll(c.value)));
    }
    const ClockHook copy = clock;
    EXPECT_EQ(copy.steady(), c.steady);
    clock = [] { return CalendarTime{}; };
    EXPECT_FALSE(clock.steady());
  }
  if (previous)
    ::setenv("SOURCE_DATE_EPOCH", previous->c_str(), 1);
  else
    ::unsetenv("SOURCE_DATE_EPOCH");
}

} // namespace
} // namespace zelkor
