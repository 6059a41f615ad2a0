#include "assembler/token_fields.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelkor {

namespace {

std::vector<int> lineErrors(const Context &ctx) {
  std::vector<int> numbers;
  for (std::size_t i = 0; i < ctx.diagnostics.line.count; ++i)
    numbers.push_back(ctx.diagnostics.line.entries[i].number);
  return numbers;
}

// A B-source field table of our own: 3 bits at bit 14, rows out of name order.
KeywordTable bSourceFixture() {
  KeywordTable table;
  table.fieldMask = 0xFFFFFFF8;
  table.fieldShift = 14;
  const KeywordEntry rows[] = {{"ZERO", 7, KW_REGISTER},
                               {"SR", 2, KW_REGISTER},
                               {"P", 0, KW_REGISTER},
                               {"A", 1, KW_REGISTER}};
  for (const KeywordEntry &row : rows) table.rows[table.count++] = row;
  sortKeywordTable(table);
  return table;
}

class FieldSetters : public ::testing::Test {
protected:
  Context ctx;
  std::string console;
  KeywordTable table = bSourceFixture();

  void SetUp() override {
    ctx.platform.writeConsole = [this](std::string_view text) { console.append(text); };
    ctx.platform.now = test::fixedTime;
    ctx.passNumber = 2;
  }

  void token(TokenClass cls, std::string text) {
    ctx.token.currentClass = cls;
    ctx.token.tokenText = std::move(text);
  }

  // Scans `text` as the input, with the first token current.
  void scan(std::string_view text) {
    startCommandLine(ctx, text);
    nextToken(ctx);
  }

  MicroWord &word() { return ctx.store.statement.word; }
};

const ClassSet TO_SEPARATOR{TK_SEMICOLON, TK_PERIOD};

TEST(FieldWrites, WriteFieldChangesOnlyItsBits) {
  struct Case {
    std::uint32_t mask;
    unsigned shift;
    std::uint32_t value;
    MicroWord start, want;
  };
  const Case cases[] = {
      {0xFFFFFFF0, 0, 0x3, 0xFFFFFFFF, 0xFFFFFFF3},
      {0xFFFFFFFE, 31, 0x0, 0xFFFFFFFF, 0x7FFFFFFF},
      {0xFFFFFFF0, 25, 0x5, 0x00000000, 0x0A000000}, // A_SRC: 5 << 25
      // Too wide a value is cut to its field: 0xFF & 7 = 7 at bit 14 = 1C000.
      {0xFFFFFFF8, 14, 0xFF, 0x00000000, 0x0001C000},
      // RAM_ADDR is 9 bits at bit 2: 0x3FF & 1FF = 1FF, << 2 = 7FC.
      {0xFFFFFE00, 2, 0x3FF, 0x00000000, 0x000007FC},
      // A field shifted out of the word has no bits: nothing changes.
      {0xFFFFFFFE, 32, 0x1, 0x12345678, 0x12345678},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shift);
    MicroWord word = c.start;
    writeField(word, c.mask, c.shift, c.value);
    EXPECT_EQ(word, c.want) << std::hex << word;
    MicroWord byField = c.start;
    writeField(byField, Field{c.mask, c.shift}, c.value);
    EXPECT_EQ(byField, c.want);
  }
}

TEST(FieldWrites, AndInKeepsTheAndOfBothValuesWriteKeepsTheLast) {
  // A_SRC (bits 28-25): 9 then 5.
  MicroWord anded = ~MicroWord{0};
  andInField(anded, A_SRC.mask, A_SRC.shift, 0x9);
  andInField(anded, A_SRC.mask, A_SRC.shift, 0x5);
  EXPECT_EQ(anded, 0xE3FFFFFFu); // 9 & 5 = 1: E1FFFFFF | 1 << 25
  MicroWord written = ~MicroWord{0};
  writeField(written, A_SRC, 0x9);
  writeField(written, A_SRC, 0x5);
  EXPECT_EQ(written, 0xEBFFFFFFu); // E1FFFFFF | 5 << 25

  // 0x10 has no bit inside B_SRC (3 bits at 14): the field becomes 0, bit 18 stays.
  MicroWord wide = ~MicroWord{0};
  andInField(wide, B_SRC.mask, B_SRC.shift, 0x10);
  EXPECT_EQ(wide, 0xFFFE3FFFu);

  // Whole-word masks of SHIFT and CCL (field FFF9FFFF at 0): CCL clears bit 17,
  // SHIFT bit 18.
  MicroWord carry = ~MicroWord{0};
  andInField(carry, 0xFFF9FFFF, 0, 0xFFFDFFFF);
  EXPECT_EQ(carry, 0xFFFDFFFFu);
  andInField(carry, 0xFFF9FFFF, 0, 0xFFFBFFFF);
  EXPECT_EQ(carry, 0xFFF9FFFFu);

  MicroWord outside = 0xFFFFFFFF;
  andInField(outside, 0xFFFFFFFE, 40, 0);
  EXPECT_EQ(outside, 0xFFFFFFFFu);
}

TEST_F(FieldSetters, SetFieldFromTokenAndsInTheRowOrReportsTheCallersError) {
  struct Case {
    TokenClass cls;
    const char *text;
    int error;
    bool accepted;
    MicroWord want;
    std::vector<int> errors;
  };
  const Case cases[] = {
      // A is 1: FFFFFFFF & (1 << 14 | ~1C000) = FFFE7FFF.
      {KW_REGISTER, "A", 52, true, 0xFFFE7FFF, {}},
      {KW_REGISTER, "ZERO", 52, true, 0xFFFFFFFF, {}},
      {TK_IDENT, "A", 52, false, 0xFFFFFFFF, {52}},       // in the table, class not accepted
      {KW_REGISTER, "DIOB", 52, false, 0xFFFFFFFF, {52}}, // not in the table
      {KW_REGISTER, "DIOB", 0, false, 0xFFFFFFFF, {}},    // no error wanted
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    clearLineDiagnostics(ctx);
    ctx.diagnostics.passErrorCount = 0;
    word() = ~MicroWord{0};
    token(c.cls, c.text);
    EXPECT_EQ(setFieldFromToken(ctx, {KW_REGISTER}, table, c.error, {}), c.accepted);
    EXPECT_EQ(word(), c.want) << std::hex << word();
    EXPECT_EQ(lineErrors(ctx), c.errors);
    EXPECT_EQ(ctx.token.tokenText, c.text); // never moves on by itself
  }
}

TEST_F(FieldSetters, RefusedTokenSkipsToTheCallersSet) {
  scan("FOO BAR ; BAZ");
  EXPECT_FALSE(setFieldFromToken(ctx, {KW_REGISTER}, table, 52, {}));
  EXPECT_EQ(ctx.token.tokenText, "FOO"); // no skip set: the caller sees it again
  EXPECT_FALSE(setFieldFromToken(ctx, {KW_REGISTER}, table, 52, TO_SEPARATOR));
  EXPECT_EQ(ctx.token.currentClass, TK_SEMICOLON);
  EXPECT_EQ(lineErrors(ctx), std::vector<int>{52});

  scan("FOO BAR");
  EXPECT_FALSE(expectClass(ctx, {TK_NUMBER}, 0, TO_SEPARATOR));
  EXPECT_EQ(ctx.token.currentClass, TK_EOF); // the skip ends at the end of the input
}

TEST_F(FieldSetters, FixedRowAndsInTheNamedRow) {
  // The row and the field of the prepared B-source table, found when the
  // test is built.
  setFixedField(ctx.store.statement.word, fixedRow(&KeywordTables::bSource, "SR"));
  EXPECT_EQ(word(), 0xFFFEBFFFu); // 2 << 14 | ~1C000
  setFixedField(ctx.store.statement.word, fixedRow(&KeywordTables::bSource, "NOTHERE"));
  EXPECT_EQ(word(), 0xFFFEBFFFu);
  static_assert(fixedRow(&KeywordTables::shiftOp, ":=>>").found);
  static_assert(!fixedRow(&KeywordTables::bSource, "NOTHERE").found);
}

TEST_F(FieldSetters, ExpectClassAndKeyword) {
  token(TK_IDENT, "THEN");
  EXPECT_TRUE(expectClass(ctx, {TK_IDENT, TK_NUMBER}, 40, TO_SEPARATOR));
  EXPECT_TRUE(expectKeyword(ctx, TK_IDENT, "THEN", 44, {}));
  EXPECT_TRUE(lineErrors(ctx).empty());

  token(TK_IDENT, "THAN");
  EXPECT_FALSE(expectKeyword(ctx, TK_IDENT, "THEN", 44, {}));
  EXPECT_EQ(ctx.token.tokenText, "THAN");
  token(KW_REGISTER, "THEN"); // right text, wrong class
  EXPECT_FALSE(expectKeyword(ctx, TK_IDENT, "THEN", 45, {}));
  EXPECT_EQ(lineErrors(ctx), (std::vector<int>{44, 45}));

  clearLineDiagnostics(ctx);
  ctx.diagnostics.passErrorCount = 0;
  scan("FOO BAR , BAZ");
  EXPECT_FALSE(expectClass(ctx, {TK_NUMBER}, 40, {TK_COMMA, TK_SEMICOLON}));
  EXPECT_EQ(ctx.token.currentClass, TK_COMMA);
  EXPECT_EQ(lineErrors(ctx), std::vector<int>{40});
}

TEST_F(FieldSetters, NextNameToLookUpGivesReservedWordsNoClass) {
  scan("X NOP 5 AU");
  nextNameToLookUp(ctx);
  EXPECT_EQ(ctx.token.currentClass, TK_IDENT);
  EXPECT_EQ(ctx.token.tokenText.view(), "NOP");
  nextNameToLookUp(ctx);
  EXPECT_EQ(ctx.token.currentClass, TK_NUMBER);
  // The scanner's setting is back after each step.
  EXPECT_FALSE(ctx.scanner.namesOnly);
  nextToken(ctx);
  EXPECT_EQ(ctx.token.currentClass, KW_AU);
}

// The parsers step to a name with nextNameToLookUp where their own table
// decides on it: a reserved word must then be refused as it would be with
// its class. So those tables hold no reserved word, but for the ones whose
// class the parser takes as a name's (PAC as the value of PIN, the PIN
// condition of %ENTRY and of a branch, the registers of a RAM transfer, of
// the RAM option of %ENTRY, of the AU's terms and of its destination).
TEST(FieldSetterTables, WordsReadWithoutTheirClassAreNoReservedWords) {
  const KeywordTables &tables = PREPARED_KEYWORDS;
  struct Case {
    const KeywordTable *table;
    TokenClass taken; // the class of a reserved word the parser takes as a name
    bool flagNames;   // the table's rows are operation_flag, read as the flag
  };
  const Case cases[] = {
      {&tables.psc, KW_PAC, false},
      {&tables.pac, TK_NONE, false},
      {&tables.tbs, TK_NONE, false},
      {&tables.ramAddr, TK_NONE, false},
      {&tables.flush, TK_NONE, false},
      {&tables.flagOp, TK_NONE, true},
      {&tables.entryCond, KW_PIN, false},
      {&tables.entryPrm, TK_NONE, false},
      {&tables.ramReg, KW_REGISTER, false},
      {&tables.aSource, KW_REGISTER, false},
      {&tables.bSource, KW_REGISTER, false},
      {&tables.cond, KW_PIN, false},
      {&tables.entryRamReg, KW_REGISTER, false},
      {&tables.polarity, TK_NONE, false},
      {&tables.auDest, KW_REGISTER, false},
  };
  for (const Case &c : cases) {
    for (std::size_t i = 0; i < c.table->count; ++i) {
      std::string_view word =
          keyword_index::keyPart(std::string_view(c.table->rows[i].name.data(), KEY_LENGTH));
      if (c.flagNames) word.remove_prefix(word.find('_') + 1);
      const KeywordHit reserved = lookupKeyword(tables.main, word);
      EXPECT_TRUE(!reserved.found || reserved.tokenClass == c.taken) << word;
    }
  }
}

// The parsers that tell a keyword's row by its text rely on classHasWords:
// it holds for the class's words exactly, not for fewer, more or others.
static_assert(classHasWords(KW_FLOW, {"GOTO", "CALL", "RETURN"}));
static_assert(!classHasWords(KW_FLOW, {"GOTO", "CALL"}));
static_assert(!classHasWords(KW_FLOW, {"GOTO", "CALL", "RETURN", "JUMP"}));
static_assert(!classHasWords(KW_SEQ, {"GOTO", "CALL", "RETURN"}));

TEST_F(FieldSetters, ExpectSeparatorReports65AndSkipsToTheNextOne) {
  for (TokenClass separator : {TK_SEMICOLON, TK_PERIOD}) {
    token(separator, "");
    expectSeparator(ctx);
    EXPECT_EQ(ctx.token.currentClass, separator);
  }
  EXPECT_TRUE(lineErrors(ctx).empty());

  scan("FOO BAR . BAZ");
  expectSeparator(ctx);
  EXPECT_EQ(ctx.token.currentClass, TK_PERIOD);
  EXPECT_EQ(lineErrors(ctx), std::vector<int>{65});
}

TEST_F(FieldSetters, ExpectDirectiveClassGivesUpTheLine) {
  test::TestRun dir;
  dir.write("D.ASC", "ALPHA BETA GAMMA\nDELTA EPSILON\n");
  const auto capture = ctx.platform.writeConsole;
  ctx.platform = systemPlatform();
  ctx.platform.writeConsole = capture;
  ctx.platform.now = test::fixedTime;
  ASSERT_TRUE(openInput(ctx.platform, ctx.source.mainFile, dir.path("D.ASC")));
  restartInput(ctx);
  nextToken(ctx);
  ASSERT_EQ(ctx.token.tokenText, "ALPHA");

  EXPECT_TRUE(expectDirectiveClass(ctx, {TK_IDENT}, 73));
  EXPECT_EQ(ctx.token.tokenText, "ALPHA");

  EXPECT_FALSE(expectDirectiveClass(ctx, {TK_NUMBER}, 73));
  EXPECT_EQ(ctx.token.tokenText, "DELTA"); // BETA and GAMMA are dropped
  EXPECT_EQ(ctx.source.lineNumber, 2);
  EXPECT_TRUE(ctx.diagnostics.runErrors.test(73)); // printed when line 1 was finished

  EXPECT_FALSE(expectDirectiveClass(ctx, {TK_NUMBER}, 0));
  EXPECT_EQ(ctx.token.currentClass, TK_EOF);
  closeInput(ctx.platform, ctx.source.mainFile);
}

} // namespace

} // namespace zelkor
