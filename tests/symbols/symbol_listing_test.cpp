/*
 * Checks the text that listLabels and listMacros write, byte for byte. A case fills the context of
 * a new ListingRun, calls one listing function and reads the file back through listing(), which
 * closes it and so comes after the last listed line. The expected text is a heading constant
 * joined with the case's entries, each line ending in CR LF. The last test sets the page length
 * and line count itself to force a new page.
 */
#include "driver/context.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelkor {
namespace {

using namespace std::string_literals;

// Writes the listing of a bare context to a file and reads it back.
struct ListingRun {
  test::TestRun dir;
  Context ctx;

  ListingRun() {
    ctx.platform = systemPlatform();
    ctx.platform.writeConsole = [](std::string_view) {};
    ctx.platform.flushConsole = [] {};
    ctx.platform.now = test::fixedTime;
    ctx.options.listingEnabled = true;
    // The longest case prints 5 heading lines and 2 entries, so at 255 lines no page break gets
    // into the expected text.
    ctx.options.pageLength = 255;
    createOutput(ctx.platform, ctx.listing.file, dir.path("PROG.LST"));
  }

  std::string listing() {
    closeOutput(ctx.platform, ctx.listing.file);
    return dir.read("PROG.LST");
  }
};

std::string lines(const std::vector<std::string> &texts) {
  std::string result;
  for (const std::string &text : texts) result += text + "\r\n";
  return result;
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Column 28 starts the three hexadecimal digits; the five = signs in columns 33 to 37 span bank,
// slash and address, as in "0/ 16". Trailing blanks count, since the comparison is exact.
const std::vector<std::string> LABEL_HEADING = {
    "$        ",
    "$ LABELS:",
    "$ =======",
    "$ Label" + blanks(19) + " Hex   dec",
    "$ =====" + blanks(19) + " ===  =====",
};

const std::vector<std::string> MACRO_HEADING = {
    "$        ",
    "$ MACROS:",
    "$ =======",
    "$ macro" + blanks(14) + "body    ",
    "$ =====" + blanks(14) + "======= ",
};

// The heading is taken by value, so appending leaves the shared constant as it was. Without
// entries the heading alone is expected.
std::vector<std::string> withHeading(std::vector<std::string> heading,
                                     const std::vector<std::string> &entries) {
  heading.insert(heading.end(), entries.begin(), entries.end());
  return heading;
}

TEST(SymbolListing, LabelLines) {
  struct Case {
    const char *what;
    void (*fill)(Context &);
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"no labels", [](Context &) {}, {}},
      // "$ LOOP" padded to 26, a blank, location 010, two blanks, 0/, 16 in 3 columns
      {"LOOP at 16 of bank 0",
       [](Context &ctx) { defineLabel(ctx, "LOOP", 16, 0); },
       {"$ LOOP" + blanks(20) + " 010  0/ 16"}},
      // location 2 * 512 + 5 = 1029 = 405 hexadecimal
      {"address 5 of bank 2",
       [](Context &ctx) { defineLabel(ctx, "FIVE", 5, 2); },
       {"$ FIVE" + blanks(20) + " 405  2/  5"}},
      // 3 * 512 + 511 = 2047 = 7FF; a name of 20 characters starts in column 3
      {"longest name, last word",
       [](Context &ctx) { defineLabel(ctx, "ABCDEFGHIJKLMNOPQRST", 511, 3); },
       {"$ ABCDEFGHIJKLMNOPQRST" + blanks(4) + " 7FF  3/511"}},
      // Z starts at slot 513, MX at 514: slot order, not the order of the
      // alphabet or of definition. Variables and macros are not listed.
      {"slot order",
       [](Context &ctx) {
         // With the key's bank byte 0, the hash of Z is 64350, and 64350 - 118 * 541 = 512 gives
         // slot 513. MX hashes to 14038, and 14038 - 25 * 541 = 513 gives slot 514.
         defineLabel(ctx, "MX", 2, 0);
         defineLabel(ctx, "Z", 1, 0);
         assignVariable(ctx, "VAR", 3, 0);
         defineMacro(ctx, "MAC", "BODY");
       },
       {"$ Z" + blanks(23) + " 001  0/  1", "$ MX" + blanks(22) + " 002  0/  2"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ListingRun run;
    c.fill(run.ctx);
    listLabels(run.ctx);
    EXPECT_EQ(run.ctx.listing.linesOnPage, static_cast<int>(5 + c.entries.size()));
    EXPECT_EQ(run.listing(), lines(withHeading(LABEL_HEADING, c.entries)));
  }
}

// A name fills columns 3 to 20, padded or cut to 18 characters, so a body starts in column 22.
// With an empty body the blank in column 21 still ends the line.
TEST(SymbolListing, MacroLines) {
  struct Case {
    const char *what;
    void (*fill)(Context &);
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"no macros", [](Context &ctx) { defineLabel(ctx, "LOOP", 16, 0); }, {}},
      {"short name",
       [](Context &ctx) { defineMacro(ctx, "INC", "AU A := A + 1"); },
       {"$ INC" + blanks(15) + " AU A := A + 1"}},
      // Only the first 18 characters of a name of 20 show.
      {"name of 20",
       [](Context &ctx) { defineMacro(ctx, "ABCDEFGHIJKLMNOPQRST", "X"); },
       {"$ ABCDEFGHIJKLMNOPQR X"}},
      {"empty body",
       [](Context &ctx) { defineMacro(ctx, "NOTHING", ""); },
       {"$ NOTHING" + blanks(11) + " "}},
      {"body of 72",
       [](Context &ctx) { defineMacro(ctx, "LONG", std::string(72, 'B')); },
       {"$ LONG" + blanks(14) + " " + std::string(72, 'B')}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ListingRun run;
    c.fill(run.ctx);
    listMacros(run.ctx);
    EXPECT_EQ(run.listing(), lines(withHeading(MACRO_HEADING, c.entries)));
  }
}

TEST(SymbolListing, HeadingStaysTogetherOnANewPage) {
  ListingRun run;
  // Three heading lines would still fit here, so a page check made line by line would split the
  // heading.
  run.ctx.options.pageLength = 20;
  run.ctx.listing.linesOnPage = 17; // 17 + 5 heading lines would overrun the page
  defineLabel(run.ctx, "LOOP", 16, 0);
  listLabels(run.ctx);
  const std::string text = run.listing();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text[0], '\f');
  // The page header's three lines, then the heading and the entry.
  const std::string expectedTail =
      lines(withHeading(LABEL_HEADING, {"$ LOOP" + blanks(20) + " 010  0/ 16"}));
  // A shorter text would make the subtraction below wrap around and substr throw.
  ASSERT_GE(text.size(), expectedTail.size());
  EXPECT_EQ(text.substr(text.size() - expectedTail.size()), expectedTail);
  EXPECT_EQ(test::linesOf(text.substr(1, text.size() - 1 - expectedTail.size())).size(), 3u);
  // The count restarts with the new page: 9, not 17 + 9.
  EXPECT_EQ(run.ctx.listing.linesOnPage, 3 + 5 + 1);
}

} // namespace
} // namespace zelkor
