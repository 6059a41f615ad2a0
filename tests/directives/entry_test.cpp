// The %ENTRY directive, the %INCLUDE option list, and the entry table they
// build: its words in the object file, its listing lines and its map.
//
// Unless a case says otherwise the target is the default one-bank XRQ1 ROM of
// 512 words, whose entry table starts at word 384 (180 hexadecimal): function
// f owns words 384 + 8f .. 384 + 8f + 7, and word k of a function carries
// entry point 2k in its high half and 2k + 1 in its low half. In the object
// file the word at address a of bank b stands at byte address 4 * (b * 512 + a).
#include "driver/context.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zelkor {
namespace {

using Words = std::map<std::uint32_t, std::uint32_t>;

const std::string BANNER_LINES = "ZELKOR Micro Assembler - Revision 3.33 (Beta)\n"
                                 "                            NOT FOR PRODUCTION\n";

constexpr std::uint32_t byteAddress(unsigned bank, unsigned address) {
  return 4 * (bank * 512 + address);
}

// Everything the run printed after the banner.
std::string consoleAfterBanner(const test::TestRun &run) {
  if (run.console.rfind(BANNER_LINES, 0) != 0) return "no banner: " + run.console;
  return run.console.substr(BANNER_LINES.size());
}

std::string listingLines(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\r\n";
  return text;
}

// The 16-bit entry word of entry point s of function f in bank b, or
// nothing when the function's words are not in the object file.
std::optional<std::uint16_t> entryHalf(const Words &words, unsigned bank, unsigned function,
                                       unsigned s, unsigned base = 384) {
  const auto it = words.find(byteAddress(bank, base + 8 * function + s / 2));
  if (it == words.end()) return std::nullopt;
  return static_cast<std::uint16_t>(s % 2 == 0 ? it->second >> 16 : it->second & 0xFFFF);
}

std::string mapLine(const std::string &listing, const std::string &address) {
  for (const std::string &line : test::linesOf(listing))
    if (line.rfind("$ " + address + " ", 0) == 0 && line.size() == 30) return line;
  return "";
}

// --- Worked examples -------------------------------------------------------

TEST(EntryDirective, StoresOneEntryPointOfFunctionThree) {
  // INIT is at address 2. HSR1 = 1, HSR0 = 0 is entry point 2, which shares
  // word 384 + 3 * 8 + 1 = 409 with entry point 3. On the XRQ1 class bits
  // 15..9 stay one: FE00 + 2.
  test::TestRun run;
  EXPECT_EQ(
      run.assembleSource("NOP.\nNOP.\nINIT: NOP.\n"
                         "%ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 = 1, HSR0 = 0.\n"),
      0);
  EXPECT_EQ(consoleAfterBanner(run), "WARNING in PROG.ASC, Undefined entry points found\n"
                                     "NO ERRORS\n");
  const Words words = test::wordsOf(run.read("PROG.S19"));
  Words expected;
  for (unsigned a = 0; a < 3; ++a) expected[byteAddress(0, a)] = 0xFFFFFFFF;
  // All eight words of the function, the undefined halves 0.
  for (unsigned a = 408; a < 416; ++a) expected[byteAddress(0, a)] = 0;
  expected[byteAddress(0, 409)] = 0xFE020000;
  EXPECT_EQ(words, expected);
}

TEST(EntryDirective, EntryWordOfEachOption) {
  // The word starts at FFFF and each option replaces its bits:
  // (word AND keep-mask) OR value. INIT is at address 2; every case stores
  // entry point 2 of function 0, the high half of word 385.
  struct Case {
    const char *name;
    std::string before; // lines ahead of INIT
    std::string options;
    std::uint16_t want;
  };
  const std::string xrq2 = "%TYPE XRQ2, 512.\n";
  const Case cases[] = {
      // FFFF, start: bits 8..0 := 2
      {"start address only", "", "", 0xFE02},
      // P: F7FF; PRM2: 17FF | 4000 = 57FF; XRQ1 clears 10..9: 51FF;
      // DISABLE_MATCH: 41FF; start: 4002
      {"P, PRM2, match off", "", "; RAM P <- PRM2; DISABLE_MATCH", 0x4002},
      {"options in another order", "", "; DISABLE_MATCH; RAM P <- PRM2", 0x4002},
      // DIOB: FFFF; PRM7: FFFF; clear 10..9: F9FF; start: F802
      {"DIOB, PRM7", "", "; RAM DIOB <- PRM7", 0xF802},
      // P: F7FF; NONE is PRM7: F7FF; clear 10..9: F1FF; start: F002
      {"P, NONE", "", "; RAM P <- NONE", 0xF002},
      // P: F7FF; PRM0: 17FF; clear 10..9: 11FF; start: 1002
      {"P, PRM0", "", "; RAM P <- PRM0", 0x1002},
      // DIOB: FFFF; PRM5: 1FFF | A000 = BFFF; clear 10..9: B9FF; start: B802
      {"DIOB, PRM5, match on", "", "; RAM DIOB <- PRM5; ENABLE_MATCH", 0xB802},
      {"match on", "", "; ENABLE_MATCH", 0xFE02},
      // EFFF, start: EE02
      {"match off", "", "; DISABLE_MATCH", 0xEE02},
      // XRQ2: bits 10..0 hold the start: F800 | 2
      {"XRQ2 start address only", xrq2, "", 0xF802},
      // P: F7FF; PRM1: 37FF, bits 10..9 untouched; start: 3002
      {"XRQ2 P, PRM1", xrq2, "; RAM P <- PRM1", 0x3002},
      // DIOB: FFFF; PRM6: DFFF; DISABLE_MATCH: CFFF; start: C802
      {"XRQ2 DIOB, PRM6, match off", xrq2, "; RAM DIOB <- PRM6; DISABLE_MATCH", 0xC802},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    test::TestRun run;
    const std::string source = c.before + "NOP.\nNOP.\nINIT: NOP.\n" +
                               "%ENTRY START_ADDRESS INIT; FUNCTION = 0; COND HSR1 = 1, HSR0 = 0" +
                               c.options + ".\n";
    ASSERT_EQ(run.assembleSource(source), 0) << run.console;
    EXPECT_EQ(entryHalf(test::wordsOf(run.read("PROG.S19")), 0, 0, 2), c.want);
  }
}

TEST(EntryDirective, StartAddressFromTheLocationCounterAndOtherBanks) {
  struct Case {
    const char *name;
    std::string source; // ahead of the directive, which names its start as START
    std::string start;
    std::uint16_t want;
  };
  const Case cases[] = {
      // Three words placed: the location is 3. FE00 | 3.
      {"star", "NOP.\nNOP.\nNOP.\n", "*", 0xFE03},
      // A label at address 5 of bank 2: global address 405 (hex). F800 | 405.
      {"label in bank 2", "%TYPE XRQ2, 2048.\n%ORG 2, 5.\nL: NOP.\n%ORG 0.\n", "L", 0xFC05},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    test::TestRun run;
    const std::string source =
        c.source + "%ENTRY START_ADDRESS " + c.start + "; FUNCTION = 0; COND HSR1 = 1, HSR0 = 0.\n";
    ASSERT_EQ(run.assembleSource(source), 0) << run.console;
    EXPECT_EQ(entryHalf(test::wordsOf(run.read("PROG.S19")), 0, 0, 2), c.want);
  }
}

TEST(EntryDirective, StartAddressStaysInItsField) {
  // On the XRQ1 class only bits 8..0 hold the start. A label at address 5 of
  // bank 1 (global 205 hex; the bank costs error 148 on this class) gives 005
  // there; P, PRM0 have cleared bits 11 and 10..9: 11FF -> 1000 | 005. Had
  // the global address been ORed in, bit 9 would be set: 1205.
  test::TestRun run;
  EXPECT_EQ(run.assembleSource("%TYPE XRQ1, 1024.\n%ORG 1, 5.\nL: NOP.\n%ORG 0.\n"
                               "%ENTRY START_ADDRESS L; FUNCTION = 0; RAM P <- PRM0; "
                               "COND HSR1 = 1, HSR0 = 0.\n"),
            5);
  EXPECT_NE(run.read("PROG.LST").find("\r\n+ 181/10050000 10XXXX              UNDEFINED\r\n"),
            std::string::npos);
}

// --- Condition patterns ----------------------------------------------------

TEST(EntryDirective, ConditionPatternsSelectEntryPoints) {
  // The map line of function 0 shows which entry points are stored: one mark
  // per entry point, a blank after each pair.
  struct Case {
    const char *cond;
    std::set<unsigned> selected;
    bool fails;      // error 84
    const char *map; // the map line of function 0; "" when nothing is stored
  };
  const Case cases[] = {
      // 10XXXX is entry point 2 itself.
      {"HSR1 = 1, HSR0 = 0", {2}, false, "$ 180 .. E. .. .. .. .. .. .. "},
      // 1XXXXX splits on HSR0 (row 2 names it): 10XXXX, 11XXXX.
      {"HSR1 = 1", {2, 3}, false, "$ 180 .. EE .. .. .. .. .. .. "},
      // 01XXXX splits on PIN (row 0): 01XX0X, 01XX1X.
      {"HSR1 = 0, HSR0 = 1", {0, 1}, false, "$ 180 EE .. .. .. .. .. .. .. "},
      // 0001XX: rows 8..11 split on PIN, then on FLAG0.
      {"HSR1 = 0, HSR0 = 0, M/TSR = 0, LSR = 1",
       {8, 9, 10, 11},
       false,
       "$ 180 .. .. .. .. EE EE .. .. "},
      // 001XXX: row 4 splits on LSR, PIN and FLAG0: 4..7 and 12..15.
      {"HSR1 = 0, HSR0 = 0, M/TSR = 1",
       {4, 5, 6, 7, 12, 13, 14, 15},
       false,
       "$ 180 .. .. EE EE .. .. EE EE "},
      // X1XXXX: row 0 splits on HSR1: 01XXXX gives 0 and 1, 11XXXX is 3.
      {"HSR0 = 1", {0, 1, 3}, false, "$ 180 EE .E .. .. .. .. .. .. "},
      // 001001 is entry point 5.
      {"HSR1=0,HSR0=0,M/TSR=1,LSR=0,PIN=0,FLAG0=1", {5}, false, "$ 180 .. .. .E .. .. .. .. .. "},
      // PIN by its keyword and an explicit X: 11XXXX is entry point 3.
      {"PIN = X, HSR1 = 1, HSR0 = 1", {3}, false, "$ 180 .. .E .. .. .. .. .. .. "},
      // 01XXX1: rows 0 and 1 leave FLAG0 open and every other row needs
      // HSR0 = 0, so no row is compatible.
      {"HSR1 = 0, HSR0 = 1, FLAG0 = 1", {}, true, ""},
      // 000000 has no X and is no entry point.
      {"HSR1=0,HSR0=0,M/TSR=0,LSR=0,PIN=0,FLAG0=0", {}, true, ""},
      // 00XXXX: 000XXX, 001XXX, 0000XX, 0001XX, 0010XX, 0011XX; 0000XX fits
      // no row and the expansion stops before anything is selected.
      {"HSR1 = 0, HSR0 = 0", {}, true, ""},
      // XX1XXX: row 4 splits on HSR1; 0X1XXX, then 1X1XXX fits no row.
      {"M/TSR = 1", {}, true, ""},
      // XXXXXX selects 2, 3, 0, 1 and then fails on 0000XX.
      {"HSR1 = X", {0, 1, 2, 3}, true, "$ 180 EE EE .. .. .. .. .. .. "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cond);
    test::TestRun run;
    const std::string source = std::string("INIT: NOP.\n%ENTRY START_ADDRESS INIT; FUNCTION = 0; "
                                           "COND ") +
                               c.cond + ".\n";
    const int code = run.assembleSource(source);
    const std::string listing = run.read("PROG.LST");
    EXPECT_EQ(mapLine(listing, "180"), c.map);
    std::string console;
    if (c.fails) console += "ERROR in PROG.ASC, line 2, Error in Entry Condition expansion\n";
    console += c.selected.empty() ? "WARNING in PROG.ASC, No entry points found\n"
                                  : "WARNING in PROG.ASC, Undefined entry points found\n";
    console += c.fails ? "" : "NO ERRORS\n";
    EXPECT_EQ(consoleAfterBanner(run), console);
    if (c.fails) {
      EXPECT_EQ(code, 5);
      continue;
    }
    ASSERT_EQ(code, 0);
    const Words words = test::wordsOf(run.read("PROG.S19"));
    for (unsigned s = 0; s < 16; ++s)
      EXPECT_EQ(entryHalf(words, 0, 0, s), c.selected.count(s) != 0 ? 0xFE00 : 0) << s;
  }
}

TEST(EntryDirective, CondWithoutConditionsSelectsTheFirstFourAndFails) {
  test::TestRun run;
  EXPECT_EQ(run.assembleSource("INIT: NOP.\n%ENTRY START_ADDRESS INIT; FUNCTION = 0; COND.\n"), 5);
  EXPECT_EQ(mapLine(run.read("PROG.LST"), "180"), "$ 180 EE EE .. .. .. .. .. .. ");
  // The name of each entry is the pattern as given.
  const std::string listing = run.read("PROG.LST");
  EXPECT_NE(listing.find("\r\n+ 180/FE00FE00 XXXXXX              XXXXXX\r\n"), std::string::npos);
}

// --- Storing entries -------------------------------------------------------

TEST(EntryDirective, SecondIdenticalDirectiveFindsItsEntriesUsed) {
  // Entry points 2 and 3 are both taken; error 90 is printed once per line.
  const std::string directive = "%ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 = 1.\n";
  test::TestRun run;
  EXPECT_EQ(run.assembleSource("INIT: NOP.\n" + directive + directive), 5);
  EXPECT_EQ(consoleAfterBanner(run), "ERROR in PROG.ASC, line 3, Entry already used\n"
                                     "WARNING in PROG.ASC, Undefined entry points found\n");
  EXPECT_EQ(mapLine(run.read("PROG.LST"), "198"), "$ 198 .. EE .. .. .. .. .. .. ");
}

TEST(EntryDirective, EntryOnAWordThatCodeOccupies) {
  // Function 3, entry points 2 and 3 live in word 409.
  const std::string directive =
      "%ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 = 1, HSR0 = 0.\n";
  {
    SCOPED_TRACE("code first: the entry is refused");
    test::TestRun run;
    EXPECT_EQ(run.assembleSource("%ORG 409.\nNOP.\n%ORG 0.\nINIT: NOP.\n" + directive), 5);
    EXPECT_EQ(consoleAfterBanner(run),
              "ERROR in PROG.ASC, line 5, Entry Address already occupied by code\n"
              "WARNING in PROG.ASC, No entry points found\n");
  }
  {
    SCOPED_TRACE("entry first: the code reports it, the table leaves the word to the code");
    test::TestRun run;
    EXPECT_EQ(run.assembleSource("INIT: NOP.\n" + directive + "%ORG 409.\nNOP.\n"), 5);
    // Entry point 2 stands under code, 3 is not counted as undefined there,
    // but 14 others are.
    EXPECT_EQ(consoleAfterBanner(run), "ERROR in PROG.ASC, line 4, Entry Address in use\n"
                                       "ERROR in PROG.ASC, Entry Address already occupied by code\n"
                                       "WARNING in PROG.ASC, Undefined entry points found\n");
    // Word 409 is missing from the table; the error and the warning stand
    // under the function's lines, without a source line.
    const std::string filler = "/00000000 UNDEFINED           UNDEFINED";
    std::vector<std::string> section = {"$ ENTRY TABLE", "$ ===========", "+ 198" + filler};
    for (const char *a : {"19A", "19B", "19C", "19D", "19E", "19F"})
      section.push_back(std::string("+ ") + a + filler);
    section.push_back("$                  ERROR ^Entry Address already occupied by code");
    section.push_back("$                WARNING ^Undefined entry points found");
    section.push_back("$");
    section.push_back("$ ROM MAP");
    EXPECT_NE(run.read("PROG.LST").find("\r\n" + listingLines(section)), std::string::npos);
  }
}

const std::string ALL_SIXTEEN = "%ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 = 1.\n"
                                "%ENTRY START_ADDRESS INIT; COND HSR1 = 0, HSR0 = 1.\n"
                                "%ENTRY START_ADDRESS INIT; COND HSR1 = 0, HSR0 = 0, M/TSR = 1.\n"
                                "%ENTRY START_ADDRESS INIT; COND HSR1 = 0, HSR0 = 0, M/TSR = 0, "
                                "LSR = 1.\n";

TEST(EntryDirective, FullyDefinedFunctionGivesNoWarning) {
  // The function number carries over from one directive to the next.
  test::TestRun run;
  EXPECT_EQ(run.assembleSource("INIT: NOP.\n" + ALL_SIXTEEN), 0);
  EXPECT_EQ(consoleAfterBanner(run), "NO ERRORS\n");
  const Words words = test::wordsOf(run.read("PROG.S19"));
  for (unsigned a = 408; a < 416; ++a) EXPECT_EQ(words.at(byteAddress(0, a)), 0xFE00FE00u) << a;
}

TEST(EntryDirective, CodeOverAFullyDefinedFunctionIsStillReported) {
  // No warning follows for this function, yet the error of the table is shown.
  test::TestRun run;
  EXPECT_EQ(run.assembleSource("INIT: NOP.\n" + ALL_SIXTEEN + "%ORG 408.\nNOP.\n"), 5);
  EXPECT_EQ(consoleAfterBanner(run), "ERROR in PROG.ASC, line 7, Entry Address in use\n"
                                     "ERROR in PROG.ASC, Entry Address already occupied by code\n");
  EXPECT_NE(run.read("PROG.LST").find("^Entry Address already occupied by code\r\n"),
            std::string::npos);
}

TEST(EntryDirective, EntriesInBanksZeroAndTwo) {
  // INIT is at 1: XRQ2 entry word F800 | 1. The BANK list sends the first
  // directive's entries to banks 0 and 2, and the extra bank 2 stays for the
  // second directive, whose entry bank starts at 0 again.
  test::TestRun run;
  EXPECT_EQ(run.assembleSource(
                "%TYPE XRQ2, 2048.\nNOP.\nINIT: NOP.\n"
                "%ENTRY START_ADDRESS INIT; FUNCTION = 1; BANK = 0, 2; COND HSR1 = 1, HSR0 = 0.\n"
                "%ENTRY START_ADDRESS INIT; FUNCTION = 2; COND HSR1 = 1, HSR0 = 1.\n",
                {"/debug"}),
            0);
  const Words words = test::wordsOf(run.read("PROG.S19"));
  Words expected;
  expected[byteAddress(0, 0)] = 0xFFFFFFFF;
  expected[byteAddress(0, 1)] = 0xFFFFFFFF;
  for (unsigned bank : {0u, 2u}) {
    for (unsigned a = 392; a < 408; ++a) expected[byteAddress(bank, a)] = 0;
    expected[byteAddress(bank, 393)] = 0xF8010000; // function 1, entry point 2
    expected[byteAddress(bank, 401)] = 0x0000F801; // function 2, entry point 3
  }
  EXPECT_EQ(words, expected);
  // Bank 2 of function 1 stands at byte address 4 * (1024 + 393) = 5668.
  EXPECT_EQ(words.count(5668), 1u);

  const std::string listing = run.read("PROG.LST");
  EXPECT_NE(listing.find("\r\n$\r\n$ ENTRY TABLE MAP - Bank 0\r\n$ =========================\r\n"
                         "$ 180 .. .. .. .. .. .. .. .. \r\n"
                         "$ 188 .. E. .. .. .. .. .. .. \r\n"
                         "$ 190 .. .E .. .. .. .. .. .. \r\n"),
            std::string::npos);
  EXPECT_NE(listing.find("\r\n$\r\n$ ENTRY TABLE MAP - Bank 2\r\n"), std::string::npos);
  EXPECT_EQ(listing.find("Bank 1"), std::string::npos);
  EXPECT_EQ(listing.find("Bank 3"), std::string::npos);
  // Entry table lines carry the global address: bank 2 word 393 is 1024 +
  // 393 = 589 (hex).
  EXPECT_NE(listing.find("\r\n+ 589/F8010000 10XXXX              UNDEFINED\r\n"),
            std::string::npos);
  EXPECT_NE(listing.find("\r\n+ 191/0000F801 UNDEFINED           11XXXX\r\n"), std::string::npos);
  // With more than one bank the console totals carry no bank.
  const std::vector<std::string> console = test::linesOf(run.console);
  std::vector<std::string> totals;
  for (const std::string &line : console)
    if (line.rfind("$ ===>  ", 0) == 0) totals.push_back(line);
  EXPECT_EQ(totals, (std::vector<std::string>{"$ ===>  2  Entries generated",
                                              "$ ===>  2  Entries generated"}));
}

TEST(EntryDirective, BankListStaysForTheRestOfThePass) {
  // %TYPE XRQ2, 1024: BANK = 1 alone puts the entry in bank 1 only; the next
  // directive starts at bank 0 again. A list adds bank 1 to every later
  // directive.
  test::TestRun run;
  EXPECT_EQ(run.assembleSource(
                "%TYPE XRQ2, 1024.\nINIT: NOP.\n"
                "%ENTRY START_ADDRESS INIT; FUNCTION = 0; BANK = 1; COND HSR1 = 1, HSR0 = 0.\n"
                "%ENTRY START_ADDRESS INIT; FUNCTION = 1; COND HSR1 = 1, HSR0 = 0.\n"
                "%ENTRY START_ADDRESS INIT; FUNCTION = 2; BANK = 0, 1; COND HSR1 = 1, HSR0 = 0.\n"
                "%ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 = 1, HSR0 = 0.\n"),
            0);
  const Words words = test::wordsOf(run.read("PROG.S19"));
  EXPECT_EQ(entryHalf(words, 0, 0, 2), std::nullopt);
  EXPECT_EQ(entryHalf(words, 1, 0, 2), 0xF800);
  EXPECT_EQ(entryHalf(words, 0, 1, 2), 0xF800);
  EXPECT_EQ(entryHalf(words, 1, 1, 2), std::nullopt);
  for (unsigned function : {2u, 3u}) {
    EXPECT_EQ(entryHalf(words, 0, function, 2), 0xF800) << function;
    EXPECT_EQ(entryHalf(words, 1, function, 2), 0xF800) << function;
  }
}

TEST(EntryDirective, IncludeOptionListGovernsTheIncludedFile) {
  // Each directive of SUB.INC starts from the defaults the %INCLUDE gave:
  // function 5, unless it gives its own. INIT is at 1: entry word FE01.
  test::TestRun run;
  run.write("SUB.INC", "%ENTRY START_ADDRESS INIT; COND HSR1 = 1, HSR0 = 0.\n"
                       "%ENTRY START_ADDRESS INIT; FUNCTION = 7; COND HSR1 = 1, HSR0 = 1.\n"
                       "%ENTRY START_ADDRESS INIT; COND HSR1 = 0, HSR0 = 1.\n");
  EXPECT_EQ(run.assembleSource("%ENTRY START_ADDRESS INIT; FUNCTION = 2; COND HSR1 = 1.\n"
                               "NOP.\nINIT: NOP.\n%INCLUDE 'SUB.INC'; FUNCTION = 5.\n"
                               "%ENTRY START_ADDRESS INIT; COND HSR1 = 0, HSR0 = 0, M/TSR = 1.\n"),
            0)
      << run.console;
  const Words words = test::wordsOf(run.read("PROG.S19"));
  // Function 5 from word 424: entry points 0, 1 (third directive), 2 (first).
  EXPECT_EQ(words.at(byteAddress(0, 424)), 0xFE01FE01u);
  EXPECT_EQ(words.at(byteAddress(0, 425)), 0xFE010000u);
  // Function 7 from word 440: entry point 3.
  EXPECT_EQ(words.at(byteAddress(0, 441)), 0x0000FE01u);
  // The main file's last directive keeps function 5, as the last directive
  // of the included file left it: entry points 4..7 and 12..15.
  EXPECT_EQ(words.at(byteAddress(0, 426)), 0xFE01FE01u);
  EXPECT_EQ(words.at(byteAddress(0, 431)), 0xFE01FE01u);
  // The first directive, before the include, used function 2 (word 400).
  // INIT is not defined yet there in pass 1, but the directive runs in pass 2.
  EXPECT_EQ(words.at(byteAddress(0, 401)), 0xFE01FE01u);
  EXPECT_EQ(words.count(byteAddress(0, 408)), 0u); // nothing in function 3
}

TEST(EntryDirective, DirectiveAfterAnotherInTheGroupRunsInBothPasses) {
  // Pass 1 stores the entry too; pass 2 starts from empty tables, so the
  // entry is not found used.
  test::TestRun run;
  EXPECT_EQ(run.assembleSource(
                "INIT: NOP.\n%ORG 1; %ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 = 1.\n"),
            0);
  EXPECT_EQ(consoleAfterBanner(run), "WARNING in PROG.ASC, Undefined entry points found\n"
                                     "NO ERRORS\n");
}

// --- Warnings of the table -------------------------------------------------

TEST(EntryTable, ProgramWithoutEntries) {
  test::TestRun run;
  EXPECT_EQ(run.assembleSource("NOP.\n"), 0);
  // Reported after pass 2, for no source line: no ", line N".
  EXPECT_EQ(consoleAfterBanner(run), "WARNING in PROG.ASC, No entry points found\n"
                                     "NO ERRORS\n");
  EXPECT_EQ(test::wordsOf(run.read("PROG.S19")), (Words{{0, 0xFFFFFFFF}}));
  const std::string listing = run.read("PROG.LST");
  // The heading stands alone, with the warning under it and no source line.
  EXPECT_NE(listing.find("\r\n$ ENTRY TABLE\r\n$ ===========\r\n"
                         "$                WARNING ^No entry points found\r\n"
                         "$\r\n$ ROM MAP\r\n"),
            std::string::npos);
  EXPECT_EQ(listing.find("ENTRY TABLE MAP"), std::string::npos);
}

// --- Listing and console ---------------------------------------------------

TEST(EntryTable, ListingLinesAndMapByteForByte) {
  test::TestRun run;
  ASSERT_EQ(
      run.assembleSource("INIT: NOP.\n"
                         "%ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 = 1, HSR0 = 0.\n"
                         "%ENTRY START_ADDRESS INIT; NAME = SERVE; COND HSR1 = 1, HSR0 = 1.\n",
                         {"/pagelength", "255", "/debug"}),
      0);
  std::vector<std::string> lines = {
      "$             ZELKOR Micro Assembler - Revision 3.33 (Beta)",
      "$             Tuesday 21/Dec/1993  9:5:3",
      "$             ",
      // code field, blank, 4 blanks of depth, blank, number in 4, blank, text
      "+ 000/FFFFFFFF         1 INIT: NOP.",
      "$                      2 %ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 = 1, HSR0 = 0.",
      "$                      3 %ENTRY START_ADDRESS INIT; NAME = SERVE; COND HSR1 = 1, HSR0 = 1.",
      "$                      4  ", // the end-of-file pseudo-line
      "$ ENTRY TABLE",
      "$ ===========",
      // Function 3 owns words 408..415 (198..19F hex); entry points 2 and 3
      // are in 409. Names are padded to 20.
      "+ 198/00000000 UNDEFINED           UNDEFINED",
      "+ 199/FE00FE00 10XXXX              SERVE",
      "+ 19A/00000000 UNDEFINED           UNDEFINED",
      "+ 19B/00000000 UNDEFINED           UNDEFINED",
      "+ 19C/00000000 UNDEFINED           UNDEFINED",
      "+ 19D/00000000 UNDEFINED           UNDEFINED",
      "+ 19E/00000000 UNDEFINED           UNDEFINED",
      "+ 19F/00000000 UNDEFINED           UNDEFINED",
      // No source line above it; the mark stands in column 1.
      "$                WARNING ^Undefined entry points found",
      "$",
      "$ ROM MAP",
      "$ =======",
      "$    0123456789ABCDEF",
      "$    ----------------",
  };
  const std::string hex = "0123456789ABCDEF";
  for (unsigned row = 0; row < 32; ++row) {
    std::string marks(16, '.');
    if (row == 0) marks[0] = 'X';    // INIT
    if (row == 0x19) marks[9] = 'E'; // 409 = 19 * 16 + 9
    lines.push_back(std::string("$ ") + hex[row / 16] + hex[row % 16] + " " + marks);
  }
  const std::vector<std::string> tail = {
      "$",
      "$ ====> 1  U_instructions generated",
      "$ ====> 1  Entry lines generated",
      "$ ====> 2  Total",
      "$",
      "$ ENTRY TABLE MAP",
      "$ ===============",
      "$ 180 .. .. .. .. .. .. .. .. ",
      "$ 188 .. .. .. .. .. .. .. .. ",
      "$ 190 .. .. .. .. .. .. .. .. ",
      "$ 198 .. EE .. .. .. .. .. .. ",
      "$ 1A0 .. .. .. .. .. .. .. .. ",
      "$ 1A8 .. .. .. .. .. .. .. .. ",
      "$ 1B0 .. .. .. .. .. .. .. .. ",
      "$ 1B8 .. .. .. .. .. .. .. .. ",
      "$ 1C0 .. .. .. .. .. .. .. .. ",
      "$ 1C8 .. .. .. .. .. .. .. .. ",
      "$ 1D0 .. .. .. .. .. .. .. .. ",
      "$ 1D8 .. .. .. .. .. .. .. .. ",
      "$ 1E0 .. .. .. .. .. .. .. .. ",
      "$ 1E8 .. .. .. .. .. .. .. .. ",
      "$ 1F0 .. .. .. .. .. .. .. .. ",
      "$ 1F8 .. .. .. .. .. .. .. .. ",
      "$",
      "$ ===>  2  Entries generated",
      "$        ",
      "$ LABELS:",
      "$ =======",
      "$ Label                    Hex   dec",
      "$ =====                    ===  =====",
      "$ INIT                     000  0/  0",
      "$        ",
      "$ MACROS:",
      "$ =======",
      "$ macro              body    ",
      "$ =====              ======= ",
      "$             ",
      "$               NO ERRORS",
      "$               ---------",
      "$             ",
  };
  lines.insert(lines.end(), tail.begin(), tail.end());
  EXPECT_EQ(run.read("PROG.LST"), listingLines(lines));

  // DEBUG: the warning's line copy (line 0, the blank text of the last line),
  // its marker line, the report; the ROM map totals; the entry map total with
  // its bank, because only bank 0 has entries.
  EXPECT_EQ(consoleAfterBanner(run), "\r   0  \n"
                                     "WARNING ^Undefined entry points found\n"
                                     "WARNING in PROG.ASC, Undefined entry points found\n"
                                     "$ ====> 1  U_instructions generated\n"
                                     "$ ====> 1  Entry lines generated\n"
                                     "$ ====> 2  Total\n"
                                     "$ ===>  2  Entries generated in bank 0\n"
                                     "NO ERRORS\n");
}

TEST(EntryTable, NamesInTheListing) {
  // Names are cut to 21 characters when stored; the even one is then padded
  // or cut to 20 in the line.
  test::TestRun run;
  EXPECT_EQ(run.assembleSource("INIT: NOP.\n"
                               "%ENTRY START_ADDRESS INIT; FUNCTION = 0; COND HSR1 = 1, HSR0 = 0;\n"
                               "       NAME = EVEN_NAME_THAT_IS_LONG.\n"
                               "%ENTRY START_ADDRESS INIT; COND HSR1 = 1, HSR0 = 1;\n"
                               "       NAME = ODD_NAME_THAT_IS_LONGER.\n"),
            0);
  EXPECT_NE(
      run.read("PROG.LST").find("\r\n+ 181/FE00FE00 EVEN_NAME_THAT_IS_LOODD_NAME_THAT_IS_LONG\r\n"),
      std::string::npos);
}

TEST(EntryTable, BlocksThatMustStayOnOnePage) {
  const std::string header = "\f$             ZELKOR Micro Assembler - Revision 3.33 (Beta)\r\n"
                             "$             Tuesday 21/Dec/1993  9:5:3\r\n"
                             "$             \r\n";
  {
    SCOPED_TRACE("the ENTRY TABLE heading");
    // 3 header lines and 6 source lines (the end-of-file line included)
    // make 9 of 10; the two heading lines go to the next page.
    test::TestRun run;
    ASSERT_EQ(run.assembleSource("INIT: NOP.\nNOP.\nNOP.\nNOP.\n"
                                 "%ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 = 1.\n",
                                 {"/pagelength", "10"}),
              0);
    EXPECT_NE(run.read("PROG.LST")
                  .find("$                      6  \r\n" + header +
                        "$ ENTRY TABLE\r\n$ ===========\r\n+ 198/"),
              std::string::npos);
  }
  {
    SCOPED_TRACE("the title of the map");
    // 3 header lines, 4 source lines, 2 + 8 entry table lines, 1 warning,
    // 5 + 32 + 4 ROM map lines: 59 of 62. The map's first three lines go to
    // the next page.
    test::TestRun run;
    ASSERT_EQ(
        run.assembleSource("INIT: NOP.\n"
                           "%ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 = 1, HSR0 = 0.\n"
                           "%ENTRY START_ADDRESS INIT; NAME = SERVE; COND HSR1 = 1, HSR0 = 1.\n",
                           {"/pagelength", "62"}),
        0);
    EXPECT_NE(run.read("PROG.LST")
                  .find("$ ====> 2  Total\r\n" + header +
                        "$\r\n$ ENTRY TABLE MAP\r\n$ ===============\r\n$ 180 "),
              std::string::npos);
  }
}

TEST(EntryDirective, DirectiveCutShortAnywhereEndsTheRun) {
  // Whatever token the end of the file falls on, the directive ends there.
  const std::string directive = "%ENTRY START_ADDRESS INIT; FUNCTION = 3; NAME = N; BANK = 0, 0; "
                                "RAM P <- PRM1; DISABLE_MATCH; COND HSR1 = 1, HSR0 = 0.";
  for (std::size_t length = 0; length <= directive.size(); ++length) {
    SCOPED_TRACE(directive.substr(0, length));
    test::TestRun run;
    const int code = run.assembleSource("INIT: NOP.\n" + directive.substr(0, length));
    EXPECT_TRUE(code == 0 || code == 5) << code;
  }
}

TEST(EntryTable, MisplacedTableStopsTheRun) {
  // Only an entry table base that does not fit the ROM can do this: with 448
  // the words of function 8 start at 448 + 64 = 512, past the bank.
  test::TestRun run;
  run.configure = [](Context &ctx) { ctx.store.geometry.entryTableBase = 448; };
  EXPECT_EQ(run.assembleSource("NOP.\n", {"/debug"}), 3);
  EXPECT_EQ(consoleAfterBanner(run), "Illegal Address for Entry Table !\n"
                                     "\r   0  \n"
                                     "ERROR ^Illegal Address for entry table\n"
                                     "ERROR in PROG.ASC, Illegal Address for entry table\n"
                                     "ERROR ^Assembly stopped\n"
                                     "ERROR in PROG.ASC, Assembly stopped\n");
  EXPECT_FALSE(run.exists("PROG.S19"));
}

// --- Errors ----------------------------------------------------------------

struct ErrorCase {
  const char *name;
  std::string source;
  std::string console; // after the banner
};

void runErrorCases(const std::vector<ErrorCase> &cases) {
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.name);
    test::TestRun run;
    run.write("SUB.INC", "NOP.\n");
    EXPECT_EQ(run.assembleSource(c.source), 5);
    EXPECT_EQ(consoleAfterBanner(run), c.console);
  }
}

const std::string INIT = "INIT: NOP.\n";
const std::string COND2 = "COND HSR1 = 1, HSR0 = 0"; // entry point 2
const std::string PARTLY = "WARNING in PROG.ASC, Undefined entry points found\n";
const std::string NONE_FOUND = "WARNING in PROG.ASC, No entry points found\n";

TEST(EntryDirective, ErrorsOfTheOptions) {
  const std::vector<ErrorCase> cases = {
      {"81 no option keyword",
       INIT + "%ENTRY FOO; START_ADDRESS INIT; FUNCTION = 3; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, Illegal Symbol in Entry Directive\n" + PARTLY},
      {"81 no separator",
       INIT + "%ENTRY START_ADDRESS INIT NAME = A; FUNCTION = 3; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, Illegal Symbol in Entry Directive\n" + PARTLY},
      // Function marked given all the same: stored in function 0.
      {"42", INIT + "%ENTRY START_ADDRESS INIT; FUNCTION 3; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, = expected\n" + PARTLY},
      {"79", INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = X; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, Symbol is not a Number\n" + PARTLY},
      {"80", INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 16; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, Function Number not in range 0..15\n" + PARTLY},
      // The refused number leaves function 3 of the directive before: one
      // partly defined function, not two.
      {"80 keeps the number",
       INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; " + COND2 + ".\n" +
           "%ENTRY START_ADDRESS INIT; FUNCTION = 16; COND HSR1 = 1, HSR0 = 1.\n",
       "ERROR in PROG.ASC, line 3, Function Number not in range 0..15\n" + PARTLY},
      // The ";" where the number should be still separates the options.
      {"79 missing number", INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = ; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, Symbol is not a Number\n" + PARTLY},
      // 65535 as written, not -1.
      {"80 largest number", INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = $FFFF; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, Function Number not in range 0..15\n" + PARTLY},
      {"78", INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; NAME = 5; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, Illegal Entry Option\n" + PARTLY},
      {"134",
       "%TYPE XRQ2, 512.\n" + INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; BANK = 4; " + COND2 +
           ".\n",
       "ERROR in PROG.ASC, line 3, bank Number not in range 0..3\n" + PARTLY},
      {"137",
       "%TYPE XRQ2, 1024.\n" + INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; BANK = 0, 1, 5; " +
           COND2 + ".\n",
       "ERROR in PROG.ASC, line 3, 137\n" + PARTLY + PARTLY},
      {"79 in a bank list",
       "%TYPE XRQ2, 1024.\n" + INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; BANK = 0, X; " +
           COND2 + ".\n",
       "ERROR in PROG.ASC, line 3, Symbol is not a Number\n" + PARTLY},
      // BANK on the XRQ1 class: the bank is set, but with one bank nothing
      // goes to bank 2.
      {"148", INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; BANK = 2; " + COND2 + ".\n",
       "WARNING in PROG.ASC, line 2, Not XRQ1 Compatible code\n"
       "ERROR in PROG.ASC, line 2, No banks in XRQ1\n" +
           NONE_FOUND},
      // 1XXXXX is still expanded: 2 and 3.
      {"82", INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 = 1, FOO = 1.\n",
       "ERROR in PROG.ASC, line 2, Entry Condition not specified\n" + PARTLY},
      // A reserved word where a condition name stands is refused as any
      // other name; PIN is the one that names a condition.
      {"82 reserved word",
       INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 = 1, NOP = 1.\n",
       "ERROR in PROG.ASC, line 2, Entry Condition not specified\n" + PARTLY},
      {"42 in a condition", INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 1.\n",
       "ERROR in PROG.ASC, line 2, = expected\n"
       "ERROR in PROG.ASC, line 2, Error in Entry Condition expansion\n" +
           PARTLY},
      {"83", INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 = 1, HSR0 = 2.\n",
       "ERROR in PROG.ASC, line 2, Illegal Entry Condition Option\n" + PARTLY},
      {"83 identifier",
       INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 = 1, HSR0 = Y.\n",
       "ERROR in PROG.ASC, line 2, Illegal Entry Condition Option\n" + PARTLY},
      // The list goes on with the token after the missing comma: 10XXXX.
      {"77 in a condition list",
       INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 = 1 HSR0 = 0.\n",
       "ERROR in PROG.ASC, line 2, Directive delimiter expected\n" + PARTLY},
      {"84",
       INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 = 0, HSR0 = 1, FLAG0 = 1.\n",
       "ERROR in PROG.ASC, line 2, Error in Entry Condition expansion\n" + NONE_FOUND},
      {"74", INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; RAM A <- PRM1; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, Illegal ram destination\n" + PARTLY},
      {"74 reserved word",
       INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; RAM NAME <- PRM1; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, Illegal ram destination\n" + PARTLY},
      {"75 then 81 at the comma",
       INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; RAM P, PRM1; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, <- expected\n"
       "ERROR in PROG.ASC, line 2, Illegal Symbol in Entry Directive\n" +
           PARTLY},
      {"76", INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; RAM P <- PRM8; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, Illegal preload parameter\n" + PARTLY},
      {"76 reserved word",
       INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; RAM P <- NAME; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, Illegal preload parameter\n" + PARTLY},
      {"77 after RAM",
       INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; RAM P <- PRM1 X; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, Directive delimiter expected\n" + PARTLY},
      // Stored all the same, with the start address bits left at one.
      {"47", INIT + "%ENTRY START_ADDRESS NOWHERE; FUNCTION = 3; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, Label not found\n" + PARTLY},
      {"47 neither label nor star", INIT + "%ENTRY START_ADDRESS 5; FUNCTION = 3; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, Label not found\n" + PARTLY},
      {"47 missing label", INIT + "%ENTRY START_ADDRESS ; FUNCTION = 3; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, Label not found\n" + PARTLY},
      // The end of the file, reached where a delimiter should stand, is on
      // the end-of-file line 3.
      {"77 at the end of the file",
       INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 = 1, HSR0 = 0",
       "ERROR in PROG.ASC, line 3, Directive delimiter expected\n" + PARTLY},
      // A label defined while the current bank was all banks of two.
      {"212 label",
       "%TYPE XRQ2, 1024.\n%ORG #, 5.\nMULTI: NOP.\n%ORG 0.\n"
       "%ENTRY START_ADDRESS MULTI; FUNCTION = 3; " +
           COND2 + ".\n",
       "ERROR in PROG.ASC, line 5, Illegal use of Multi bank Symbol\n" + PARTLY},
      {"212 star",
       "%TYPE XRQ2, 1024.\n%ORG #, 5.\n%ENTRY START_ADDRESS *; FUNCTION = 3; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 3, Illegal use of Multi bank Symbol\n" + PARTLY},
  };
  runErrorCases(cases);
}

TEST(EntryDirective, NamesNearAConditionNameAreRefused) {
  // Only the whole name names a condition: one cut short, one longer and one
  // of a name's length that differs in a character are refused alike (the
  // first condition still selects 2 and 3).
  const std::vector<std::string> names = {"HSR",  "HSR2",   "HSR10", "HSR0X", "HSR1_",
                                          "M/TS", "M/TSR0", "LS",    "LSR1",  "PINS",
                                          "PIM",  "FLAG",   "FLAG1", "FLAG00"};
  std::vector<ErrorCase> cases;
  for (const std::string &name : names)
    cases.push_back(
        {name.c_str(),
         INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; COND HSR1 = 1, " + name + " = 1.\n",
         "ERROR in PROG.ASC, line 2, Entry Condition not specified\n" + PARTLY});
  runErrorCases(cases);
}

TEST(EntryDirective, OnlyAnOptionsWholeWordIsAnOption) {
  // Reserved words and names near an option's word, where an option stands:
  // each is refused, and the list goes on after the next ";".
  const std::vector<std::string> names = {
      "NOP",          "PIN",   "END",   "RAM_",           "CON",    "CONDS", "FUNCTIONS",
      "STARTADDRESS", "NAMES", "BANK0", "ENABLE_MATCHES", "DISABLE"};
  std::vector<ErrorCase> cases;
  for (const std::string &name : names)
    cases.push_back(
        {name.c_str(),
         INIT + "%ENTRY START_ADDRESS INIT; " + name + "; FUNCTION = 3; " + COND2 + ".\n",
         "ERROR in PROG.ASC, line 2, Illegal Symbol in Entry Directive\n" + PARTLY});
  runErrorCases(cases);
}

TEST(EntryDirective, OptionsFromAMacroBodyOrAfterAComment) {
  // The options' words reach the directive as the scanner reads them, from a
  // macro's body or after a comment: the same entry word as written out.
  const std::string written = INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; " + COND2 +
                              "; RAM DIOB <- PRM2; ENABLE_MATCH.\n";
  const std::vector<std::string> sources = {
      "%MACRO OPTS 'FUNCTION = 3; RAM DIOB <- PRM2'.\n" + INIT +
          "%ENTRY START_ADDRESS INIT; @OPTS; " + COND2 + "; ENABLE_MATCH.\n",
      "%MACRO NOTE '(* NOTE *)'.\n" + INIT + "%ENTRY START_ADDRESS INIT; @NOTE FUNCTION = 3;\n  " +
          COND2 + "; RAM DIOB <- PRM2; (* match *) ENABLE_MATCH.\n",
      INIT + "%ENTRY START_ADDRESS INIT;\n  FUNCTION = 3; " + COND2 +
          ";\n(* a line of its own *)\n  RAM DIOB <- PRM2;\n  ENABLE_MATCH.\n",
  };
  test::TestRun reference;
  ASSERT_EQ(reference.assembleSource(written), 0) << reference.console;
  const Words expected = test::wordsOf(reference.read("PROG.S19"));
  // PRM2, match enabled, DIOB, start address 0.
  ASSERT_EQ(entryHalf(expected, 0, 3, 2), 0x5800);
  for (const std::string &source : sources) {
    SCOPED_TRACE(source);
    test::TestRun run;
    EXPECT_EQ(run.assembleSource(source), 0) << run.console;
    EXPECT_EQ(test::wordsOf(run.read("PROG.S19")), expected);
  }
}

TEST(EntryDirective, ErrorsOfMissingOptionsAndStoring) {
  const std::vector<ErrorCase> cases = {
      {"85", INIT + "%ENTRY FUNCTION = 3; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, Target field not found\n" + NONE_FOUND},
      {"86", INIT + "%ENTRY START_ADDRESS INIT; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 2, Function not found\n" + NONE_FOUND},
      {"87", INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3.\n",
       "ERROR in PROG.ASC, line 2, Condition not found\n" + NONE_FOUND},
      // Only the first missing one is named.
      {"85 before 86 and 87", INIT + "%ENTRY NAME = AB.\n",
       "ERROR in PROG.ASC, line 2, Target field not found\n" + NONE_FOUND},
      {"89",
       "%ORG 409.\nNOP.\n%ORG 0.\n" + INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; " + COND2 +
           ".\n",
       "ERROR in PROG.ASC, line 5, Entry Address already occupied by code\n" + NONE_FOUND},
      {"90",
       INIT + "%ENTRY START_ADDRESS INIT; FUNCTION = 3; " + COND2 + ".\n" +
           "%ENTRY START_ADDRESS INIT; FUNCTION = 3; " + COND2 + ".\n",
       "ERROR in PROG.ASC, line 3, Entry already used\n" + PARTLY},
  };
  runErrorCases(cases);
}

TEST(EntryDirective, ErrorsOfTheIncludeOptionList) {
  // %INCLUDE is read in both passes, so its errors are printed twice.
  auto twice = [](const std::string &line) { return line + line; };
  const std::vector<ErrorCase> cases = {
      {"170", "%INCLUDE 'SUB.INC'; FUNCTION = 5 BANK = 1.\n",
       twice("ERROR in PROG.ASC, line 1, Illegal Symbol in Include Directive\n") + NONE_FOUND},
      {"204", INIT + "%INCLUDE 'SUB.INC'; START_ADDRESS INIT.\n",
       twice("ERROR in PROG.ASC, line 2, Illegal use of start Address\n") + NONE_FOUND},
      {"205", "%INCLUDE 'SUB.INC'; COND HSR1 = 1.\n",
       twice("ERROR in PROG.ASC, line 1, Illegal use of Entry Condition\n") + NONE_FOUND},
      {"206", "%INCLUDE 'SUB.INC'; FUNCTION = 2; RAM P <- PRM1.\n",
       twice("ERROR in PROG.ASC, line 1, Illegal use of ram expression\n") + NONE_FOUND},
      {"207", "%INCLUDE 'SUB.INC'; DISABLE_MATCH.\n",
       twice("ERROR in PROG.ASC, line 1, Illegal use of match enable expression\n") + NONE_FOUND},
      // Only the first of them, in the order start, condition, ram, match.
      {"206 before 207", "%INCLUDE 'SUB.INC'; ENABLE_MATCH; RAM P <- PRM1.\n",
       twice("ERROR in PROG.ASC, line 1, Illegal use of ram expression\n") + NONE_FOUND},
  };
  runErrorCases(cases);
}

TEST(EntryDirective, IncludeOptionListStoresNothing) {
  // A full set of options after %INCLUDE sets only the defaults; the
  // included file's directive then uses function 4.
  test::TestRun run;
  run.write("SUB.INC", "%ENTRY START_ADDRESS INIT; COND HSR1 = 1, HSR0 = 0.\n");
  EXPECT_EQ(run.assembleSource("INIT: NOP.\n%INCLUDE 'SUB.INC'; FUNCTION = 4.\n"), 0)
      << run.console;
  const Words words = test::wordsOf(run.read("PROG.S19"));
  EXPECT_EQ(entryHalf(words, 0, 4, 2), 0xFE00);
  EXPECT_EQ(words.size(), 1u + 8u);
}

} // namespace
} // namespace zelkor
