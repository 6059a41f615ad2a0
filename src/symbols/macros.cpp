// Macros: named pieces of source text without parameters. %MACRO binds a
// name to the text of a string; "@name" then reads that text in place of the
// call, as if it had been written there. A call saves the state of the text
// that called it in an expansion frame and makes the body the text being
// read; when the body is exhausted the reader pops the frame and the calling
// text goes on after the name.
#include "driver/context.h"

#include <algorithm>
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

std::string spareText(MacroState &macros) {
  if (macros.spareTexts.empty()) return {};
  std::string text = std::move(macros.spareTexts.back());
  macros.spareTexts.pop_back();
  return text;
}

// The text being read moves into a new frame; the reader gets spare strings
// for the body.
void saveText(Context &ctx) {
  SourceState &s = ctx.source;
  ExpansionFrame &frame = ctx.macros.frames.emplace_back();
  frame.currentChar = s.currentChar;
  frame.rawLine = std::exchange(s.rawLine, spareText(ctx.macros));
  frame.scanLine = std::exchange(s.scanLine, spareText(ctx.macros));
  frame.scanLength = s.scanLength;
  frame.position = s.position;
  frame.tokenColumn = ctx.token.tokenColumn;
  frame.lineNumber = s.lineNumber;
}

// Only bodies that are nothing but a call of their own macro are caught here;
// any other recursion runs into the limit of open expansions.
bool isDirectSelfCall(const Context &ctx, const std::string &body) {
  return body.size() == ctx.token.tokenText.size() + 1 && body[0] == '@' &&
         body.compare(1, std::string::npos, ctx.token.tokenText) == 0;
}

// Too many open expansions count as exhausted memory. The source line of the
// outermost call is put back first, so that the line reported with the stop
// is the one the user wrote rather than some body.
void expansionMemoryExhausted(Context &ctx) {
  reportError(ctx, 202);
  if (!ctx.macros.frames.empty()) ctx.source.rawLine = ctx.macros.frames.front().rawLine;
  fatalStop(ctx, true);
}

void pushExpansion(Context &ctx) {
  saveText(ctx);
  SourceState &s = ctx.source;
  if (s.expansionDepth == 0) s.expansionColumn = ctx.token.tokenColumn;
  ++s.expansionDepth;
}

// The scan text is the body without its trailing blanks, upper case, and
// (as every text upperCase makes) at most 255 characters.
void readBody(Context &ctx, const std::string &body) {
  constexpr std::size_t SCAN_TEXT_LIMIT = 255;
  SourceState &s = ctx.source;
  s.rawLine.assign(body);
  const std::size_t last = body.find_last_not_of(' ');
  const std::size_t kept = last == std::string::npos ? 0 : last + 1;
  s.scanLine.assign(body, 0, std::min(kept, SCAN_TEXT_LIMIT));
  toUpperCase(s.scanLine);
  s.scanLength = static_cast<std::uint16_t>(s.scanLine.size());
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
      saved > frame.scanLength || saved > frame.scanLine.size() ||
      static_cast<unsigned char>(frame.scanLine[saved - 1u]) == frame.currentChar;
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
  const std::string *found = findMacro(ctx, ctx.token.tokenText);
  if (found == nullptr) {
    reportError(ctx, 104);
    ctx.token.currentClass = TK_INVALID;
    return false;
  }
  // The body lives in the symbol table for the whole run; it is copied only
  // into the text being read.
  const std::string &body = *found;
  if (isDirectSelfCall(ctx, body)) {
    if (ctx.passNumber == 2) reportError(ctx, 230);
    nextChar(ctx);
    ctx.token.currentClass = TK_INVALID;
    return false;
  }
  MacroState &m = ctx.macros;
  if (m.lineOfExpansions != ctx.source.sourceLineSequence) {
    m.lineOfExpansions = ctx.source.sourceLineSequence;
    m.expansionsOnLine = 0;
  }
  if (m.frames.size() >= MAX_OPEN_EXPANSIONS || ++m.expansionsOnLine > MAX_EXPANSIONS_PER_LINE) {
    expansionMemoryExhausted(ctx);
    ctx.token.currentClass = TK_INVALID;
    return false;
  }
  pushExpansion(ctx);
  readBody(ctx, body);
  return true;
}

// The body has delivered its closing blank: the calling text is restored as
// it stood after the name, at the position that resumePosition gives.
void endOfMacroBody(Context &ctx) {
  SourceState &s = ctx.source;
  if (ctx.macros.frames.empty()) {
    s.expansionDepth = 0;
    return;
  }
  ExpansionFrame &frame = ctx.macros.frames.back();
  s.position = resumePosition(frame);
  ctx.macros.spareTexts.push_back(std::exchange(s.rawLine, std::move(frame.rawLine)));
  ctx.macros.spareTexts.push_back(std::exchange(s.scanLine, std::move(frame.scanLine)));
  s.scanLength = frame.scanLength;
  s.currentChar = frame.currentChar;
  ctx.token.tokenColumn = frame.tokenColumn;
  s.lineNumber = frame.lineNumber;
  ctx.macros.frames.pop_back();
  s.expansionDepth = static_cast<std::uint16_t>(ctx.macros.frames.size());
}

void clearExpansions(Context &ctx) {
  ctx.macros.frames.clear();
  ctx.macros.expansionsOnLine = 0;
  ctx.source.expansionDepth = 0;
}

} // namespace zelkor
