#include "output/output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor {
namespace {

TEST(Formatting, HexText) {
  struct Case {
    std::uint32_t value;
    int digits;
    std::string want;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {0x123,      3, "123"},
      {0x123,      8, "00000123"},      // leading zeros up to n digits
      {0x123,      2, "23"},            // only the low n digits
      {0x123,      0, ""},
      {0xABCDEF01, 8, "ABCDEF01"},      // upper-case letters
      {0xFFFFFFFF, 8, "FFFFFFFF"},
      {0x0000000A, 1, "A"},
      {0x80000000, 8, "80000000"},      // the top nibble
      {0x7FF,      3, "7FF"},           // the highest location of a four-bank ROM
      {0x800,      3, "800"},           // 2048 still fits three digits
      {0x12345,    9, "00012345"},      // never more than 8 digits
      {0x12345,   -1, ""},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(hexText(c.value, c.digits), c.want);
  }
}

TEST(Formatting, IntToText) {
  struct Case {
    std::int16_t value;
    std::string want;
  };
  const std::vector<Case> cases = {
      {0, "0"}, {7, "7"}, {100, "100"}, {-1, "-1"}, {32767, "32767"}, {-32768, "-32768"},
  };
  for (const Case &c : cases) EXPECT_EQ(intToText(c.value), c.want);
}

TEST(Formatting, Replicate) {
  EXPECT_EQ(replicate('-', 9), "---------");
  EXPECT_EQ(replicate('-', 0), "");
  EXPECT_EQ(replicate('=', 80), std::string(80, '='));
  EXPECT_EQ(replicate('=', 81), std::string(80, '=')); // above 80 is taken as 80
  EXPECT_EQ(replicate('=', 255), std::string(80, '='));
  EXPECT_EQ(replicate('=', -3), "");
}

TEST(Formatting, PadRight) {
  struct Case {
    std::string text;
    int width;
    std::string want;
  };
  const std::string long300(300, 'x');
  const std::vector<Case> cases = {
      {"AB", 4, "AB  "},
      {"ABCDEF", 4, "ABCD"},
      {"AB", 2, "AB"},
      {"AB", 0, ""},
      {"", 3, "   "},
      {"$ LOOP", 26, "$ LOOP                    "},
      {"AB", 255, "AB" + std::string(253, ' ')},
      {long300, 255, std::string(255, 'x')},
      {"AB", 300, "AB" + std::string(253, ' ')}, // widths stay within 0..255
      {"AB", -1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text + "/" + std::to_string(c.width));
    EXPECT_EQ(padRight(c.text, c.width), c.want);
  }
}

TEST(Formatting, TrimRightAndTrimLeft) {
  struct Case {
    std::string text;
    std::string right;
    std::string left;
  };
  const std::vector<Case> cases = {
      // text        trimRight    trimLeft
      {"   ", " ", ""}, // blanks only: one blank stays on the right, none on the left
      {" ", " ", ""},           {"", "", ""},           {"AB", "AB", "AB"},
      {"AB  ", "AB", "AB  "},   {"  AB", "  AB", "AB"}, {"  A B  ", "  A B", "A B  "},
      {"AB\t", "AB\t", "AB\t"}, // only blanks are trimmed
      {"\tAB", "\tAB", "\tAB"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("[" + c.text + "]");
    EXPECT_EQ(trimRight(c.text), c.right);
    EXPECT_EQ(trimLeft(c.text), c.left);
  }
}

TEST(Formatting, UpperCaseChangesOnlyTheLettersAToZ) {
  EXPECT_EQ(upperCase("abz"), "ABZ");
  EXPECT_EQ(upperCase("Loop_1: nop."), "LOOP_1: NOP.");
  // The neighbours of a and z in the character set, and 8-bit characters.
  EXPECT_EQ(upperCase("`a{z@Z[\xE0\xFF"), "`A{Z@Z[\xE0\xFF");
  EXPECT_EQ(upperCase(""), "");
}

// The copy goes in steps of sixteen and eight with an overlapping last step:
// every length up to three steps, out of place, must change exactly a..z of
// the first n bytes, leave the source as it was and write nothing beyond n.
TEST(Formatting, CopyUpperCaseOfEveryLength) {
  const std::string pattern = "`az{@AZ[\xE0\xFFmq0_ ";
  for (std::size_t n = 0; n <= 48; ++n) {
    SCOPED_TRACE(n);
    std::string in;
    while (in.size() < n) in += pattern;
    in.resize(n);
    const std::string before = in;
    std::string out(n + 4, '#');
    copyUpperCase(out.data(), in.data(), n);
    std::string expected = in;
    for (char &c : expected)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    EXPECT_EQ(out, expected + "####");
    EXPECT_EQ(in, before);
  }
}

// The text goes in two overlapping copies of one width (or in one piece past
// SHORT_COPY_LIMIT): every length around each width, cut and blank-extended,
// must give exactly the field, read nothing but the text and write nothing
// beyond the field.
TEST(Formatting, PutPaddedRightOfEveryLength) {
  for (const std::size_t width : std::vector<std::size_t>{0, 1, 20, 24, 40}) {
    for (std::size_t n = 0; n <= 40; ++n) {
      SCOPED_TRACE(std::to_string(width) + "/" + std::to_string(n));
      std::string text;
      for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('A' + i % 26);
      // Only the text's own bytes lie in the view; a byte beyond it would show.
      const std::string source = text + "##########";
      std::string out(width + 4, '*');
      const char *const end = putPaddedRight(out.data(), std::string_view(source.data(), n), width);
      EXPECT_EQ(end, out.data() + width);
      std::string expected = text.substr(0, width);
      expected.resize(width, ' ');
      EXPECT_EQ(out, expected + "****");
    }
  }
}

TEST(Formatting, SplitFirstWord) {
  struct Case {
    std::string text;
    std::string word;
    std::string rest;
  };
  const std::vector<Case> cases = {
      {"  ONE TWO  THREE", "ONE", "TWO  THREE"},
      {"ONE", "ONE", ""},
      {"  ONE", "ONE", ""},
      {"ONE   ", "ONE", ""}, // the rest is left-trimmed, so blanks only leave nothing
      {"ONE  TWO ", "ONE", "TWO "},
      {"", "", ""},
      {"   ", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("[" + c.text + "]");
    std::string text = c.text;
    std::string word = "old";
    splitFirstWord(text, word);
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(text, c.rest);
  }
}

TEST(Formatting, LongTextsAreCutTo255Characters) {
  // Cut first, then trimmed: no blank is left at the end.
  EXPECT_EQ(trimRight(std::string(254, 'x') + std::string(10, ' ') + "y"), std::string(254, 'x'));
  EXPECT_EQ(trimLeft("  " + std::string(300, 'x')), std::string(255, 'x'));
  EXPECT_EQ(upperCase(std::string(300, 'a')), std::string(255, 'A'));
}

TEST(Formatting, RightAlignedNumbersKeepTheirDigitsWhenWider) {
  struct Case {
    long value;
    int width;
    std::string want;
  };
  // Each digit count in four columns and more, where leading zeros become
  // blanks a pair at a time, and the narrower fields.
  // clang-format off
  const std::vector<Case> cases = {
      {0,          4, "   0"},
      {7,          4, "   7"},
      {9,          4, "   9"},
      {10,         4, "  10"},
      {99,         4, "  99"},
      {100,        4, " 100"},
      {305,        4, " 305"},
      {999,        4, " 999"},
      {1000,       4, "1000"},
      {9999,       4, "9999"},
      {42,         6, "    42"},
      {1007,       7, "   1007"},
      {10000,      4, "10000"},      // pushes what follows to the right
      {5,          3, "  5"},
      {123,        2, "123"},
      {0,          0, "0"},
      {4294967295, 4, "4294967295"},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(rightAligned(c.value, c.width), c.want);
  }
  EXPECT_EQ(padLeft("WARNING", 5), "WARNING");
  EXPECT_EQ(padLeft("ERROR", 8), "   ERROR");
}

} // namespace
} // namespace zelkor
