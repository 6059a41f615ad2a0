#include "driver/context.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

namespace zelkor {
namespace {

struct Token {
  TokenClass cls;
  std::string text;
  std::int32_t value;
  std::string string;
  int column;
};

struct Scanned {
  std::vector<Token> tokens; // up to and including the end of file
  ErrorSet errors;
  std::string console;
};

// A source text in S.ASC, opened for reading as pass 2 reads it; the console
// goes to `console`.
class SourceReading {
public:
  SourceReading(std::string_view source, std::string &console) {
    run_.write("S.ASC", source);
    ctx.platform = systemPlatform();
    ctx.platform.writeConsole = [&console](std::string_view t) { console.append(t); };
    ctx.names.sourceFileName = "S.ASC";
    EXPECT_TRUE(openInput(ctx.platform, ctx.source.mainFile, run_.path("S.ASC")));
    ctx.passNumber = 2;
    restartInput(ctx);
  }
  ~SourceReading() { closeInput(ctx.platform, ctx.source.mainFile); }
  SourceReading(const SourceReading &) = delete;
  SourceReading &operator=(const SourceReading &) = delete;

  Context ctx;

private:
  test::TestRun run_;
};

// Scans a source text as pass 2 would read it, token by token.
Scanned scan(std::string_view source, bool hashAsSymbol = false) {
  Scanned result;
  SourceReading reading(source, result.console);
  Context &ctx = reading.ctx;
  for (int guard = 0; guard < 1000; ++guard) {
    ctx.scanner.hashAsSymbol = hashAsSymbol;
    nextToken(ctx);
    const CurrentToken &t = ctx.token;
    result.tokens.push_back(
        {t.currentClass, t.tokenText.str(), t.tokenValue, t.stringText, t.tokenColumn});
    if (t.currentClass == TK_EOF) break;
  }
  result.errors = ctx.diagnostics.runErrors;
  return result;
}

using test::errorsOf;

TEST(Scanner, NumbersWrapAndReportAsDesigned) {
  struct Case {
    const char *text;
    TokenClass cls;
    std::int32_t value;
    std::initializer_list<int> errors;
  };
  const Case cases[] = {
      {"65535", TK_NUMBER, -1, {}},
      {"$FFFF", TK_NUMBER, -1, {}},
      {"#%1111111111111111", TK_IMMEDIATE, -1, {}},
      {"70000", TK_NUMBER, 4464, {}},    // 70000 - 65536
      {"99999", TK_NUMBER, -31073, {}},  // 99999 - 65536 = 34463, as signed 16 bits
      {"123456", TK_NUMBER, -7616, {5}}, // six digits; 123456 - 65536 = 57920 - 65536
      {"$12345", TK_NUMBER, 9029, {8}},  // five hex digits; 0x2345
      {"#$1F", TK_IMMEDIATE, 31, {}},
      {"$1F", TK_NUMBER, 31, {}},
      {"$1f", TK_NUMBER, 31, {}},     // the line is upper-cased anyway
      {"#A", TK_IMMEDIATE, 0, {203}}, // the A is consumed as a bad digit
      {"#%102", TK_IMMEDIATE, 2, {}}, // binary 10, then the number 2 follows
      {"#%", TK_IMMEDIATE, 0, {11}},  // the blank after % is a bad binary digit
      {"$G", TK_NUMBER, 0, {6}},
      {"#%11111111111111111", TK_IMMEDIATE, -1, {10}}, // 17 binary digits wrap to 0xFFFF
      {"32768", TK_NUMBER, -32768, {}},
      {"0", TK_NUMBER, 0, {}},
  };
  // Each number at the end of the line and with a token after it, where it
  // is read inside the text.
  for (const Case &c : cases) {
    for (const std::string &text : {std::string(c.text), std::string(c.text) + " ."}) {
      SCOPED_TRACE(text);
      const Scanned s = scan(text);
      ASSERT_GE(s.tokens.size(), 2u);
      EXPECT_EQ(s.tokens[0].cls, c.cls);
      EXPECT_EQ(s.tokens[0].value, c.value);
      EXPECT_EQ(s.errors, errorsOf(c.errors));
    }
  }
}

TEST(Scanner, NamesStringsAndOperators) {
  struct Case {
    const char *text;
    std::vector<TokenClass> classes; // before the end of file
    std::initializer_list<int> errors;
  };
  const Case cases[] = {
      {"%0101", {TK_IDENT}, {}}, // % always starts a name
      {"M/TSR", {TK_IDENT}, {}}, // / continues a name in source text
      {":=R>", {TK_ASSIGN_ROTATE}, {}},
      {":=<< :=>>", {TK_ASSIGN_SHL, TK_ASSIGN_SHR}, {}},
      {":=RX", {TK_INVALID, TK_IDENT}, {1}}, // the X stays current
      {":=>", {TK_INVALID}, {1}},
      {":=", {TK_ASSIGN}, {}},
      {":", {TK_COLON}, {}},
      {":= X", {TK_ASSIGN, TK_IDENT}, {}},
      {"< X", {TK_INVALID, TK_IDENT}, {75}},
      {"<- -> - ! ( ) , ; * / = + : .",
       {TK_FROM, TK_TO, TK_MINUS, TK_BANG, TK_LPAREN, TK_RPAREN, TK_COMMA, TK_SEMICOLON, TK_STAR,
        TK_SLASH, TK_EQUAL, TK_PLUS, TK_COLON, TK_PERIOD},
       {}},
      {"@ X", {TK_AT, TK_IDENT}, {}},
      {"?", {TK_INVALID}, {1}},
      {"'ABC", {TK_INVALID, TK_IDENT}, {12}}, // scanning goes on after the quote
      {"X\tY", {TK_IDENT, TK_IDENT}, {}},     // a tab separates like a blank
      {"#5", {TK_IMMEDIATE}, {}},
  };
  // Each text at the end of the line and with a token after it.
  for (const Case &c : cases) {
    for (const bool followed : {false, true}) {
      const std::string text = std::string(c.text) + (followed ? " ." : "");
      SCOPED_TRACE(text);
      const Scanned s = scan(text);
      std::vector<TokenClass> got;
      for (const Token &t : s.tokens)
        if (t.cls != TK_EOF) got.push_back(t.cls);
      std::vector<TokenClass> expected = c.classes;
      if (followed) expected.push_back(TK_PERIOD);
      EXPECT_EQ(got, expected);
      EXPECT_EQ(s.errors, errorsOf(c.errors));
    }
  }
}

TEST(Scanner, NameLengthAndTextKeptByPunctuation) {
  const Scanned s = scan("ABCDEFGHIJKLMNOPQRSTUVWXYZABCD: lower_case");
  ASSERT_EQ(s.tokens.size(), 4u);
  EXPECT_EQ(s.tokens[0].text, "ABCDEFGHIJKLMNOPQRSTU"); // the first 21 of 30
  EXPECT_EQ(s.tokens[1].cls, TK_COLON);
  EXPECT_EQ(s.tokens[1].text, "ABCDEFGHIJKLMNOPQRSTU"); // a colon leaves the name for the label
  EXPECT_EQ(s.tokens[2].text, "LOWER_CASE");
  EXPECT_EQ(s.tokens[0].column, 1);
  EXPECT_EQ(s.tokens[2].column, 33);
}

// A name reads the same whether the line goes on after it or the name ends
// the line, whatever its length around the 21 characters that are kept (and
// around the 17 that the scanner looks at in one block); so does a reserved
// word.
TEST(Scanner, NamesReadTheSameWhereverTheyEnd) {
  for (const std::size_t length : {1, 2, 3, 8, 16, 17, 18, 20, 21, 22, 40}) {
    std::string name = "N";
    while (name.size() < length) name += static_cast<char>('0' + name.size() % 10);
    const std::string kept = name.substr(0, NAME_LIMIT);
    SCOPED_TRACE(length);
    const Scanned s = scan(name + ";" + name + "\n" + name + " GOTO\nGOTO");
    ASSERT_EQ(s.tokens.size(), 7u); // the name, ";", the name twice, GOTO twice, the end
    for (const std::size_t k : {0u, 2u, 3u}) {
      EXPECT_EQ(s.tokens[k].cls, TK_IDENT) << k;
      EXPECT_EQ(s.tokens[k].text, kept) << k;
    }
    EXPECT_EQ(s.tokens[1].cls, TK_SEMICOLON);
    EXPECT_EQ(s.tokens[2].column, static_cast<int>(length + 2));
    for (const std::size_t k : {4u, 5u}) {
      EXPECT_EQ(s.tokens[k].cls, KW_FLOW) << k;
      EXPECT_EQ(s.tokens[k].text, "GOTO") << k;
    }
    EXPECT_EQ(s.tokens[4].column, static_cast<int>(length + 2));
  }
}

// Names go on over '$', '%', '\', '/' and 0x9C as over letters, wherever in
// the name such a character stands (first after the start, inside the first
// block of sixteen, at its end, beyond it) and whether or not the name ends
// the line, also past the characters that are kept; on the command line '/'
// ends a name.
TEST(Scanner, NamesGoOnOverEveryCharacterOfAName) {
  for (const char c : {'$', '%', '\\', '/', '_', '\x9C'}) {
    for (const std::size_t length : {19, 30}) {
      for (const std::size_t at : {1, 2, 7, 15, 16, 17}) {
        std::string name = "N";
        while (name.size() < length) name += static_cast<char>('A' + name.size() % 26);
        name[at] = c;
        SCOPED_TRACE(std::to_string(at) + " " + std::to_string(static_cast<unsigned char>(c)) +
                     " " + std::to_string(length));
        const Scanned s = scan(name + " " + name + "\n" + name);
        ASSERT_EQ(s.tokens.size(), 4u);
        for (const std::size_t k : {0u, 1u, 2u}) {
          EXPECT_EQ(s.tokens[k].cls, TK_IDENT) << k;
          EXPECT_EQ(s.tokens[k].text, name.substr(0, NAME_LIMIT)) << k;
        }
        EXPECT_EQ(s.tokens[1].column, static_cast<int>(length + 2));
      }
    }
  }
  std::string console;
  SourceReading reading("", console);
  Context &ctx = reading.ctx;
  startCommandLine(ctx, "BENCH/OPTION LONGER_NAME$1/X");
  for (const char *const expected : {"BENCH", "/", "OPTION", "LONGER_NAME$1", "/", "X"}) {
    nextToken(ctx);
    EXPECT_EQ(ctx.token.currentClass, expected[0] == '/' ? TK_SLASH : TK_IDENT) << expected;
    if (expected[0] != '/') {
      EXPECT_EQ(ctx.token.tokenText.view(), expected);
    }
  }
  endCommandLine(ctx);
}
TEST(Scanner, BlankRunsOfEveryLengthEndAtTheNextToken) {
  for (std::size_t run = 1; run <= 20; ++run) {
    for (const char tab : {' ', '\t'}) {
      std::string blanks(run, ' ');
      blanks[run / 2] = tab; // a tab anywhere in the run is a blank too
      const Scanned s = scan("A" + blanks + "B." + blanks + "(* C *)" + blanks + "D");
      SCOPED_TRACE(run);
      ASSERT_EQ(s.tokens.size(), 5u); // A B . D and the end of file
      EXPECT_EQ(s.tokens[1].text, "B");
      EXPECT_EQ(s.tokens[1].column, static_cast<int>(2 + run));
      EXPECT_EQ(s.tokens[2].column, static_cast<int>(3 + run));
      EXPECT_EQ(s.tokens[3].text, "D");
      EXPECT_EQ(s.tokens[3].column, static_cast<int>(4 + 3 * run + 7));
    }
  }
}

TEST(Scanner, Strings) {
  const Scanned quoted = scan("'IT''S' '' 'x'");
  ASSERT_EQ(quoted.tokens.size(), 4u);
  EXPECT_EQ(quoted.tokens[0].string, "IT'S");
  EXPECT_EQ(quoted.tokens[1].cls, TK_STRING);
  EXPECT_EQ(quoted.tokens[1].string, "");
  EXPECT_EQ(quoted.tokens[2].string, "X"); // strings are read from the upper-cased line

  const std::string eighty(80, 'Q');
  const Scanned longer = scan("'" + eighty + "'");
  EXPECT_EQ(longer.tokens[0].string, std::string(72, 'Q'));
  EXPECT_TRUE(longer.errors.none());
}

TEST(Scanner, Comments) {
  // (* a (*) ends at the (*) ; "(* a (* b *)" reports the inner opening.
  EXPECT_TRUE(scan("(* a (*) X").errors.none());
  EXPECT_EQ(scan("(* a (*) X").tokens[0].cls, TK_IDENT);
  const Scanned nested = scan("(* a (* b *) X");
  EXPECT_EQ(nested.errors, errorsOf({3}));
  EXPECT_EQ(nested.tokens[0].cls, TK_IDENT);
  const Scanned open = scan("X (* never closed\nY\n");
  EXPECT_EQ(open.errors, errorsOf({4}));
  ASSERT_EQ(open.tokens.size(), 2u); // X, then the end of file
  // Comments run over line ends; *** and *x) are handled as in the reader's rules.
  const Scanned multi = scan("(* one\n two ***) A (* x*y *) B");
  ASSERT_EQ(multi.tokens.size(), 3u);
  EXPECT_EQ(multi.tokens[0].text, "A");
  EXPECT_EQ(multi.tokens[1].text, "B");
}

TEST(Scanner, CommentsEndAtTheirFirstMarkWhereverItLies) {
  // Comment texts of every length up to past two blocks of sixteen, the
  // closing "*)" or an inner "(*" at every place in them; and lines that are
  // one comment, read after a line with a token, with an inner "(*" or '*'
  // at every place of their text.
  for (std::size_t length = 0; length <= 36; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      SCOPED_TRACE(std::to_string(length) + " " + std::to_string(at));
      const std::string before(at, 'x');
      const std::string after(length - at, 'x');
      const Scanned closed = scan("(*" + before + "*)Y" + after + " *)");
      ASSERT_EQ(closed.tokens.size(), 4u); // Y..., *, ) and the end of file
      EXPECT_EQ(closed.tokens[0].column, static_cast<int>(at + 5));
      EXPECT_TRUE(closed.errors.none());
      const Scanned nested = scan("(*" + before + "(*" + after + "*) Y");
      ASSERT_EQ(nested.tokens.size(), 2u);
      EXPECT_EQ(nested.tokens[0].column, static_cast<int>(length + 8));
      EXPECT_EQ(nested.errors, errorsOf({3}));
      const std::string lines[] = {"(*" + before + after + "*)",
                                   "(*" + before + "(*" + after + "*)",
                                   "(*" + before + "*" + after + "*)"};
      for (std::size_t k = 0; k < std::size(lines); ++k) {
        const Scanned whole = scan("FIRST\n" + lines[k] + "\nY\n");
        ASSERT_EQ(whole.tokens.size(), 3u); // FIRST, Y and the end of file
        EXPECT_EQ(whole.tokens[1].text, "Y");
        EXPECT_EQ(whole.errors, k == 1 ? errorsOf({3}) : ErrorSet{}) << k;
      }
    }
  }
}

TEST(Scanner, CommentsAfterATokenEndAtTheirClosingMark) {
  struct Case {
    std::string source;
    std::vector<std::pair<std::string, int>> names; // the names scanned and their columns
    ErrorSet errors;
  };
  const Case cases[] = {
      {"X (* a *) Y\n", {{"X", 1}, {"Y", 11}}, {}},
      {"X (* a **) Y\n", {{"X", 1}, {"Y", 12}}, {}},
      {"X (* a *x) Y *)Z\n", {{"X", 1}, {"Z", 16}}, {}}, // "*x" goes on with the comment
      {"X(*a*)Y\n", {{"X", 1}, {"Y", 7}}, {}},
      {"X (* (*) Y\n", {{"X", 1}, {"Y", 10}}, {}},   // an inner "(*)" closes it
      {"X (**)\nY\n", {{"X", 1}, {"Y", 1}}, {}},     // closed at the line's end
      {"X (*)\nY *) Z\n", {{"X", 1}, {"Z", 6}}, {}}, // "(*)" opens one that runs on
      {"X (* (* *) Y\n", {{"X", 1}, {"Y", 12}}, errorsOf({3})},
      {"X (* a\nb *) Y\n", {{"X", 1}, {"Y", 6}}, {}},
      {"X (* a *", {{"X", 1}}, errorsOf({4})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    const Scanned s = scan(c.source);
    std::vector<std::pair<std::string, int>> names;
    for (const Token &t : s.tokens)
      if (t.cls == TK_IDENT) names.emplace_back(t.text, t.column);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(s.errors, c.errors);
    EXPECT_EQ(s.tokens.size(), names.size() + 1); // nothing but the names and the end of file
  }
}

TEST(Scanner, LinesOfOnlyCommentsAndBlanksGiveNoToken) {
  struct Case {
    std::string source;
    std::vector<std::pair<std::string, int>> names; // the names scanned and their columns
    ErrorSet errors;
  };
  const std::string hundred = "(*" + std::string(96, 'x') + "*)"; // as long as a scanned line
  const Case cases[] = {
      {"(* one *)\n\n(* two *)\t(* three *)\n\t\nFOO\n", {{"FOO", 1}}, {}},
      {"(* a *) B\n(* c *)\n", {{"B", 9}}, {}},
      {"(* opened\nstill *) C\n", {{"C", 10}}, {}},
      {"(*)\nE *)F\n", {{"F", 5}}, {}}, // "(*)" opens a comment that runs on
      {"(**)\n(* (*) *)\n", {}, {}},    // "(*)" inside closes it; "*)" are tokens
      {"(* x (* (* y *)\nD\n", {{"D", 1}}, errorsOf({3})},
      {"(* never closed\n(* x *)\n", {}, errorsOf({3})}, // an inner opening, then closed
      {"(* never closed\n\nX\n", {}, errorsOf({4})},
      {hundred + " H\n" + hundred + "*)\nI\n", {{"I", 1}}, {}}, // beyond column 100: not scanned
      // Indented lines: a statement at once, and after lines of blanks and comments.
      {"   G\n", {{"G", 4}}, {}},
      {"  \n\t L\n", {{"L", 3}}, {}},
      {"  (* a *) J\n  K\n", {{"J", 11}, {"K", 3}}, {}},
      {"  (* a *)\n  K\n", {{"K", 3}}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    // As the first line of the text, and after a line with a token.
    for (const std::string &before : {std::string(), std::string("FIRST\n")}) {
      const Scanned s = scan(before + c.source);
      std::vector<std::pair<std::string, int>> names;
      for (const Token &t : s.tokens)
        if (t.cls == TK_IDENT && t.text != "FIRST") names.emplace_back(t.text, t.column);
      EXPECT_EQ(names, c.names);
      EXPECT_EQ(s.errors, c.errors);
    }
  }
  // The tokens of "(* (*) *)": the star and the parenthesis after the comment.
  const Scanned stars = scan("FIRST\n(* (*) *)\n");
  ASSERT_EQ(stars.tokens.size(), 4u);
  EXPECT_EQ(stars.tokens[1].cls, TK_STAR);
  EXPECT_EQ(stars.tokens[2].column, 9);
}

// An indentation of any length, of blanks and tabs, ends at the line's first
// token, in lines shorter and longer than the sixteen characters after it.
TEST(Scanner, IndentationsOfEveryLengthEndAtTheFirstToken) {
  for (std::size_t run = 1; run <= 20; ++run) {
    for (const char tab : {' ', '\t'}) {
      std::string blanks(run, ' ');
      blanks[run / 2] = tab;
      SCOPED_TRACE(run);
      const Scanned s = scan("FIRST\n" + blanks + "G\n" + blanks + "(* C *) B\n" + blanks +
                             "NAME_LONGER_THAN_SIXTEEN\n" + blanks + "\nD");
      std::vector<std::pair<std::string, int>> names;
      for (const Token &t : s.tokens)
        if (t.cls == TK_IDENT) names.emplace_back(t.text, t.column);
      const int column = static_cast<int>(run) + 1;
      const std::vector<std::pair<std::string, int>> expected = {{"FIRST", 1},
                                                                 {"G", column},
                                                                 {"B", column + 8},
                                                                 {"NAME_LONGER_THAN_SIXT", column},
                                                                 {"D", 1}};
      EXPECT_EQ(names, expected);
    }
  }
}

TEST(Scanner, HashAsSymbolSplitsTheImmediate) {
  const Scanned s = scan("#5", /*hashAsSymbol=*/true);
  ASSERT_EQ(s.tokens.size(), 3u);
  EXPECT_EQ(s.tokens[0].cls, TK_HASH);
  EXPECT_EQ(s.tokens[1].cls, TK_NUMBER);
  EXPECT_EQ(s.tokens[1].value, 5);
}

TEST(Scanner, ReaderMarksAreNotSourceBytes) {
  // A NUL, a 0xA0 and UTF-8 text in comments and strings end nothing.
  const std::string source = std::string("(* a") + '\0' + "b \xC3\xA0 \xC2\xA0 *) X 'P\xA0Q' Y";
  const Scanned s = scan(source);
  ASSERT_EQ(s.tokens.size(), 4u);
  EXPECT_EQ(s.tokens[0].text, "X");
  EXPECT_EQ(s.tokens[1].string, "P\xA0Q");
  EXPECT_EQ(s.tokens[2].text, "Y");
  // In code such a byte is an illegal symbol, and scanning goes on.
  const Scanned code = scan(std::string("X \0 Y", 5));
  ASSERT_EQ(code.tokens.size(), 4u);
  EXPECT_EQ(code.tokens[1].cls, TK_INVALID);
  EXPECT_EQ(code.errors, errorsOf({1}));
}

TEST(Scanner, EndOfFileStaysCurrent) {
  test::TestRun run;
  run.write("S.ASC", "X");
  Context ctx;
  ctx.platform = systemPlatform();
  ctx.platform.writeConsole = [](std::string_view) {};
  ASSERT_TRUE(openInput(ctx.platform, ctx.source.mainFile, run.path("S.ASC")));
  restartInput(ctx);
  nextToken(ctx);
  EXPECT_EQ(ctx.token.currentClass, TK_IDENT);
  for (int i = 0; i < 3; ++i) {
    nextToken(ctx);
    EXPECT_EQ(ctx.token.currentClass, TK_EOF);
    skipLine(ctx); // a skip at the end reads nothing more
  }
  EXPECT_EQ(ctx.source.lineNumber, 2); // the last line, then the end-of-file line
}

TEST(Scanner, LineModeEndsAtTheLine) {
  test::TestRun run;
  run.write("S.ASC", "A (* comment\nB\n");
  Context ctx;
  ctx.platform = systemPlatform();
  ctx.platform.writeConsole = [](std::string_view) {};
  ASSERT_TRUE(openInput(ctx.platform, ctx.source.mainFile, run.path("S.ASC")));
  restartInput(ctx);
  nextTokenInLineMode(ctx);
  EXPECT_EQ(ctx.token.tokenText, "A");
  nextTokenInLineMode(ctx); // the comment ends with the line, without an error
  EXPECT_EQ(ctx.token.currentClass, TK_EOL);
  EXPECT_TRUE(ctx.diagnostics.runErrors.none());
  skipToClasses(ctx, {TK_IDENT}); // out of line mode, reading goes on with the next line
  EXPECT_EQ(ctx.token.tokenText, "B");
}

// A name that ends its text is followed by what the reader gives there: in
// line mode the end of the line, on the command line the end of the text
// (also past the room a source line has), elsewhere the next line's token.
TEST(Scanner, ANameThatEndsItsTextIsFollowedByWhatTheReaderGives) {
  for (const char *const last : {"N", "NQ", "N123456789ABCDE", "N123456789ABCDEF"}) {
    SCOPED_TRACE(last);
    test::TestRun run;
    run.write("S.ASC", std::string("X ") + last + "\nY " + last + "\nZ");
    Context ctx;
    ctx.platform = systemPlatform();
    ctx.platform.writeConsole = [](std::string_view) {};
    ASSERT_TRUE(openInput(ctx.platform, ctx.source.mainFile, run.path("S.ASC")));
    restartInput(ctx);
    for (const char *const expected : {"X", last}) {
      nextTokenInLineMode(ctx);
      EXPECT_EQ(ctx.token.currentClass, TK_IDENT);
      EXPECT_EQ(ctx.token.tokenText.view(), expected);
    }
    nextTokenInLineMode(ctx);
    EXPECT_EQ(ctx.token.currentClass, TK_EOL);
    EXPECT_EQ(ctx.token.tokenColumn, 2 + std::strlen(last)); // the line's last character
    skipToClasses(ctx, {TK_IDENT}); // out of line mode, on to the next line
    EXPECT_EQ(ctx.token.tokenText.view(), "Y");
    for (const char *const expected : {last, "Z"}) {
      nextToken(ctx);
      EXPECT_EQ(ctx.token.currentClass, TK_IDENT);
      EXPECT_EQ(ctx.token.tokenText.view(), expected);
    }
    EXPECT_EQ(ctx.token.tokenColumn, 1);
    nextToken(ctx);
    EXPECT_EQ(ctx.token.currentClass, TK_EOF);
    closeInput(ctx.platform, ctx.source.mainFile);

    for (const std::size_t length : {std::size_t{1}, LINE_COPY - 20, LINE_COPY + 40}) {
      SCOPED_TRACE(length);
      const std::string words = std::string(length, 'W') + " " + last;
      startCommandLine(ctx, words);
      for (const std::string &expected : {std::string(length, 'W'), std::string(last)}) {
        nextToken(ctx);
        EXPECT_EQ(ctx.token.currentClass, TK_IDENT);
        EXPECT_EQ(ctx.token.tokenText.view(), expected.substr(0, COMMAND_NAME_LIMIT));
      }
      nextToken(ctx);
      EXPECT_EQ(ctx.token.currentClass, TK_EOF);
      endCommandLine(ctx);
    }
  }
}

// Pass 1 passes over a statement's tokens without looking names up (it only
// waits for the full stop), yet what the scanner itself does with a name
// still happens there: a macro call reads its body, whose full stop ends the
// statement, and %INCLUDE reads the included file (the directive's full stop
// ends the statement it stands in; the file's statements follow). Pass 1
// counts the words by those stops: had it missed either, L would be defined
// at another address, and GOTO L, assembled in pass 2, would branch
// elsewhere than in the plain program of the same five words.
TEST(Scanner, APass1SkipStillReadsMacroBodiesAndIncludeFiles) {
  test::TestRun tricky;
  tricky.write("SUB.INC", "NOP. NOP.\n");
  ASSERT_EQ(tricky.assembleSource("%MACRO DOT '.'.\n"
                                  "NOP @DOT\n"                // word 0
                                  "NOP %INCLUDE 'SUB.INC'.\n" // words 1, and 2 and 3 in SUB.INC
                                  "L: GOTO L.\n",             // word 4
                                  {"/nolist"}),
            0);
  test::TestRun plain;
  ASSERT_EQ(plain.assembleSource("NOP.\nNOP.\nNOP.\nNOP.\nL: GOTO L.\n", {"/nolist"}), 0);
  const auto words = test::wordsOf(tricky.read("PROG.S19"));
  EXPECT_EQ(words.size(), 5u);
  EXPECT_EQ(words, test::wordsOf(plain.read("PROG.S19")));
}

// Where a skip to the full stop ends, token by token or passing tokens in one
// go: the token in hand (class, text, value, column), the reader's place and
// current character, the errors and the console lines they make.
struct SkipResult {
  std::vector<std::string> stops;
  ErrorSet errors;
  std::string console;
};

// How skipStatements reaches each stop: reading token by token, by the
// general skip, or by the statement's skip to the full stop.
enum class SkipBy : std::uint8_t { TOKENS, CLASSES, FULL_STOP };

SkipResult skipStatements(std::string_view source, SkipBy by, ClassSet stops) {
  SkipResult result;
  SourceReading reading(source, result.console);
  Context &ctx = reading.ctx;
  nextToken(ctx);
  for (int guard = 0; guard < 400 && ctx.token.currentClass != TK_EOF; ++guard) {
    if (by == SkipBy::TOKENS) {
      ctx.scanner.namesOnly = true;
      while (ctx.token.currentClass != TK_EOF && !stops.contains(ctx.token.currentClass))
        nextToken(ctx);
      ctx.scanner.namesOnly = false;
    } else {
      // Either skip leaves the scanner's namesOnly as it found it, however it
      // ends: a pass of plain tokens or a token that scanToken reads.
      const bool namesOnlyBefore = guard % 2 != 0;
      ctx.scanner.namesOnly = namesOnlyBefore;
      if (by == SkipBy::CLASSES)
        skipToClasses(ctx, stops);
      else
        skipToFullStop(ctx);
      EXPECT_EQ(ctx.scanner.namesOnly, namesOnlyBefore);
      ctx.scanner.namesOnly = false;
    }
    const CurrentToken &t = ctx.token;
    const SourceState &s = ctx.source;
    result.stops.push_back(std::to_string(t.currentClass) + " " + t.tokenText.str() + " " +
                           std::to_string(t.tokenValue) + " " + std::to_string(t.tokenColumn) +
                           " at " + std::to_string(s.lineNumber) + ":" +
                           std::to_string(s.position) + " " + std::to_string(s.currentChar));
    nextToken(ctx);
  }
  result.errors = ctx.diagnostics.runErrors;
  return result;
}

// Each source, skipped to each set of classes, stops at the same tokens,
// records the same errors and prints the same as reading it token by token;
// so too the skip to the full stop, where that is the set.
template <typename Sources>
void expectSkipsAsTokenByToken(const Sources &sources, const std::vector<ClassSet> &stopSets) {
  for (const std::string_view source : sources) {
    for (const ClassSet stops : stopSets) {
      SCOPED_TRACE(source);
      SCOPED_TRACE(stops.low);
      const SkipResult expected = skipStatements(source, SkipBy::TOKENS, stops);
      std::vector<SkipBy> skips = {SkipBy::CLASSES};
      if (stops.low == ClassSet{TK_PERIOD}.low && stops.high == 0)
        skips.push_back(SkipBy::FULL_STOP);
      for (const SkipBy by : skips) {
        SCOPED_TRACE(static_cast<int>(by));
        const SkipResult skipped = skipStatements(source, by, stops);
        EXPECT_EQ(skipped.stops, expected.stops);
        EXPECT_EQ(skipped.errors, expected.errors);
        EXPECT_EQ(skipped.console, expected.console);
      }
    }
  }
}

TEST(Scanner, ASkipEndsAsReadingTokenByTokenWould) {
  std::vector<std::string_view> sources = {
      "NOP. AU SR :=<< ZERO + $FFFF. AU P :=>> A; CHAN X := #0, Y -> Z <- W.\n",
      "AU A :=R> B + 1, C := 22; RAM P <- PRM7. GOTO L, NO_FLUSH; M/TSR = 1.\n",
      "lower case_name and_MIXED. A23456789012345678901234567890 B.\n",
      "ENDS AT THE LINE END\nNEXT LINE. ENDS_ON_A_DOT.\nX.\n",
      "N 123456 $12345 $ $G #A #$ #%101 %101 99999 65536 12AB.\n",
      "A := B :=< C :=>X D :=RR E < F - G (H) ! * / = , ; .\n",
      "A (* comment . *) B 'str.ing' C '' D 'unterminated.\nE.\n",
      "A (* comment\nover lines . *) B. C %ORG D %XYZ.\n",
      "A\tB   C\t.\n\n\n   .\n",
      "A #1 B # C.\n",
      "JUST A NAME AT THE END",
      "X.Y.Z...\n",
      "A + \nB , 5 +\n; C ,\n#7\n. D; ,E;;F,,.\n",
      "A := 5 +; B 6 ,\n. C := ,D (E.\n",
      // One blank after each kind of token, before more blanks.
      "A  B,  C :=  5   D .\n",
      // Names with characters other than letters, digits and '_', inside and
      // past the first sixteen after the name's first.
      "A$B C%D E\\F G\x9CH I/J. ABCDEFGHIJKLMNOP$Q ABCDEFGHIJKLMNO/PQ ABCDEFGHIJKLMNOP_Q.\n",
      // The last name passed before each stop, of every length the name
      // copy tells apart, up to past the characters kept.
      "A. AB. ABC. ABCDEFG. ABCDEFGH. ABCDEFGHIJKLMNOP. ABCDEFGHIJKLMNOPQ. "
      "ABCDEFGHIJKLMNOPQRSTU. ABCDEFGHIJKLMNOPQRSTUVWXYZ1234.\n",
  };
  // ... and as the last scanned character of a line cut short (scanned
  // texts lose their trailing blanks otherwise).
  std::string cutLines;
  for (const std::string_view token : {"NAME", ",", "5", ":="})
    cutLines += "A" + std::string(98 - token.size(), ' ') + std::string(token) + " NOT SCANNED\n";
  cutLines += ".\n";
  sources.push_back(cutLines);
  expectSkipsAsTokenByToken(sources, {{TK_PERIOD}, {TK_SEMICOLON, TK_PERIOD}, {TK_COMMA}});
}

// Makes the user break off the run at the n-th read of a file, counting the
// reads of the whole run or only those of pass 2: as the read returns its
// bytes, or interrupting it.
enum class BreakAt { AFTER_THE_READ, DURING_THE_READ };
void breakAtRead(test::TestRun &run, volatile std::sig_atomic_t &breakFlag, int n,
                 int countFromPass, BreakAt when) {
  run.configure = [&breakFlag, n, countFromPass, when](Context &ctx) {
    ctx.platform.breakFlag = &breakFlag;
    auto read = ctx.platform.files.read;
    auto reads = std::make_shared<int>(0);
    ctx.platform.files.read = [read, reads, &breakFlag, &ctx, n, countFromPass,
                               when](int fd, char *buffer, std::size_t size) {
      const bool counted = ctx.passNumber >= countFromPass;
      if (when == BreakAt::DURING_THE_READ && counted && ++*reads == n) {
        breakFlag = 1;
        return READ_INTERRUPTED;
      }
      const long got = read(fd, buffer, size);
      if (when == BreakAt::AFTER_THE_READ && counted && got > 0 && ++*reads == n) breakFlag = 1;
      return got;
    };
  };
}

// The break flag can change while the run waits for the system: as a file
// is opened or read. The scanner passes runs of characters (comments,
// blanks, names) in one step and looks at the flag only before such a step;
// a break that comes while a file is opened or read in the middle of one
// still stops the run before the next character is delivered: the line just
// read is the line of the stop, and nothing on it is scanned (the illegal
// characters there are never reported).
TEST(Scanner, ABreakWhileAFileIsOpenedOrReadStopsBeforeTheNextCharacter) {
  const std::string stopped = "ERROR in SUB.INC, line 1, Assembly terminated by user\n"
                              "ERROR in SUB.INC, line 1, Assembly stopped\n";
  {
    // Opened: %INCLUDE is met by the name scan after a comment on its line.
    test::TestRun run;
    run.breakWhenOpened = "SUB.INC";
    run.write("SUB.INC", "~ (* ~ *) NOP.\n");
    EXPECT_EQ(run.assembleSource("NOP. (* a comment *) %INCLUDE 'SUB.INC'. (* ~ *)\n"), 3);
    EXPECT_TRUE(run.console.ends_with(stopped)) << run.console;
    EXPECT_EQ(run.console.find("Illegal"), std::string::npos) << run.console;
  }
  {
    // Read: the include file's second read comes while a comment that began
    // in its first chunk of 65,536 bytes runs on across the chunk's end.
    test::TestRun run;
    volatile std::sig_atomic_t breakFlag = 0;
    // The reads: the main file, SUB.INC, SUB.INC again.
    breakAtRead(run, breakFlag, 3, 1, BreakAt::AFTER_THE_READ);
    std::string include = "(*" + std::string(65532, ' ') + "\n";
    ASSERT_EQ(include.size(), 65535u);
    include += "~ *) ~ NOP.\n"; // its first byte ends the first chunk
    run.write("SUB.INC", include);
    EXPECT_EQ(run.assembleSource("%INCLUDE 'SUB.INC'.\n"), 3);
    const std::string stoppedOnLine2 = "ERROR in SUB.INC, line 2, Assembly terminated by user\n"
                                       "ERROR in SUB.INC, line 2, Assembly stopped\n";
    EXPECT_TRUE(run.console.ends_with(stoppedOnLine2)) << run.console;
    EXPECT_EQ(run.console.find("Illegal"), std::string::npos) << run.console;
  }
}

// A break that interrupts the read of a line running across the end of the
// first chunk of 65,536 bytes: the run stops, and the line before it, the
// one in hand, stays whole for the listing (nothing of the half-read line
// shows, and no view is left on storage that the read has moved).
TEST(Scanner, ABreakInTheMiddleOfALineLeavesTheLineInHandWhole) {
  test::TestRun run;
  volatile std::sig_atomic_t breakFlag = 0;
  // In pass 2, where lines are listed: the main file, SUB.INC, and SUB.INC
  // again, which the user breaks off.
  breakAtRead(run, breakFlag, 3, 2, BreakAt::DURING_THE_READ);
  // 65,478 empty lines and a line of 28 bytes with its line end make 65,506
  // bytes; the next line's first 30 characters end the first chunk.
  std::string include = std::string(65478, '\n') + "NOP. (* the line in hand *)\n";
  ASSERT_EQ(include.size(), 65506u);
  const std::string crossing = "AU A := P + 1. (* crossing the end of the chunk *)";
  include += crossing + "\n";
  run.write("SUB.INC", include);
  EXPECT_EQ(run.assembleSource("%INCLUDE 'SUB.INC'.\n"), 3);
  // The stop is reported under the line in hand, listed as it was read.
  const std::string listing = run.read("PROG.LST");
  EXPECT_EQ(listing.find("AU A := P"), std::string::npos) << listing.substr(listing.size() - 400);
  EXPECT_EQ(listing.find('\0'), std::string::npos);
  const std::vector<std::string> lines = test::linesOf(listing);
  std::size_t stop = 0;
  while (stop < lines.size() &&
         lines[stop].find("Assembly terminated by user") == std::string::npos)
    ++stop;
  ASSERT_GT(stop, 0u);
  ASSERT_LT(stop, lines.size());
  EXPECT_TRUE(lines[stop - 1].ends_with(" 65479 NOP. (* the line in hand *)")) << lines[stop - 1];
}

// A skip whose line ends with a separator it does not wait for goes on with
// the next line: that line and those after it must be read and reported as
// reading token by token reads them, whatever they start with.
TEST(Scanner, ASkipOverALineEndGoesOnAsReadingTokenByTokenWould) {
  const std::vector<std::string_view> sources = {
      // Indented, not indented, after blank lines and lines of comments.
      "AU A := B;\n  CHAN C, D;\nE.\nF,\n\n   \n(* a comment *)\n  (* another *) G.\n",
      // What the next line starts with: a comment then a token, a call, a
      // name that starts with '%', a string, a number, another separator.
      "A;\n  (* c *) B. C;\n  @M. D;\n%ORG E. F;\n'S' G. H;\n12 I. J;\n; K. L,\n  .\n",
      // The line after it reports (an illegal character, a number too long).
      "A;\n  ~ B. C,\n  123456 D.\n",
      // A name to the text's end on the next line, and the text's end itself.
      "A;\n  B\n. C;\n  D;",
      "A;\n",
  };
  expectSkipsAsTokenByToken(sources, {{TK_PERIOD}, {TK_COMMA}});
}

// The same over the end of a macro body that ends with a separator: the
// statement goes on after the call, on the calling line, not on the next.
TEST(Scanner, APass1SkipGoesOnAfterABodyThatEndsWithASeparator) {
  test::TestRun called;
  ASSERT_EQ(called.assembleSource("%MACRO FLAG 'CHAN SET FLAG1;'.\n"
                                  "AU A := P; @FLAG END. NOP.\n"
                                  "L: GOTO L.\n",
                                  {"/nolist"}),
            0)
      << called.console;
  test::TestRun plain;
  ASSERT_EQ(plain.assembleSource("AU A := P; CHAN SET FLAG1; END. NOP.\nL: GOTO L.\n", {"/nolist"}),
            0);
  const auto words = test::wordsOf(called.read("PROG.S19"));
  EXPECT_EQ(words.size(), 3u);
  EXPECT_EQ(words, test::wordsOf(plain.read("PROG.S19")));
}

// Each kind of token, and the bytes that may end or change one, after a name
// of every length from 1 to 20 (the statement's first token is "AU"): so that
// it lies at every place around the end of the first block of the pass, and
// of the block after the name. Each statement holds the token twice, in the
// middle and before its full stop, and once more at the end of its line
// with the full stop on the next.
TEST(Scanner, ASkipOfEveryTokenAroundABlockEdgeEndsAsReadingTokenByTokenWould) {
  const std::vector<std::string> tokens = {
      // Names, of letters alone or with characters that go on a name.
      "ABCDEFGHIJKLMNOP", "B_1", "A$B", "A/B", "A%B", "A\\B", "AB\x9C", "lower", "Mixed",
      // Numbers, those that are read quietly and those that are reported.
      "12345", "123456", "$FFFF", "$12345", "$", "#7", "#$1F", "%101", "12AB", "12_", "_X", "99999",
      // Operators, complete, cut short or reported.
      ":=", ":=>>", ":=<<", ":=R>", ":=RX", ":=>", ":=<", ":=R", "<-", "->", "<", ">", "-", "<->",
      "->>", ":", "::=", ":==",
      // Tokens of one character, blanks and what the scanner reads itself.
      ",", ";", "=", "!", "+", ")", "*", "/", ",,", "\t", "(* C *)", "(", "'S'", "''", "'", "@X",
      "%ORG", "~", "\x7F", "\x80", "..", "X."};
  for (const std::string &token : tokens) {
    std::string source;
    for (std::size_t n = 1; n <= 20; ++n) {
      const std::string name(n, 'N');
      source += "AU " + name + " " + token + " Q " + token + ".\n";
      source += "AU " + name + token + "\n.\n";
      source += "AU " + name + " " + token + "\n.\n";
    }
    expectSkipsAsTokenByToken(std::vector<std::string>{source},
                              {{TK_PERIOD}, {TK_SEMICOLON, TK_PERIOD}, {TK_COMMA}});
  }
}

// Statements cut short at every byte: each cut leaves a line that ends with
// some part of a token, which the skip must leave to the reader's step past
// the line as reading token by token does.
TEST(Scanner, ASkipOfAStatementCutAtEveryByteEndsAsReadingTokenByTokenWould) {
  const std::string statements[] = {
      "AU NIL := DIOB, READ_MER; CHAN CIR, NEG_LSL, PAC := HIGH_LOW, CLEAR FLAG1.",
      "AU SR :=<< ZERO + $FFFF; RAM P <- PRM7; AU LINK :=>> P_HIGH + !A + 1.",
      "IF PIN = 7 THEN GOTO B0_R49_L, NO_FLUSH; AU A :=R> #0 - 12 -> X.",
  };
  for (const std::string &statement : statements) {
    std::string source;
    for (std::size_t cut = 1; cut < statement.size(); ++cut)
      source += statement.substr(0, cut) + "\n" + statement.substr(cut) + "\n";
    expectSkipsAsTokenByToken(std::vector<std::string>{source},
                              {{TK_PERIOD}, {TK_SEMICOLON, TK_PERIOD}, {TK_COMMA}});
  }
}

// The scanner takes one step after the %INCLUDE directive, from where the
// directive's last token ends: after a name, from the blank that follows it,
// so that the token after the blank is read as it stands.
TEST(Scanner, TheStepAfterAnIncludeDirectiveLeavesTheTokenAfterANameWhole) {
  for (const char *after : {"= 3.", "3.", "(X)."}) {
    const std::string line = std::string("%INCLUDE 'NONE.INC' NAMED ") + after;
    SCOPED_TRACE(line);
    const Scanned s = scan(line);
    const Scanned rest = scan(std::string(26, ' ') + after); // the same text alone
    ASSERT_GE(s.tokens.size(), 2u);
    EXPECT_EQ(s.tokens[0].cls, TK_IDENT); // the directive's last token
    EXPECT_EQ(s.tokens[0].text, "NAMED");
    ASSERT_EQ(s.tokens.size(), rest.tokens.size() + 1);
    for (std::size_t i = 0; i < rest.tokens.size(); ++i) {
      EXPECT_EQ(s.tokens[i + 1].cls, rest.tokens[i].cls) << i;
      EXPECT_EQ(s.tokens[i + 1].column, rest.tokens[i].column) << i;
    }
    EXPECT_EQ(s.errors, errorsOf({65, 2}));
  }
}

// The space after a name, a number, an assignment or a token of one
// character (a comment's closing ')' among them) is passed with the token
// where the character after it is no blank; the token after it then
// reads as it does after a tab, which the blank skip before a token passes:
// whatever kind of token comes before, and whatever character comes after
// (control characters, which are no blanks, and bytes above 0x7F among
// them), inside a line and at its end.
TEST(Scanner, TheSpaceAfterATokenIsPassedAsATabIs) {
  for (const char *before :
       {"A", "ABCDEFGHIJKLMNOP", "NOP", "%ORG", ",", ".", ")", "5", ":=", "(* C *)"}) {
    for (const char *after :
         {"B", "\x01", "\x1F", "\x7F", "\xA0", "\xFF", "(X)", "'S'", ".", "$1F", " C", "\tC"}) {
      for (const char *end : {"", " ."}) {
        const std::string spaced = std::string(before) + " " + after + end;
        const std::string tabbed = std::string(before) + "\t" + after + end;
        SCOPED_TRACE(spaced);
        const Scanned a = scan(spaced);
        const Scanned b = scan(tabbed);
        ASSERT_EQ(a.tokens.size(), b.tokens.size());
        for (std::size_t i = 0; i < a.tokens.size(); ++i) {
          EXPECT_EQ(a.tokens[i].cls, b.tokens[i].cls) << i;
          EXPECT_EQ(a.tokens[i].text, b.tokens[i].text) << i;
          EXPECT_EQ(a.tokens[i].column, b.tokens[i].column) << i;
        }
        EXPECT_EQ(a.errors, b.errors);
      }
    }
  }
}

// The command line's parser reads the rest of the text from the character
// after a token it refuses: on the command line the scanner leaves that
// character current after every kind of token, also the space that the
// token before the next one passes elsewhere.
TEST(Scanner, OnTheCommandLineTheCharacterAfterATokenStaysCurrent) {
  Context ctx; // as the run starts, before any source is read
  ctx.platform = systemPlatform();
  for (const char *token : {"+", ";", ".", ")", "NAME", "5", ":=", "-", "<-"}) {
    SCOPED_TRACE(token);
    const std::string text = std::string("PROG ") + token + " X";
    startCommandLine(ctx, text);
    nextToken(ctx); // PROG
    nextToken(ctx);
    EXPECT_EQ(ctx.source.currentChar, ' ');
    EXPECT_EQ(ctx.source.position, 5 + std::strlen(token) + 1);
    nextToken(ctx);
    EXPECT_EQ(ctx.token.tokenText.view(), "X");
    endCommandLine(ctx);
  }
}

// Lines that are one comment, of every length up to past the sixty-four
// characters that are looked at together, with the comment closed at every
// place of its text, and each followed by a line whose characters are all
// comment marks (which lie in the storage right after the line's end): the
// tokens after each early close are scanned, and nothing else.
TEST(Scanner, CommentLinesOfEveryLengthEndAtTheirOwnMarks) {
  const std::string marks =
      "(**)(**)(**)(**)(**)(**)(**)(**)(**)(**)(**)(**)(**)(**)(**)(**)(**)(**)";
  for (std::size_t length = 0; length <= 66; ++length) {
    SCOPED_TRACE(length);
    std::string source = "FIRST\n(*" + std::string(length, 'x') + "*)\n" + marks + "\n";
    std::vector<std::pair<TokenClass, int>> expected = {{TK_IDENT, 1}};
    for (std::size_t at = 0; at <= length; ++at) {
      source += "(*" + std::string(at, 'x') + "*)Y" + std::string(length - at, 'x') + "*)\n";
      source += marks + "\n";
      expected.insert(expected.end(), {{TK_IDENT, static_cast<int>(at + 5)},
                                       {TK_STAR, static_cast<int>(length + 6)},
                                       {TK_RPAREN, static_cast<int>(length + 7)}});
    }
    const Scanned s = scan(source);
    std::vector<std::pair<TokenClass, int>> tokens;
    for (const Token &t : s.tokens)
      if (t.cls != TK_EOF) tokens.emplace_back(t.cls, t.column);
    EXPECT_EQ(tokens, expected);
    EXPECT_TRUE(s.errors.none());
  }
}

} // namespace
} // namespace zelkor
