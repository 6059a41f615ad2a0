#include "support/test_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zelkor {
namespace {

// END alone: format 1, SEQ = 2, every other field inactive.
constexpr std::uint32_t END_WORD = 0x3FFFFFFE;

std::string error(int line, const std::string &text) {
  return "ERROR in PROG.ASC, line " + std::to_string(line) + ", " + text;
}

std::string warning(int line, const std::string &text) {
  return "WARNING in PROG.ASC, line " + std::to_string(line) + ", " + text;
}

// The locations (bank * 512 + address) of the words the listing shows for
// main-file line `lineNumber`. A statement of every bank lists one code
// field per bank, the last on the line with the source text.
std::vector<unsigned> listedLocations(const std::string &listing, int lineNumber) {
  std::vector<unsigned> pending;
  for (std::string line : test::linesOf(listing)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.starts_with("+ ")) {
      pending.clear();
      continue;
    }
    pending.push_back(static_cast<unsigned>(std::stoul(line.substr(2, 3), nullptr, 16)));
    if (line.size() > 24 && std::stoi(line.substr(20, 4)) == lineNumber) return pending;
    if (line.size() > 24) pending.clear();
  }
  return {};
}

// The byte addresses at which the object file holds END words.
std::vector<unsigned> endWordAddresses(const std::string &srecords) {
  std::vector<unsigned> addresses;
  for (const auto &[address, word] : test::wordsOf(srecords))
    if (word == END_WORD) addresses.push_back(address);
  return addresses;
}

// Every case ends with the statement END on line `endLine`; where it lands
// shows the location the directives left. With errors the object file is
// gone, so the listing's code fields show it; without, the object file does.
struct LocationCase {
  const char *name;
  std::string source;
  int endLine;
  std::vector<unsigned> locations; // of END, bank * 512 + address
  std::vector<std::string> pass1;  // console diagnostics of pass 1
  std::vector<std::string> pass2;  // and of pass 2
};

void expectLocationCase(const LocationCase &c) {
  SCOPED_TRACE(c.name);
  test::TestRun run;
  std::vector<std::string> diagnostics = c.pass1;
  diagnostics.insert(diagnostics.end(), c.pass2.begin(), c.pass2.end());
  const bool anyError = std::any_of(diagnostics.begin(), diagnostics.end(),
                                    [](const std::string &d) { return d.starts_with("ERROR"); });
  EXPECT_EQ(run.assembleSource(c.source), anyError ? 5 : 0) << run.console;
  EXPECT_EQ(test::lineDiagnostics(run.console), diagnostics);
  EXPECT_EQ(listedLocations(run.read("PROG.LST"), c.endLine), c.locations);
  if (anyError) {
    EXPECT_FALSE(run.exists("PROG.S19"));
    return;
  }
  std::vector<unsigned> bytes;
  for (unsigned location : c.locations) bytes.push_back(4 * location);
  EXPECT_EQ(endWordAddresses(run.read("PROG.S19")), bytes);
}

const std::string XRQ2_2048 = "%TYPE XRQ2, 2048.\n";

TEST(OrgDirective, SetsTheLocation) {
  const LocationCase cases[] = {
      {"plain number: bank 0, address 100", "%ORG 100.\nEND.\n", 2, {100}, {}, {}},
      {"long form in XRQ2: 2 * 512 + 50", XRQ2_2048 + "%ORG 2, 50.\nEND.\n", 3, {1074}, {}, {}},
      {"long form in XRQ1 is reported but still applied",
       "%TYPE XRQ1, 2048.\n%ORG 2, 50.\nEND.\n",
       3,
       {1074},
       {warning(2, "Not XRQ1 Compatible code"), error(2, "No banks in XRQ1")},
       {warning(2, "Not XRQ1 Compatible code"), error(2, "No banks in XRQ1")}},
      // NOP at 100 leaves bank 0 to resume at 101; NOP at 512 is in bank 1.
      {"bank 0 resumes where it was left",
       XRQ2_2048 + "%ORG 100.\nNOP.\n%ORG 1, 0.\nNOP.\n%ORG 0, *.\nEND.\n",
       7,
       {101},
       {},
       {}},
      // NOP at 512 + 20 leaves bank 1 at 21.
      {"1, * resumes bank 1",
       XRQ2_2048 + "%ORG 1, 20.\nNOP.\n%ORG 0.\n%ORG 1, *.\nEND.\n",
       6,
       {533},
       {},
       {}},
      {"multi-bank form: address 16 of every bank",
       XRQ2_2048 + "%ORG #, 16.\nEND.\n",
       3,
       {16, 528, 1040, 1552},
       {},
       {}},
      {"multi-bank form in a one-bank XRQ1",
       "%ORG #, 16.\nEND.\n",
       2,
       {16},
       {warning(1, "Not XRQ1 Compatible code"), error(1, "No banks in XRQ1")},
       {warning(1, "Not XRQ1 Compatible code"), error(1, "No banks in XRQ1")}},
      // START is at 1.
      {"label plus number", "NOP.\nSTART: NOP.\n%ORG START + 4.\nEND.\n", 4, {5}, {}, {}},
      // START is at bank 1, address 10; the sum keeps its bank: 512 + 14.
      {"label of bank 1 plus number",
       "%TYPE XRQ2, 1024.\n%ORG 1, 10.\nSTART: NOP.\n%ORG 0.\n%ORG START + 4.\nEND.\n",
       6,
       {526},
       {},
       {}},
      {"terms add and subtract: 10 + 5 - 3 + 0", "%ORG 10 + 5 - 3 + 0.\nEND.\n", 2, {12}, {}, {}},
      {"* plus a term", "%ORG 7.\n%ORG * + 3.\nEND.\n", 3, {10}, {}, {}},
      {"* := moves to bank 1, address 40",
       XRQ2_2048 + "%ORG * := 1, 40.\nEND.\n",
       3,
       {552},
       {},
       {}},
      // Bank 1 still resumes at 7, not at 40.
      {"* := leaves the resume address alone",
       XRQ2_2048 + "%ORG 1, 7.\n%ORG * := 1, 40.\n%ORG 1, *.\nEND.\n",
       5,
       {519},
       {},
       {}},
      // X is bank 0, address 12; NOP takes 10.
      {"address variable set and used",
       "%ORG 10.\n%ORG X := * + 2.\nNOP.\n%ORG X.\nEND.\n",
       5,
       {12},
       {},
       {}},
      // X belongs to bank 1, so bank 0 does not see it: 512 + 5 + 1.
      {"an address variable is found only in its own bank",
       "%TYPE XRQ2, 1024.\n%ORG X := 1, 5.\n%ORG X.\n%ORG 1, 0.\n%ORG X + 1.\nEND.\n",
       6,
       {518},
       {error(3, "Illegal Symbol")},
       {error(3, "Illegal Symbol")}},
      {"two directives in one group", "%ORG 1; %TYPE XRQ1, 256.\nEND.\n", 2, {1}, {}, {}},
      // The %TYPE after the ; holds: 300 is past the last word, 255.
      {"the second directive of a group holds",
       "%ORG 300; %TYPE XRQ1, 256.\nEND.\n",
       2,
       {300},
       {},
       {error(2, "Micro Code exceeds ROM size")}},
      {"a group spread over lines", "%ORG 10\n+ 4;\n%ORG * + 1.\nEND.\n", 4, {15}, {}, {}},
  };
  for (const LocationCase &c : cases) expectLocationCase(c);
}

TEST(OrgDirective, ErrorsLeaveTheLocationAlone) {
  const std::string at7 = XRQ2_2048 + "%ORG 7.\n";
  const LocationCase cases[] = {
      {"5 := 3: a number cannot be assigned",
       at7 + "%ORG 5 := 3.\nEND.\n",
       4,
       {7},
       {error(3, "Illegal Symbol in org Directive")},
       {error(3, "Illegal Symbol in org Directive")}},
      {"no operand after %ORG",
       at7 + "%ORG 'S'.\nEND.\n",
       4,
       {7},
       {error(3, "Illegal Symbol in org Directive")},
       {error(3, "Illegal Symbol in org Directive")}},
      {"NOWHERE is no label and no variable",
       at7 + "%ORG NOWHERE.\nEND.\n",
       4,
       {7},
       {error(3, "Illegal Symbol")},
       {error(3, "Illegal Symbol")}},
      {"label defined only further down is unknown in pass 1",
       "%ORG 7.\n%ORG LATER.\nLATER: END.\n",
       3,
       {7},
       {error(2, "Illegal Symbol")},
       {}},
      {"2 - 5 is negative",
       at7 + "%ORG 2 - 5.\nEND.\n",
       4,
       {7},
       {error(3, "Result less than 0")},
       {error(3, "Result less than 0")}},
      {"10 + 600: a term beyond bank 0",
       at7 + "%ORG 10 + 600.\nEND.\n",
       4,
       {7},
       {error(3, "Long Address allowed only at the 1st argument")},
       {error(3, "Long Address allowed only at the 1st argument")}},
      {"10 + 600 in XRQ1",
       "%ORG 7.\n%ORG 10 + 600.\nEND.\n",
       3,
       {7},
       {warning(2, "Not XRQ1 Compatible code"), error(2, "No banks in XRQ1"),
        error(2, "Long Address allowed only at the 1st argument")},
       {warning(2, "Not XRQ1 Compatible code"), error(2, "No banks in XRQ1"),
        error(2, "Long Address allowed only at the 1st argument")}},
      {"a term of bank 1",
       at7 + "%ORG 1, 3.\nL1: NOP.\n%ORG 0.\n%ORG 2 + L1.\nEND.\n",
       7,
       {0},
       {error(6, "Long Address allowed only at the 1st argument")},
       {error(6, "Long Address allowed only at the 1st argument")}},
      // Away from %ORG's first token, # starts an immediate number, and
      // "#," is one with a bad digit; the term is then no operand at all.
      {"10 + #, 3",
       at7 + "%ORG 10 + #, 3.\nEND.\n",
       4,
       {7},
       {error(3, "Illegal decimal digit"), error(3, "Illegal Symbol")},
       {error(3, "Illegal decimal digit"), error(3, "Illegal Symbol")}},
      {"long form without an address",
       at7 + "%ORG 1, X.\nEND.\n",
       4,
       {7},
       {error(3, "Illegal long Address format. Number expected")},
       {error(3, "Illegal long Address format. Number expected")}},
      {"n, * only as the first operand",
       at7 + "%ORG * := 1, *.\nEND.\n",
       4,
       {7},
       {error(3, "Illegal long Address format. Number expected")},
       {error(3, "Illegal long Address format. Number expected")}},
      {"multi-bank form without its comma",
       at7 + "%ORG # 16.\nEND.\n",
       4,
       {7},
       {error(3, "Illegal Multi bank format, comma expected")},
       {error(3, "Illegal Multi bank format, comma expected")}},
      {"multi-bank form without its address",
       at7 + "%ORG #, X.\nEND.\n",
       4,
       {7},
       {error(3, "Illegal Multi bank format, Number expected")},
       {error(3, "Illegal Multi bank format, Number expected")}},
      {"an error in the first directive of a group spares the second",
       at7 + "%ORG NOWHERE; %ORG 9.\nEND.\n",
       4,
       {9},
       {error(3, "Illegal Symbol")},
       {error(3, "Illegal Symbol")}},
  };
  for (const LocationCase &c : cases) expectLocationCase(c);
}

TEST(OrgDirective, SignMissingKeepsWhatWasSummed) {
  // 10 + 5 is applied; the 20 after it is reported.
  expectLocationCase({"10 + 5 20",
                      "%ORG 10 + 5 20.\nEND.\n",
                      2,
                      {15},
                      {error(1, "+ or - expected")},
                      {error(1, "+ or - expected")}});
}

// A bank filled to its last word is resumed where the location counter left
// it, one past the bank: the next statement crosses the bank boundary, is
// listed at 0 * 512 + 512 and placed at address 0 of bank 1.
TEST(OrgDirective, ResumingAFullBankCrossesItsBoundary) {
  expectLocationCase({"0, * after address 511",
                      XRQ2_2048 + "%ORG 0, 511.\nNOP.\n%ORG 1, 5.\nNOP.\n%ORG 0, *.\nEND.\n",
                      7,
                      {512},
                      {},
                      {error(7, "Micro Code exceeds bank boundary")}});
}

// A location %ORG sets is always one the machine has: a bank 0..3 (or every
// bank with #) and, where an address is written, 0..511. Numbers count as
// written, so 32768 and more are large, not negative.
TEST(OrgDirective, RefusesBanksAndAddressesTheMachineLacks) {
  const std::string at7 = XRQ2_2048 + "%ORG 7.\n";
  const std::string badBank = "bank Number not in range 0..3";
  const LocationCase cases[] = {
      // 40000 = 78 * 512 + 64.
      {"40000 names bank 78",
       at7 + "%ORG 40000.\nEND.\n",
       4,
       {7},
       {error(3, badBank)},
       {error(3, badBank)}},
      {"65535 names bank 127",
       at7 + "%ORG 65535.\nEND.\n",
       4,
       {7},
       {error(3, badBank)},
       {error(3, badBank)}},
      // 3584 = 7 * 512: bank 7, which must not be taken for every bank.
      {"3584 names bank 7, not every bank",
       at7 + "%ORG 3584.\nEND.\n",
       4,
       {7},
       {error(3, badBank)},
       {error(3, badBank)}},
      {"2047 is bank 3, address 511", XRQ2_2048 + "%ORG 2047.\nEND.\n", 3, {2047}, {}, {}},
      {"5, * resumes no bank",
       at7 + "%ORG 5, *.\nEND.\n",
       4,
       {7},
       {error(3, badBank)},
       {error(3, badBank)}},
      // 300 mod 512 = 300.
      {"300, 5 names bank 300",
       at7 + "%ORG 300, 5.\nEND.\n",
       4,
       {7},
       {error(3, badBank)},
       {error(3, badBank)}},
      {"long form address 600",
       at7 + "%ORG 0, 600.\nEND.\n",
       4,
       {7},
       {error(3, "Illegal long Address format. Number expected")},
       {error(3, "Illegal long Address format. Number expected")}},
      {"multi-bank address 600",
       at7 + "%ORG #, 600.\nEND.\n",
       4,
       {7},
       {error(3, "Illegal Multi bank format, Number expected")},
       {error(3, "Illegal Multi bank format, Number expected")}},
      {"long form address 511 is fine", XRQ2_2048 + "%ORG 3, 511.\nEND.\n", 3, {2047}, {}, {}},
      // 40000 as a term is bank 78: not bank 0, so the term check refuses it.
      {"a term of 40000",
       at7 + "%ORG 1 + 40000.\nEND.\n",
       4,
       {7},
       {error(3, "Long Address allowed only at the 1st argument")},
       {error(3, "Long Address allowed only at the 1st argument")}},
  };
  for (const LocationCase &c : cases) expectLocationCase(c);
}

TEST(TypeDirective, SetsClassAndRomSize) {
  const LocationCase cases[] = {
      // XRQ2 reports no banks; a 1024-word ROM has bank 1.
      {"repeating the same %TYPE is accepted",
       "%TYPE XRQ2, 1024.\n%TYPE XRQ2, 1024.\n%ORG 1, 3.\nEND.\n",
       4,
       {515},
       {},
       {}},
      // The second %TYPE changes nothing: bank 2 stays beyond the ROM.
      {"a larger ROM may not follow",
       "%TYPE XRQ2, 1024.\n%TYPE XRQ2, 2048.\n%ORG 2, 3.\nEND.\n",
       4,
       {1027},
       {error(2, "%type may not be redefined")},
       {error(2, "%type may not be redefined"), error(4, "Code exceeds rom size")}},
      // The class stays XRQ2, so the long form raises nothing.
      {"another class may not follow",
       "%TYPE XRQ2, 1024.\n%TYPE XRQ1, 1024.\n%ORG 1, 3.\nEND.\n",
       4,
       {515},
       {error(2, "%type may not be redefined")},
       {error(2, "%type may not be redefined")}},
      // Last word 255.
      {"256 words",
       "%TYPE XRQ1, 256.\n%ORG 256.\nEND.\n",
       3,
       {256},
       {},
       {error(3, "Micro Code exceeds ROM size")}},
      {"size not permitted",
       "%TYPE XRQ1, 300.\nEND.\n",
       2,
       {0},
       {error(1, "Rom size not in range")},
       {error(1, "Rom size not in range")}},
      // 65535 arrives as -1.
      {"very large size",
       "%TYPE XRQ1, 65535.\nEND.\n",
       2,
       {0},
       {error(1, "Rom size not in range")},
       {error(1, "Rom size not in range")}},
      // The unknown class skips to the comma, which is no directive; an
      // illegal symbol in a directive is set aside in pass 1 and shown once.
      {"unknown class",
       "%TYPE XRQ3, 512.\nEND.\n",
       2,
       {0},
       {error(1, "Illegal or Error in romtype")},
       {error(1, "Illegal or Error in romtype"), error(1, "Illegal Symbol in directive")}},
      {"class not an identifier",
       "%TYPE 5, 512.\nEND.\n",
       2,
       {0},
       {error(1, "Illegal or Error in romtype")},
       {error(1, "Illegal or Error in romtype"), error(1, "Illegal Symbol in directive")}},
      {"comma missing",
       "%TYPE XRQ1 512.\nEND.\n",
       2,
       {0},
       {error(1, ", expected")},
       {error(1, ", expected")}},
      {"size not a number",
       "%TYPE XRQ1, X.\nEND.\n",
       2,
       {0},
       {error(1, "Symbol is not a Number")},
       {error(1, "Symbol is not a Number")}},
      // The minus is passed over; the 256 after it is no directive.
      {"negative size",
       "%TYPE XRQ1, -256.\nEND.\n",
       2,
       {0},
       {error(1, "Symbol is not a Number")},
       {error(1, "Symbol is not a Number"), error(1, "Illegal Symbol in directive")}},
      // The full stop that stands in place of the comma or the size still
      // ends the group, so the END after it is assembled.
      {"full stop in place of the comma",
       "%TYPE XRQ1.\nEND.\n",
       2,
       {0},
       {error(1, ", expected")},
       {error(1, ", expected")}},
      {"full stop in place of the size",
       "%TYPE XRQ1,.\nEND.\n",
       2,
       {0},
       {error(1, "Symbol is not a Number")},
       {error(1, "Symbol is not a Number")}},
  };
  for (const LocationCase &c : cases) expectLocationCase(c);
}

TEST(PageDirective, ReportsWhatFollowsIt) {
  const LocationCase cases[] = {
      // Pass 1 sets the illegal symbol aside; pass 2 finds both.
      {"%PAGE X",
       "%PAGE X.\nEND.\n",
       2,
       {0},
       {},
       {error(1, ". expected"), error(1, "Illegal Symbol in directive")}},
      {"%PAGE must end on its line", "%PAGE\n.\nEND.\n", 3, {0}, {}, {error(1, ". expected")}},
  };
  for (const LocationCase &c : cases) expectLocationCase(c);
}

TEST(PageDirective, StartsANewListingPage) {
  auto formFeeds = [](const std::string &text) {
    return std::count(text.begin(), text.end(), '\f');
  };
  test::TestRun plain;
  ASSERT_EQ(plain.assembleSource("NOP.\nEND.\n"), 0);
  test::TestRun paged;
  ASSERT_EQ(paged.assembleSource("NOP.\n%PAGE.\nEND.\n"), 0);
  EXPECT_EQ(formFeeds(paged.read("PROG.LST")), formFeeds(plain.read("PROG.LST")) + 1);
  // The break falls between NOP's line and the %PAGE line, and the new
  // page opens with its header.
  const std::string listing = paged.read("PROG.LST");
  const auto feed = listing.find('\f');
  ASSERT_NE(feed, std::string::npos);
  EXPECT_LT(listing.find("1 NOP."), feed);
  EXPECT_EQ(listing.find("ZELKOR Micro Assembler", feed), feed + 15);
  EXPECT_LT(feed, listing.find("2 %PAGE."));

  test::TestRun unlisted;
  EXPECT_EQ(unlisted.assembleSource("%PAGE.\nEND.\n", {"/nolist"}), 0);
  EXPECT_FALSE(unlisted.exists("PROG.LST"));
  EXPECT_EQ(endWordAddresses(unlisted.read("PROG.S19")), std::vector<unsigned>{0});
}

TEST(MacroDirective, DefinitionErrorsAreShownOnceAtTheirLine) {
  const LocationCase cases[] = {
      // Pass 1 goes on at the next line; pass 2 reads over the definition.
      {"no full stop after the body",
       "%MACRO M 'NOP' X.\n.\nEND.\n",
       3,
       {0},
       {},
       {error(1, ". expected at end of macro")}},
      // Pass 2 reads the broken string again without reporting it again.
      {"unterminated body",
       "%MACRO M 'NOP\n.\nEND.\n",
       3,
       {0},
       {},
       {error(1, "String exceeds line"), error(1, "String expected")}},
  };
  for (const LocationCase &c : cases) expectLocationCase(c);
}

TEST(MacroDirective, SecondDefinitionIsRefusedOnce) {
  test::TestRun run;
  EXPECT_EQ(run.assembleSource("%MACRO M 'NOP'.\n%MACRO M 'END'.\n@M.\n"), 5);
  EXPECT_EQ(test::lineDiagnostics(run.console),
            std::vector<std::string>{error(2, "Macro already defined")});
  // The first body stays: the call is a NOP.
  EXPECT_NE(run.read("PROG.LST").find("+ 000/FFFFFFFF         3 @M."), std::string::npos);
}

TEST(Directives, UnfinishedGroupsEndAtTheEndOfTheFile) {
  const char *sources[] = {"%ORG",  "%ORG 5 +",    "%ORG #,", "%ORG X :=", "%ORG 1,",
                           "%TYPE", "%TYPE XRQ1,", "%PAGE",   "%MACRO",    "%ORG 1; ;"};
  for (const char *source : sources) {
    SCOPED_TRACE(source);
    test::TestRun run;
    const int code = run.assembleSource(source);
    EXPECT_TRUE(code == 0 || code == 5) << code;
  }
}

} // namespace
} // namespace zelkor
