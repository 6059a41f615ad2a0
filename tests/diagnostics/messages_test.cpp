#include "diagnostics/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelkor {

namespace {

// Every number the catalogue knows, 227 (built, no stored template), 235
// (a failed write of an output file) and 236 (a damaged symbol file) included:
// 163 numbers.
const std::vector<int> CatalogueNumbers = {
    1,   2,   3,   4,   5,   6,   8,   10,  11,  12,  14,  16,  18,  20,  21,  22,  23,  25,  26,
    27,  28,  29,  30,  32,  33,  35,  37,  38,  39,  40,  42,  43,  44,  45,  47,  48,  50,  51,
    52,  53,  54,  56,  57,  59,  60,  61,  64,  65,  66,  67,  68,  69,  70,  73,  74,  75,  76,
    77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  92,  94,  96,  97,  98,
    99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 110, 112, 113, 114, 121, 122, 123, 124, 125,
    126, 127, 128, 129, 130, 131, 132, 133, 134, 136, 139, 140, 141, 142, 143, 145, 148, 149, 150,
    151, 152, 153, 170, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214,
    215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233,
    234, 235, 236, 254, 255, 501, 502, 503, 504, 505, 506,
};

} // namespace

TEST(Messages, CatalogueHoldsExactlyItsNumbers) {
  // 161 numbers of errors and warnings, counting 227, plus 235 and 236.
  ASSERT_EQ(CatalogueNumbers.size(), 163u);
  std::vector<int> stored;
  for (int n = -1000; n <= 70000; ++n)
    if (messageTemplate(n) != nullptr) stored.push_back(n);
  std::vector<int> expected;
  for (int n : CatalogueNumbers)
    if (n != 227) expected.push_back(n);
  EXPECT_EQ(stored, expected); // 161 stored templates
  EXPECT_EQ(messageTemplate(227), nullptr);
  EXPECT_STREQ(messageTemplate(235), "Can't write file");
}

TEST(Messages, EveryCodeOfEveryTemplateIsReplaced) {
  // No template holds an "@" other than a code, so no "@" may survive.
  for (int n : CatalogueNumbers) {
    SCOPED_TRACE(n);
    const std::string text = messageText(n, 3);
    EXPECT_EQ(text.find('@'), std::string::npos) << text;
    EXPECT_FALSE(text.empty());
  }
}

TEST(Messages, TemplatesExpandToTheirWords) {
  struct Case {
    int number;
    const char *want;
  };
  // Hand-expanded with A Address, B bank, C Condition, D Directive, E Entry,
  // F found, G in range, H Channel, I Illegal, J exclusive, K expected,
  // L location, N Number, O Option, P Function, Q expression, R Error in,
  // S Symbol, T Too many, U use of, V A bus, W write, Y Micro Code, Z & RMER is.
  const Case cases[] = {
      {1, "Illegal Symbol"},                                 // "@I @S"
      {4, "Unexpected end of file"},                         // "Un@K end of file"
      {8, "Too many digits in hex Number"},                  // "@T digits in hex @N"
      {16, "Duplicate label"},                               // no codes
      {20, "Illegal use of Shiftr & write SR"},              // "@I @U Shiftr & @W SR"
      {21, "Illegal use of write MER & Channel #"},          // "@I @U @W MER & @H #"
      {26, "RAM Address greater than $FE"},                  // "$FE" is no code
      {29, "Channel Number > 15"},                           // "@H @N > 15"
      {43, "Illegal Conditional value"},                     // "@I @Cal value"
      {50, "Write & RMER is Illegal"},                       // "Write @Z @I"
      {51, "A bus src & RMER is Illegal"},                   // "@V src @Z @I"
      {56, "Error in expression"},                           // "@R @Q"
      {57, "Data not in range 0..255"},                      // "Data not @G 0..255"
      {77, "Directive delimiter expected"},                  // "@D delimiter @K"
      {80, "Function Number not in range 0..15"},            // "@P @N not @G 0..15"
      {81, "Illegal Symbol in Entry Directive"},             // "@I @S in @E @D"
      {83, "Illegal Entry Condition Option"},                // "@I @E @C @O"
      {84, "Error in Entry Condition expansion"},            // "@R @E @C expansion"
      {89, "Entry Address already occupied by code"},        // "@E @A already occupied by code"
      {92, "Undefined Entry found"},                         // "Undefined @E @F"
      {97, "Micro Code exceeds ROM size"},                   // "@Y exceeds ROM size"
      {100, "pac & config assignment are exclusive"},        // "... are @J"
      {122, "%type may not be redefined"},                   // "%" is no code marker
      {124, "Illegal long Address format. Number expected"}, // "@I long @A format. @N expected"
      {126, "Label location is not in the current bank"},    // "Label @L is not in the current @B"
      {127, "NONE parameter not supported, Decoded as PRM7"},
      {128, "Micro Code defined in location bank"},         // "@Y defined in @L @B"
      {200, "Too many Flag expressions"},                   // "@T Flag @Qs"
      {208, "Can't write Symbol table file"},               // "Can't @W @S table file"
      {212, "Illegal use of Multi bank Symbol"},            // "@I @U Multi @B @S"
      {215, "Listing file page size not in range 10..255"}, // "... not @G 10..255"
      {227, "Line length exceeds 100 characters"},          // built around the scanned length
      {232, ". expected at end of macro"},                  // ". @K at end of macro"
      {235, "Can't write file"},
      {236, "Damaged Symbol table file"}, // @S
      {254, "Pass 1 Error/Warning table is full"},
      {255, "Error/Warning table is full"},
      {503, "Undefined entry points found"}, // "Undefined entry points @F"
      {505, "Function number redefined"},    // "@P number redefined"
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(messageText(c.number, 3), c.want);
  }
}

TEST(Messages, NumbersWithoutTemplatePrintAsRightAlignedNumbers) {
  struct Case {
    int number;
    int width;
    std::string want;
  };
  const Case cases[] = {
      {137, 3, "137"},                       // reported by %ENTRY, but no template
      {144, 3, "144"},                       // reported by a RAM transfer, no template
      {7, 1, "7"},                           // fills its field exactly
      {7, 3, "  7"},                         // two blanks fill the field of 3
      {9, 2, " 9"},                          // one blank
      {137, 1, "137"},                       // wider than the field: written in full
      {7, 0, "7"},                           // no field at all
      {0, 1, "0"},                           // below the first error
      {507, 3, "507"},                       // beyond the warnings
      {300, 3, "300"},                       // between the errors and the warnings
      {65535, 3, "65535"},                   // the largest 16-bit number, in full
      {-1, 1, "-1"},                         // a negative number is no catalogue number
      {7, 255, std::string(254, ' ') + "7"}, // the widest field an 8-bit width gives
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " width " << c.width);
    EXPECT_EQ(messageText(c.number, c.width), c.want);
  }
  // The field width never stretches a text beyond 255 characters.
  EXPECT_EQ(messageText(7, 1000).size(), 255u);
  // The width matters only for numbers without a template.
  EXPECT_EQ(messageText(16, 40), "Duplicate label");
}

TEST(Messages, ExpandTemplateScansOnceFromLeftToRight) {
  struct Case {
    const char *text;
    const char *want;
  };
  const Case cases[] = {
      {"", ""},
      {"@", "@"}, // shorter than 2: unchanged
      {"x", "x"},
      {"a@", "a@"},            // a final "@" stays, the text ends there
      {"@@", "@@"},            // "@" and any other character stay
      {"@@A", "@@A"},          // the second "@" was taken as the first one's character
      {"@@@A", "@@Address"},   // ... so the code after them is still found
      {"@Cal", "Conditional"}, // the word directly followed by "al"
      {"@a", "@a"},            // lower-case letter: no code, kept with its letter
      {"x@bY", "x@bY"},
      {"@1@B", "@1bank"},
      {"@A@", "Address@"},
      {"@AB", "AddressB"},        // only the letter right after "@" counts
      {"@M@X", "MinimumMaximum"}, // words no template uses are still there
      {"@Z.", "& RMER is."},
      {"no codes at all", "no codes at all"},
      {"@[@]", "@[@]"}, // characters just outside A..Z
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(expandTemplate(c.text), c.want);
  }
}

TEST(Messages, ExpandTemplateCutsTo255Characters) {
  // 30 codes of 10-character words give 300 characters: 25 whole words and "Micro".
  std::string codes;
  for (int i = 0; i < 30; ++i) codes += "@Y";
  std::string want;
  for (int i = 0; i < 25; ++i) want += "Micro Code";
  want += "Micro";
  EXPECT_EQ(expandTemplate(codes), want);
  EXPECT_EQ(expandTemplate(std::string(300, 'x')), std::string(255, 'x'));
}

TEST(Messages, PrintedMessageOfStoredEntries) {
  using enum DiagnosticKind;
  struct Case {
    int stored;
    DiagnosticKind kind;
    int width;
    const char *want;
  };
  const Case cases[] = {
      {2, WARNING, 1, "Not XRQ1 Compatible code"},      // printed as 502
      {2, ERROR, 1, "Can't open file"},                 // printed as 2
      {1, WARNING, 1, "Duplicate Include File Found"},  // 501
      {3, WARNING, 1, "Undefined entry points found"},  // 503, "@F" expanded
      {255, WARNING, 3, "Error/Warning table is full"}, // full table whatever the kind
      {255, ERROR, 3, "Error/Warning table is full"},
      {254, ERROR, 3, "Pass 1 Error/Warning table is full"},
      {7, WARNING, 1, "507"}, // no template, wider than the field
      {7, ERROR, 1, "7"},
      {137, ERROR, 3, "137"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(printedMessage(c.stored, c.kind, c.width), c.want);
  }
}

} // namespace zelkor
