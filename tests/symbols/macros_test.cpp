#include "driver/context.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace zelkor {
namespace {

struct Token {
  TokenClass cls;
  std::string text;
  std::int32_t value;
  std::string string;
  int column;
  int depth; // open expansions once the token was read

  // A token sets only its own field; the others keep what an earlier token
  // left, and after a call the text holds the macro's name.
  bool isName() const {
    return cls == TK_IDENT || cls <= 10 || cls == 12 || cls == 39 || cls >= 45;
  }
  bool sameAs(const Token &other) const {
    if (cls != other.cls) return false;
    if (isName()) return text == other.text;
    if (cls == TK_NUMBER || cls == TK_IMMEDIATE) return value == other.value;
    return cls != TK_STRING || string == other.string;
  }
};

// A Context reading one source file directly, without a whole run, so that
// macros can be entered by hand and the tokens looked at one by one.
class Reading {
public:
  explicit Reading(std::string_view source, int pass = 2) {
    run.write("S.ASC", source);
    ctx.platform = systemPlatform();
    ctx.platform.writeConsole = [this](std::string_view text) { console.append(text); };
    ctx.names.sourceFileName = "S.ASC";
    ctx.options.listingEnabled = false;
    EXPECT_TRUE(openInput(ctx.platform, ctx.source.mainFile, run.path("S.ASC")));
    ctx.passNumber = pass;
    restartInput(ctx);
  }
  ~Reading() { closeInput(ctx.platform, ctx.source.mainFile); }
  Reading(const Reading &) = delete;
  Reading &operator=(const Reading &) = delete;

  void define(std::string_view name, std::string_view body) {
    ASSERT_TRUE(defineMacro(ctx, name, body));
  }

  Token current() const {
    const CurrentToken &t = ctx.token;
    return {t.currentClass, t.tokenText.str(), t.tokenValue,
            t.stringText,   t.tokenColumn,     ctx.source.expansionDepth};
  }
  Token next() {
    nextToken(ctx);
    return current();
  }
  Token nextInLineMode() {
    nextTokenInLineMode(ctx);
    return current();
  }
  // The tokens up to the end of file, which is not included.
  std::vector<Token> rest() {
    std::vector<Token> tokens;
    for (int guard = 0; guard < 500; ++guard) {
      const Token t = next();
      if (t.cls == TK_EOF) break;
      tokens.push_back(t);
    }
    return tokens;
  }
  // The diagnostics recorded so far on the current line, as number and column.
  std::vector<std::pair<int, int>> lineDiagnostics() const {
    std::vector<std::pair<int, int>> found;
    const LineDiagnostics &line = ctx.diagnostics.line;
    for (std::size_t i = 0; i < line.count; ++i)
      found.emplace_back(line.entries[i].number, line.entries[i].column);
    return found;
  }
  // What pass 1 set aside for pass 2, as number and column.
  std::vector<std::pair<int, int>> setAside() const {
    std::vector<std::pair<int, int>> found;
    for (std::size_t i = 0; i < ctx.diagnostics.pass1Count; ++i)
      found.emplace_back(ctx.diagnostics.pass1[i].number, ctx.diagnostics.pass1[i].column);
    return found;
  }

  test::TestRun run;
  Context ctx;
  std::string console;
};

std::vector<std::string> textsOf(const std::vector<Token> &tokens) {
  std::vector<std::string> texts;
  for (const Token &t : tokens) texts.push_back(t.text);
  return texts;
}

using test::errorsOf;

// --- Calls ----------------------------------------------------------------

TEST(MacroCall, ScansAsTheBodyInPlaceOfTheCall) {
  struct Case {
    const char *body;
    const char *before, *after; // the calling line around the call
  };
  const Case cases[] = {
      {"BODY TEXT", "X ", " Y"},
      {"AU A := P + 1", "", "."},              // the body ends with a blank, then the "."
      {"'IT''S' $1F #%101", "(* c *) ", " Z"}, // strings and numbers of a body
      {"FOO:", "", " NOP."},
      {"FOO (* a comment *) BAR", "", ""},
      // Bodies of nothing but comments and blanks, and some that only look so.
      {"(* just a comment *)", "X ", " Y"},
      {" (* one *)\t(** two **)", "", "."},
      {"(*)", "X ", " Y *) Z"},        // "(*)" opens a comment that runs on
      {"(* (*) *)", "X ", " Y"},       // "(*)" inside closes it: "*)" are tokens
      {"(* runs on", "X ", " Y *) Z"}, // closed in the calling text
      {"(* a *) B", "", "."},
      {"(**)", "X", " Y"},
      // Names that end at the body's end or near it, of every length up to
      // beyond the sixteen bytes read at once, and past the kept characters.
      {"A BC DEF GHIJ KLMNO PQRSTUVWXYZ0123 Z56789ABCDEFGHIJKLMNOPQRSTUV", "", " Y"},
      {"GOTO SIXTEEN_CHARS_AB", "", "."},
      {"AU A := B + SEVENTEEN_CHARS_A", "X ", " Y"},
      // Names that go on over other characters there.
      {"GOTO M/TSR", "", "."},
      {"X A$B%C\\D/E", "", " Y"},
      {"Q ABCDEFGHIJKLMNOP$QRSTUVWXYZ", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    Reading called(std::string(c.before) + "@MAC1" + c.after + "\nNEXT\n");
    called.define("MAC1", c.body);
    Reading written(std::string(c.before) + c.body + c.after + "\nNEXT\n");
    const std::vector<Token> got = called.rest();
    const std::vector<Token> want = written.rest();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(got[i].sameAs(want[i])) << got[i].text << " / " << want[i].text;
    }
    EXPECT_TRUE(called.ctx.diagnostics.runErrors.none());
    EXPECT_EQ(called.ctx.source.expansionDepth, 0);
    EXPECT_EQ(called.ctx.macros.open, 0u);
  }
}

TEST(MacroCall, LinesThatBeginWithCallsOfCommentsReadAsWritten) {
  // The first line calls each macro once, so that later lines find them
  // known. Each case is a line of its own, after it a line NEXT; `column`
  // is that of the first token read from the case's line (1 when the line
  // gives none and NEXT is first).
  struct Case {
    const char *called, *written;
    int column;
  };
  const Case cases[] = {
      {"@NOTE @NOTE", "(* N *) (* N *)", 1},
      {"   @NOTE (* c *)\t@A/B", "   (* N *) (* c *)\t(* S *)", 1},
      {"@NOTE AU", "(* N *) AU", 7},
      {"@NOTE@NOTE X", "(* N *)(* N *) X", 12},
      {"\t@A/B X", "\t(* S *) X", 7},
      {"(* c *) @NOTE @CODE X", "(* c *) (* N *) FOO BAR X", 1}, // FOO of the body
      {"@NOTE *) X", "(* N *) *) X", 7},
      {"@NOTE (* runs on\n*) X", "(* N *) (* runs on\n*) X", 4},
      {"@OPEN X *) Y", "(* runs on X *) Y", 12},
      {"@NOTE (*) X *) Y", "(* N *) (*) X *) Y", 16}, // "(*)" opens a comment
      {"@NOTE @", "(* N *) @", 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.called);
    Reading called(std::string("@NOTE @A/B @CODE @OPEN *)\n") + c.called + "\nNEXT\n");
    called.define("NOTE", "(* N *)");
    called.define("A/B", "(* S *)");
    called.define("CODE", "FOO BAR");
    called.define("OPEN", "(* runs on");
    Reading written(std::string("(* N *) (* S *) FOO BAR (* runs on *)\n") + c.written +
                    "\nNEXT\n");
    const std::vector<Token> got = called.rest();
    const std::vector<Token> want = written.rest();
    ASSERT_EQ(got.size(), want.size());
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[2].column, c.column); // after FOO BAR of the first line
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(got[i].sameAs(want[i])) << got[i].text << " / " << want[i].text;
    }
    EXPECT_EQ(called.ctx.diagnostics.runErrors, written.ctx.diagnostics.runErrors);
    EXPECT_EQ(called.ctx.macros.open, 0u);
  }
}

TEST(MacroCall, UnknownNameAfterCallsOfCommentsIsReportedWhereItStands) {
  Reading r("@NOTE\n@NOTE @NONE X\n");
  r.define("NOTE", "(* N *)");
  const Token none = r.next();
  EXPECT_EQ(none.cls, TK_INVALID);
  EXPECT_EQ(none.text, "NONE");
  EXPECT_EQ(r.lineDiagnostics(), (std::vector<std::pair<int, int>>{{104, 7}}));
  EXPECT_EQ(r.next().text, "X");
}

TEST(MacroCall, CallsOfManyMacrosEachReadTheirOwnBody) {
  // Names of one length that begin and end alike, called in turn, and a name
  // that only begins like one of them.
  Reading r("@AXB @AYB @AXB @AB @AYB @AXYB\n");
  r.define("AXB", "FOO");
  r.define("AYB", "BAR");
  r.define("AB", "BAZ");
  r.define("AXYB", "QUX");
  EXPECT_EQ(textsOf(r.rest()),
            (std::vector<std::string>{"FOO", "BAR", "FOO", "BAZ", "BAR", "QUX"}));
  EXPECT_TRUE(r.ctx.diagnostics.runErrors.none());
}

TEST(MacroCall, TrailingBlanksOfTheBodyAreNotScanned) {
  // "@TRAIL QQ": @ at 1, the name at 2..6, QQ at 8.
  Reading r("@TRAIL QQ\n");
  r.define("TRAIL", "FOO BAR   ");
  const Token foo = r.next();
  EXPECT_EQ(foo.text, "FOO");
  EXPECT_EQ(foo.depth, 1);
  EXPECT_EQ(r.ctx.source.rawText, "FOO BAR   "); // the body as stored
  EXPECT_EQ(r.ctx.source.scanText, "FOO BAR");
  EXPECT_EQ(r.ctx.source.scanLength, 7);
  EXPECT_EQ(r.next().text, "BAR");
  const Token qq = r.next();
  EXPECT_EQ(qq.text, "QQ");
  EXPECT_EQ(qq.column, 8);
  EXPECT_EQ(qq.depth, 0);
  EXPECT_EQ(r.ctx.source.rawText, "@TRAIL QQ"); // the calling line is back
  EXPECT_EQ(r.next().cls, TK_EOF);
}

TEST(MacroCall, NameIsFoundByItsFirstTwentyCharacters) {
  // Both names share ABCDEFGHIJKLMNOPQRST; the key keeps only those 20.
  Reading r("@ABCDEFGHIJKLMNOPQRSTZZZZ QQ\n");
  r.define("ABCDEFGHIJKLMNOPQRSTUVWX", "WORD");
  const Token word = r.next();
  EXPECT_EQ(word.text, "WORD");
  EXPECT_EQ(word.depth, 1);
  EXPECT_EQ(r.next().text, "QQ");
  EXPECT_TRUE(r.ctx.diagnostics.runErrors.none());
}

TEST(MacroCall, UndefinedMacroIsAnInvalidToken) {
  Reading r("FOO @NOTDEFINED BAR\n");
  EXPECT_EQ(r.next().text, "FOO");
  const Token call = r.next();
  EXPECT_EQ(call.cls, TK_INVALID);
  EXPECT_EQ(call.text, "NOTDEFINED");
  EXPECT_EQ(call.column, 5);
  EXPECT_EQ(call.depth, 0);
  EXPECT_EQ(r.lineDiagnostics(), (std::vector<std::pair<int, int>>{{104, 5}}));
  EXPECT_EQ(r.next().text, "BAR"); // nothing after the name is lost
}

TEST(MacroCall, DirectSelfCallIsRefusedInPassTwoOnly) {
  for (const int pass : {1, 2}) {
    SCOPED_TRACE(pass);
    // "QQ @SELF.RR": @ at 4; the character after the name (the ".") is passed over.
    Reading r("QQ @SELF.RR\n", pass);
    r.define("SELF", "@SELF");
    EXPECT_EQ(r.next().text, "QQ");
    const Token call = r.next();
    EXPECT_EQ(call.cls, TK_INVALID);
    EXPECT_EQ(call.column, 4);
    EXPECT_EQ(call.depth, 0);
    EXPECT_EQ(r.next().text, "RR");
    EXPECT_EQ(r.ctx.diagnostics.runErrors, pass == 2 ? errorsOf({230}) : errorsOf({}));
    EXPECT_EQ(r.ctx.diagnostics.pass1Count, 0);
  }
}

TEST(MacroCall, NestedCallsResumeInnerOuterAndCallingText) {
  // "L1 @OUTER L2": @ at 4, L2 at 11. The inner call stands in the middle of
  // one body and at the end of another.
  struct Case {
    const char *outer;
    std::vector<std::string> texts;
    std::vector<int> depths;
  };
  const Case cases[] = {
      {"O1 @INNER O2", {"L1", "O1", "I1", "I2", "O2", "L2", "L3"}, {0, 1, 2, 2, 1, 0, 0}},
      {"O1 @INNER", {"L1", "O1", "I1", "I2", "L2", "L3"}, {0, 1, 2, 2, 0, 0}},
      {"@INNER @INNER", {"L1", "I1", "I2", "I1", "I2", "L2", "L3"}, {0, 2, 2, 2, 2, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.outer);
    Reading r("L1 @OUTER L2\nL3\n");
    r.define("OUTER", c.outer);
    r.define("INNER", "I1 I2");
    std::vector<Token> tokens;
    std::vector<int> depths;
    std::vector<int> lines;
    for (int guard = 0; guard < 20; ++guard) {
      const Token t = r.next();
      if (t.cls == TK_EOF) break;
      tokens.push_back(t);
      depths.push_back(t.depth);
      lines.push_back(r.ctx.source.lineNumber);
      if (t.depth > 0) {
        EXPECT_EQ(r.ctx.source.expansionColumn, 4); // the outermost call
      }
    }
    EXPECT_EQ(textsOf(tokens), c.texts);
    EXPECT_EQ(depths, c.depths);
    ASSERT_GE(tokens.size(), 2u);
    EXPECT_EQ(tokens[tokens.size() - 2].column, 11); // L2, back in the calling line
    EXPECT_EQ(lines.front(), 1);                     // bodies keep the caller's line number
    EXPECT_EQ(lines[lines.size() - 2], 1);
    EXPECT_EQ(lines.back(), 2);
    EXPECT_EQ(r.ctx.macros.open, 0u);
  }
}

TEST(MacroCall, ErrorsInsideABodyAreMarkedAtTheCall) {
  // "XX @OUTER <": @ at 4, the < at 11. The ? two bodies deep is error 1 at
  // the outermost call; the < after the call is error 75 at its own column.
  Reading r("XX @OUTER <\n");
  r.define("OUTER", "QQ @BAD");
  r.define("BAD", "RR ? SS");
  EXPECT_EQ(textsOf({r.next(), r.next(), r.next()}), (std::vector<std::string>{"XX", "QQ", "RR"}));
  const Token bad = r.next();
  EXPECT_EQ(bad.cls, TK_INVALID);
  EXPECT_EQ(bad.column, 4); // the ? stands at 4 in its body
  EXPECT_EQ(bad.depth, 2);
  EXPECT_EQ(r.next().text, "SS");
  EXPECT_EQ(r.next().cls, TK_INVALID);
  EXPECT_EQ(r.lineDiagnostics(), (std::vector<std::pair<int, int>>{{1, 4}, {75, 11}}));
}

TEST(MacroCall, LineModeResumesAtTheCharacterAfterTheCall) {
  // "@MAC1.": the body ends at the end of the text scanned in line mode, so
  // the "." after the call is current at once; the restored position lies
  // one before it, so the next advance delivers the "." once more.
  Reading r("@MAC1.\nNEXT\n");
  r.define("MAC1", "FOO");
  const Token foo = r.nextInLineMode();
  EXPECT_EQ(foo.text, "FOO");
  EXPECT_EQ(foo.depth, 0);
  EXPECT_EQ(r.ctx.source.currentChar, '.');
  EXPECT_EQ(r.ctx.source.position, 5); // the E of the name, one before the "."
  const Token first = r.nextInLineMode();
  const Token second = r.nextInLineMode();
  EXPECT_EQ(first.cls, TK_PERIOD);
  EXPECT_EQ(first.column, 5);
  EXPECT_EQ(second.cls, TK_PERIOD);
  EXPECT_EQ(second.column, 6);
  EXPECT_EQ(r.nextInLineMode().cls, TK_EOL);

  // Read normally, the same line gives the "." once.
  Reading plain("@MAC1.\nNEXT\n");
  plain.define("MAC1", "FOO");
  const std::vector<Token> tokens = plain.rest();
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[1].cls, TK_PERIOD);
  EXPECT_EQ(tokens[2].text, "NEXT");
}

std::string describe(const Token &t) {
  if (t.isName()) return t.text;
  if (t.cls == TK_PERIOD) return ".";
  if (t.cls == TK_EOL) return "EOL";
  return "#" + std::to_string(t.cls);
}

TEST(MacroCall, NoCharacterOfACallNameIsReadTwice) {
  // The calling text resumes one position before the character after the
  // name, except where that would step back into the name: after a call
  // that ended a line read in line mode (the end-of-line mark follows it),
  // and after a call read just after a body closed in line mode.
  struct Case {
    const char *source;
    std::vector<std::pair<const char *, const char *>> macros;
    const char *modes; // L: the token is read in line mode; the rest normally
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"QQ @DOT\nNEXT\n", {{"DOT", "FOO"}}, "LLL", {"QQ", "FOO", "EOL", "EOL", "NEXT"}},
      {"QQ @TAIL\nNEXT\n", {{"TAIL", "FOO BAR"}}, "NL", {"QQ", "FOO", "BAR", "NEXT"}},
      // As one level deep: the "." once more, as the line-mode rule has it.
      {"@OUT.\nNEXT\n",
       {{"OUT", "@IN"}, {"IN", "FOO"}},
       "LLLL",
       {"FOO", ".", ".", "EOL", "EOL", "NEXT"}},
      {"@OUT.\nNEXT\n", {{"OUT", "@IN"}, {"IN", "FOO"}}, "L", {"FOO", ".", ".", "NEXT"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    Reading r(c.source);
    for (const auto &[name, body] : c.macros) r.define(name, body);
    std::vector<std::string> got;
    for (const char *mode = c.modes; *mode != '\0'; ++mode)
      got.push_back(describe(*mode == 'L' ? r.nextInLineMode() : r.next()));
    for (const Token &t : r.rest()) got.push_back(describe(t));
    EXPECT_EQ(got, c.tokens);
    EXPECT_TRUE(r.ctx.diagnostics.runErrors.none());
  }
}

TEST(MacroCall, EmptyBodyYieldsNothing) {
  for (const bool lineMode : {false, true}) {
    SCOPED_TRACE(lineMode);
    Reading r("QQ @NIX RR\n");
    r.define("NIX", "");
    EXPECT_EQ(r.next().text, "QQ");
    const Token rr = lineMode ? r.nextInLineMode() : r.next();
    EXPECT_EQ(rr.text, "RR");
    EXPECT_EQ(rr.depth, 0);
  }
}

TEST(MacroCall, RecursionStopsAtTheLimitOfOpenExpansions) {
  struct Case {
    const char *first, *firstBody, *second, *secondBody;
  };
  const Case cases[] = {
      {"LOOP", "@LOOP QQ", "UNUSED", "QQ"},  // calls itself among other text
      {"PING", "@PONG QQ", "PONG", "@PING"}, // two macros calling each other
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.first);
    Reading r(std::string("FOO @") + c.first + " BAR\n", 1);
    r.ctx.options.consoleDiagnostics = true; // shows the line and the column marker
    r.define(c.first, c.firstBody);
    r.define(c.second, c.secondBody);
    EXPECT_EQ(r.next().text, "FOO");
    const auto start = std::chrono::steady_clock::now();
    int exitCode = -1;
    try {
      r.next();
    } catch (const RunEnded &end) {
      exitCode = end.exitCode;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(exitCode, 3);
    EXPECT_LT(elapsed, std::chrono::milliseconds(500));
    EXPECT_EQ(r.ctx.macros.open, MAX_OPEN_EXPANSIONS);
    EXPECT_TRUE(r.ctx.diagnostics.runErrors.test(202));
    // Reported at the call in the source line that the user wrote.
    EXPECT_NE(r.console.find("line 1, Can't allocate macro memory"), std::string::npos)
        << r.console;
    EXPECT_NE(r.console.find(std::string("   1 FOO @") + c.first + " BAR\n"), std::string::npos);
    EXPECT_NE(r.console.find("ERROR    ^Can't allocate macro memory"), std::string::npos);
  }
}

// --- Definitions ----------------------------------------------------------

TEST(MacroDefinition, EntersNameAndBody) {
  struct Case {
    std::string line;
    std::string name, body;
  };
  const std::string eighty = "ABCDEFGHIJ"
                             "KLMNOPQRST"
                             "UVWXYZ0123"
                             "456789ABCD"
                             "EFGHIJKLMN"
                             "OPQRSTUVWX"
                             "YZ01234567"
                             "89ABCDEFGH";
  const Case cases[] = {
      {"%MACRO MAC1 'Au a := p + 1' .", "MAC1", "AU A := P + 1"}, // read from the upper-cased line
      {"%MACRO QUOTE '''IT''S''' .", "QUOTE", "'IT'S'"},
      {"%MACRO TRAIL 'X   ' .", "TRAIL", "X   "},
      {"%MACRO NIX '' .", "NIX", ""},
      {"%MACRO LB '" + eighty + "' .", "LB", eighty.substr(0, 72)}, // 99 characters with NEXT
      {"%MACRO ABCDEFGHIJKLMNOPQRSTUVWX 'WORD' .", "ABCDEFGHIJKLMNOPQRST", "WORD"},
      {"%macro lower 'x'.", "LOWER", "X"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    Reading r(c.line + " NEXT\n", 1);
    ASSERT_EQ(r.next().cls, KW_MACRO);
    defineMacroDirective(r.ctx);
    EXPECT_EQ(r.current().cls, TK_PERIOD);
    EXPECT_TRUE(r.setAside().empty());
    const SymbolRecord *macro = findMacro(r.ctx, c.name);
    ASSERT_NE(macro, nullptr);
    EXPECT_EQ(macro->body(), c.body);
    EXPECT_EQ(r.next().text, "NEXT"); // the directive group goes on after the "."
  }
}

TEST(MacroDefinition, ErrorsSkipTheRestOfTheLine) {
  struct Case {
    const char *source;
    std::vector<std::pair<int, int>> errors; // number and column
    TokenClass next;                         // the token left current
    const char *body;                        // of MAC1 afterwards; nullptr: undefined
  };
  // Columns: %MACRO takes 1..6, the name starts at 8, its string after a blank.
  const Case cases[] = {
      {"%MACRO 5 'X' . JUNK\nNEXT", {{107, 8}}, TK_IDENT, nullptr},
      {"%MACRO\nNEXT", {{107, 7}}, TK_IDENT, nullptr}, // the end of the line, just past it
      {"%MACRO MAC1 X . JUNK\nNEXT", {{106, 13}}, TK_IDENT, nullptr},
      {"%MACRO MAC1\nNEXT", {{106, 11}}, TK_IDENT, nullptr}, // at the name's last character
      {"%MACRO MAC1 'ABC\nNEXT", {{12, 13}, {106, 13}}, TK_IDENT, nullptr},
      // The "." belongs on the line of the definition; the body is entered all the same.
      {"%MACRO MAC1 'X'\n.", {{232, 15}}, TK_PERIOD, "X"},
      {"%MACRO MAC1 'X' ; JUNK\nNEXT", {{232, 17}}, TK_IDENT, "X"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    Reading r(c.source, 1);
    ASSERT_EQ(r.next().cls, KW_MACRO);
    defineMacroDirective(r.ctx);
    EXPECT_EQ(r.setAside(), c.errors);
    const Token t = r.current();
    EXPECT_EQ(t.cls, c.next);
    EXPECT_EQ(r.ctx.source.lineNumber, 2); // read from the next line
    if (c.next == TK_IDENT) {
      EXPECT_EQ(t.text, "NEXT");
    }
    const SymbolRecord *macro = findMacro(r.ctx, "MAC1");
    if (c.body == nullptr) {
      EXPECT_EQ(macro, nullptr);
    } else {
      ASSERT_NE(macro, nullptr);
      EXPECT_EQ(macro->body(), c.body);
    }
  }
}

TEST(MacroDefinition, SecondDefinitionKeepsTheFirst) {
  struct Case {
    const char *line;
    std::vector<std::pair<int, int>> errors;
    TokenClass next;
  };
  // "%MACRO MAC1 'SECOND'": the name at 8, the string at 13, what follows at 22.
  const Case cases[] = {
      {"%MACRO MAC1 'SECOND' .\nNEXT", {{105, 13}}, TK_PERIOD},
      {"%MACRO MAC1 'SECOND' JUNK\nNEXT", {{105, 13}, {232, 22}}, TK_IDENT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    Reading r(c.line, 1);
    r.define("MAC1", "FIRST");
    ASSERT_EQ(r.next().cls, KW_MACRO);
    defineMacroDirective(r.ctx);
    EXPECT_EQ(r.setAside(), c.errors);
    EXPECT_EQ(r.current().cls, c.next);
    ASSERT_NE(findMacro(r.ctx, "MAC1"), nullptr);
    EXPECT_EQ(findMacro(r.ctx, "MAC1")->body(), "FIRST");
  }
}

TEST(MacroDefinition, InsideABodyErrorExitResumesTheCallingLine) {
  // A body holding a faulty definition: the skip ends the body, not the
  // calling line.
  Reading r("@DEF QQ\n", 1);
  r.define("DEF", "%MACRO 5 'X' .");
  ASSERT_EQ(r.next().cls, KW_MACRO);
  defineMacroDirective(r.ctx);
  EXPECT_EQ(r.setAside(), (std::vector<std::pair<int, int>>{{107, 8}})); // column in the body
  EXPECT_EQ(r.current().text, "QQ");
  EXPECT_EQ(r.current().depth, 0);
}

// --- Whole runs -----------------------------------------------------------

TEST(MacroRun, CallAssemblesAsTheBody) {
  struct Case {
    const char *called, *written;
  };
  const Case cases[] = {
      // The "." of %PAGE comes from a body that ends the line read in line mode.
      {"%MACRO STEP 'AU A := P + 1' .\n%MACRO DOT '.' .\n@STEP.\n%PAGE @DOT\n@STEP. NOP.\n",
       "AU A := P + 1.\n%PAGE .\nAU A := P + 1. NOP.\n"},
      // Pass 2 begins by taking the address variables out of the symbol
      // table; the macros called in pass 1 are found again.
      {"%MACRO STEP 'AU A := P + 1' .\n%ORG V := *.\n@STEP.\n%ORG W := *.\n@STEP. L: GOTO L.\n",
       "AU A := P + 1.\nAU A := P + 1. L: GOTO L.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.called);
    test::TestRun called;
    EXPECT_EQ(called.assembleSource(c.called), 0) << called.console;
    test::TestRun written;
    EXPECT_EQ(written.assembleSource(c.written), 0) << written.console;
    EXPECT_EQ(test::wordsOf(called.read("PROG.S19")), test::wordsOf(written.read("PROG.S19")));
  }
}

// A body that includes a file: %INCLUDE makes the file's first line the text
// being read, in place of the rest of the body, while the call is still open.
// When that line is exhausted, the body is, and the calling line comes back
// as it was before the file's line was read over it; the file's other lines
// follow the calling line.
TEST(MacroRun, CallingLineResumesAfterAFileIncludedByTheBody) {
  test::TestRun called;
  called.write("SUB.INC", "AU A := P + 1. (* a line long enough to cover the calling line *)\n"
                          "NOP.\n");
  EXPECT_EQ(called.assembleSource("%MACRO LOADSUB '%INCLUDE ''SUB.INC''.' .\n"
                                  "@LOADSUB AU A := P + 2. L: GOTO L.\n"),
            0)
      << called.console;
  test::TestRun written;
  EXPECT_EQ(written.assembleSource("AU A := P + 1.\nAU A := P + 2. L: GOTO L.\nNOP.\n"), 0)
      << written.console;
  const auto words = test::wordsOf(called.read("PROG.S19"));
  EXPECT_EQ(words.size(), 4u);
  EXPECT_EQ(words, test::wordsOf(written.read("PROG.S19")));
}

TEST(MacroRun, ErrorsAreListedOnceAtTheirLine) {
  struct Case {
    const char *source;
    const char *message;
  };
  const Case cases[] = {
      {"%MACRO STEP 'NOP' .\n%MACRO STEP 'NOP' .\nNOP.\n", "line 2, Macro already defined"},
      {"%MACRO SELF '@SELF' .\n@SELF NOP.\n", "line 2, Macro recursion not allowed"},
      {"NOP.\n@NOTDEFINED NOP.\n", "line 2, Macro not "},
      {"%MACRO STEP 'NOP'\n.\n", "line 1, . "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    test::TestRun run;
    EXPECT_EQ(run.assembleSource(c.source), 5);
    const std::size_t at = run.console.find(c.message);
    EXPECT_NE(at, std::string::npos) << run.console;
    EXPECT_EQ(run.console.find(c.message, at + 1), std::string::npos) << run.console;
    EXPECT_FALSE(run.exists("PROG.S19"));
  }
}

TEST(MacroRun, ListingMarksAnErrorInABodyUnderTheCall) {
  test::TestRun run;
  EXPECT_EQ(run.assembleSource("%MACRO BAD 'NOP ?' .\n   @BAD.\n"), 5);
  const std::vector<std::string> lines = test::linesOf(run.read("PROG.LST"));
  std::size_t callAt = std::string::npos;
  std::size_t caretAt = std::string::npos;
  for (const std::string &line : lines) {
    if (line.ends_with("   @BAD.")) callAt = line.find('@');
    if (line.find("^Illegal") != std::string::npos) caretAt = line.find('^');
  }
  ASSERT_NE(callAt, std::string::npos) << run.read("PROG.LST");
  EXPECT_EQ(caretAt, callAt) << run.read("PROG.LST");
}

TEST(MacroRun, MutualRecursionEndsTheRunAtOnce) {
  test::TestRun run;
  const auto start = std::chrono::steady_clock::now();
  const int exitCode = run.assembleSource("%MACRO PING '@PONG NOP' .\n%MACRO PONG '@PING' .\n"
                                          "NOP.\n@PING.\n");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(exitCode, 3);
  EXPECT_LT(elapsed, std::chrono::milliseconds(500));
  EXPECT_NE(run.console.find("line 4, Can't allocate macro memory"), std::string::npos)
      << run.console;
  EXPECT_FALSE(run.exists("PROG.S19"));
}

} // namespace
} // namespace zelkor
