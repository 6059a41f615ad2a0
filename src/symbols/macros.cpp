// Macros: named pieces of source text without parameters. %MACRO binds a
// name to the text of a string; "@name" then reads that text in place of the
// call, as if it had been written there. A call saves the state of the text
// that called it in an expansion frame and makes the body the text being
// read; when the body is exhausted the reader pops the frame and the calling
// text goes on after the name.
#include "driver/context.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace zelkor {

namespace {

// A definition that went wrong: the rest of its line is dropped and the
// directive group goes on with the first token of the next line.
void definitionErrorExit(Context &ctx, int number) {
  reportError(ctx, number);
  skipLine(ctx);
  ctx.source.currentChar = ' ';
  nextToken(ctx);
}

// A frame more, made only when the expansions open go deeper than ever
// before; kept out of the call's common path.
[[gnu::noinline]] void addFrame(MacroState &m) {
  m.frames.push_back(std::make_unique<ExpansionFrame>());
}

// The state of the text being read goes into the next frame; its texts stay
// where they are kept.
void saveText(Context &ctx) {
  SourceState &s = ctx.source;
  MacroState &m = ctx.macros;
  if (m.open == m.frames.size()) addFrame(m);
  ExpansionFrame &frame = *m.frames[m.open++];
  frame.currentChar = s.currentChar;
  frame.rawText = s.rawText;
  frame.scanText = s.scanText;
  frame.scanLength = s.scanLength;
  frame.position = s.position;
  frame.tokenColumn = ctx.token.tokenColumn;
  frame.lineNumber = s.lineNumber;
}

// Only bodies that are nothing but a call of their own macro are caught here;
// any other recursion runs into the limit of open expansions.
bool isDirectSelfCall(const Context &ctx, std::string_view body) {
  return body.size() == ctx.token.tokenText.size() + 1 && body[0] == '@' &&
         ctx.token.tokenText == body.substr(1);
}

// Too many open expansions count as exhausted memory. The source line of the
// outermost call is put back first, so that the line reported with the stop
// is the one the user wrote rather than some body.
void expansionMemoryExhausted(Context &ctx) {
  reportError(ctx, 202);
  if (ctx.macros.open > 0) ctx.source.rawText = ctx.macros.frames.front()->rawText;
  fatalStop(ctx, true);
}

void pushExpansion(Context &ctx) {
  saveText(ctx);
  SourceState &s = ctx.source;
  if (s.expansionDepth == 0) s.expansionColumn = ctx.token.tokenColumn;
  ++s.expansionDepth;
}

// The body is read in place: as stored, and as the scan text made when it
// was defined.
void readBody(Context &ctx, std::string_view body, std::string_view scanText) {
  SourceState &s = ctx.source;
  s.rawText = body;
  s.scanText = scanText;
  s.scanLength = static_cast<std::uint16_t>(scanText.size());
  s.position = 0;
  s.currentChar = ' ';
  ctx.token.tokenColumn = 1;
}

// Where the calling text resumes: one position before the character that
// followed the name, so that the reader's next step delivers it. Two saved
// states have no such character there: the end-of-line mark of line mode,
// and a state that is already one before its character (a call read just
// after a body closed in line mode). Both resume where they were saved;
// stepping back once more would read the last character of a macro name a
// second time, as source text.
std::uint16_t resumePosition(const ExpansionFrame &frame) {
  const std::uint16_t saved = frame.position;
  if (saved == 0 || frame.currentChar == END_OF_LINE) return saved;
  const bool atItsCharacter =
      saved > frame.scanLength || saved > frame.scanText.size() ||
      static_cast<unsigned char>(frame.scanText[saved - 1u]) == frame.currentChar;
  return atItsCharacter ? static_cast<std::uint16_t>(saved - 1) : saved;
}

} // namespace

// %MACRO name 'body' .
// The whole definition stands on one line: the end of the line ends it.
void defineMacroDirective(Context &ctx) {
  nextTokenInLineMode(ctx);
  if (ctx.token.currentClass != TK_IDENT) return definitionErrorExit(ctx, 107);
  const std::string name = ctx.token.tokenText.substr(0, NAME_LIMIT);
  nextTokenInLineMode(ctx);
  // An unterminated string has been reported by the scanner already.
  if (ctx.token.currentClass != TK_STRING) return definitionErrorExit(ctx, 106);
  const std::string body = ctx.token.stringText.substr(0, MACRO_BODY_LIMIT);
  // The first definition of a name stays; the directive is still finished.
  if (!defineMacro(ctx, name, body)) reportError(ctx, 105);
  nextTokenInLineMode(ctx);
  if (ctx.token.currentClass != TK_PERIOD) definitionErrorExit(ctx, 232);
}

bool expandMacroCall(Context &ctx) {
  readNameText(ctx);
  // Most calls are of macros called before: the memo has them inline.
  static_assert(NameText::CAPACITY >= MACRO_MEMO_READ, "the memo reads the name in place");
  const SymbolRecord *found = memoizedMacroInPlace(ctx.symbols, ctx.token.tokenText);
  if (found == nullptr) found = findMacro(ctx, ctx.token.tokenText);
  if (found == nullptr) {
    reportError(ctx, 104);
    ctx.token.currentClass = TK_INVALID;
    return false;
  }
  // The body lives in the symbol table for the whole run; it is copied only
  // into the text being read. What the call needs of it is taken at once.
  const std::string_view body = found->body();
  const std::string_view scanText = found->scanText();
  const bool commentsOnly = found->commentsOnly();
  if (isDirectSelfCall(ctx, body)) {
    if (ctx.passNumber == 2) reportError(ctx, 230);
    nextChar(ctx);
    ctx.token.currentClass = TK_INVALID;
    return false;
  }
  MacroState &m = ctx.macros;
  if (m.open >= MAX_OPEN_EXPANSIONS || ++expansionsOfLine(ctx) > MAX_EXPANSIONS_PER_LINE) {
    expansionMemoryExhausted(ctx);
    ctx.token.currentClass = TK_INVALID;
    return false;
  }
  // A body of nothing but comments would be read to no effect but a comment:
  // the call is that comment, and the calling text goes on after the name.
  // Line mode and the command line read bodies by rules of their own.
  const SourceState &s = ctx.source;
  if (commentsOnly && !s.lineMode() && !s.commandLineMode()) {
    ctx.token.currentClass = TK_COMMENT;
    return false;
  }
  pushExpansion(ctx);
  readBody(ctx, body, scanText);
  return true;
}

// The calls that the reader asks callReadsAsComment about stand within the
// scanned characters of a line, whose storage holds LINE_COPY bytes.
static_assert(SCAN_LINE_LIMIT + MACRO_MEMO_READ <= LINE_COPY, "the memo reads the name in place");

// The body has delivered its closing blank: the calling text is restored as
// it stood after the name, at the position that resumePosition gives.
void endOfMacroBody(Context &ctx) {
  SourceState &s = ctx.source;
  MacroState &m = ctx.macros;
  if (m.open == 0) {
    s.expansionDepth = 0;
    return;
  }
  ExpansionFrame &frame = *m.frames[--m.open];
  s.position = resumePosition(frame);
  s.rawText = frame.rawText;
  s.scanText = frame.scanText;
  s.scanLength = frame.scanLength;
  s.currentChar = frame.currentChar;
  ctx.token.tokenColumn = frame.tokenColumn;
  s.lineNumber = frame.lineNumber;
  s.expansionDepth = static_cast<std::uint16_t>(m.open);
}

void clearExpansions(Context &ctx) {
  ctx.macros.open = 0;
  ctx.macros.expansionsOnLine = 0;
  ctx.source.expansionDepth = 0;
}

void keepCallingTexts(Context &ctx) {
  const SourceState &s = ctx.source;
  MacroState &m = ctx.macros;
  for (std::size_t i = 0; i < m.open; ++i) {
    ExpansionFrame &frame = *m.frames[i];
    if (frame.rawText.data() == s.lineInHand.data()) {
      frame.rawCopy.assign(frame.rawText);
      frame.rawText = frame.rawCopy;
    }
    if (frame.scanText.data() == s.scanLine.data()) {
      // Padded as every scanned text is.
      const std::size_t length = frame.scanText.size();
      frame.scanCopy.assign(frame.scanText);
      frame.scanCopy.resize(length + SCAN_TEXT_PADDING, ' ');
      frame.scanText = std::string_view(frame.scanCopy.data(), length);
    }
  }
}

} // namespace zelkor
