// Constructs that only the second class of the module has: assembled in
// either class, reported (warning 502 and an error) only for the first.
#include "support/test_run.h"

#include <gtest/gtest.h>

namespace zelkor {
namespace {

struct ClassCase {
  const char *size;      // ROM size for %TYPE
  const char *statement; // at location 0 unless the statement moves it
  unsigned location;
  std::uint32_t word;
  const char *error;       // the message reported for the first class
  bool bothPasses = false; // directives are read, and report, in both passes
};

TEST(XrqClasses, SecondClassConstructsAreReportedOnlyForTheFirst) {
  const ClassCase cases[] = {
      // RAM_ADDR 64: bit 8 set, the rest of 10-2 clear; P 0, direction 0, format 1.
      {"512", "RAM P <- #0.", 0, 0x1FFFF103, "No #0 ram operation in XRQ1"},
      // Format 4 with bit 7 cleared.
      {"512", "CHAN MATCH_EQUAL.", 0, 0xFFFFFF7F, "No chan equal/greater subcommand in XRQ1"},
      // Format 2 (7FFFFFFF), SET_FLAG2 = 4 in bits 5-3 clears bits 4 and 3.
      {"512", "CHAN SET FLAG2.", 0, 0x7FFFFFE7, "No flag2 operations in XRQ1"},
      // Format 3: 10, COND 13, FLUSH 1 -> B6; target L at 0; TBS with PIN_COND
      // (bit 12) cleared -> E; POLARITY 1 -> FFF.
      {"512", "L: IF PIN = 1 THEN GOTO L.", 0, 0xB600EFFF, "Can't branch on pin in XRQ1"},
      // Format 3: 10, COND 4 (C), FLUSH 1 -> 92; NEG_TDL 1 in bits 14-13 -> B.
      {"512", "L: CHAN NEG_TDL; IF C = 1 THEN GOTO L.", 0, 0x9200BFFF,
       "No format 3 mrl/tdl in XRQ1"},
      // The long form puts the NOP at bank 1, address 0: location 512.
      {"1024", "%ORG 1, 0. NOP.", 512, 0xFFFFFFFF, "No banks in XRQ1", true},
  };
  for (const ClassCase &c : cases) {
    SCOPED_TRACE(c.statement);
    const std::string body = std::string(c.statement) + "\n";
    test::TestRun first;
    EXPECT_EQ(first.assembleSource(std::string("%TYPE XRQ1, ") + c.size + ".\n" + body), 5);
    std::vector<std::string> reports{"WARNING in PROG.ASC, line 2, Not XRQ1 Compatible code",
                                     std::string("ERROR in PROG.ASC, line 2, ") + c.error};
    if (c.bothPasses) {
      const std::vector<std::string> once = reports;
      reports.insert(reports.end(), once.begin(), once.end());
    }
    EXPECT_EQ(test::lineDiagnostics(first.console), reports);
    EXPECT_EQ(test::listedWords(first.read("PROG.LST"))[c.location], c.word);

    test::TestRun second;
    EXPECT_EQ(second.assembleSource(std::string("%TYPE XRQ2, ") + c.size + ".\n" + body), 0)
        << second.console;
    EXPECT_TRUE(test::lineDiagnostics(second.console).empty());
    EXPECT_EQ(test::wordsOf(second.read("PROG.S19"))[4 * c.location], c.word);
  }
}

} // namespace
} // namespace zelkor
