// The token scanner: turns the reader's characters into the current token.
// Identifiers are looked up in the main keyword table, so a reserved word
// arrives with its own class; numbers arrive with their 16-bit value.
#include "driver/context.h"

namespace zelkor {

namespace {

constexpr int CODE_9C = 0x9C; // belongs to both name sets

bool isLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDecimalDigit(int c) { return c >= '0' && c <= '9'; }
bool isBinaryDigit(int c) { return c == '0' || c == '1'; }
bool isHexDigit(int c) {
  return isDecimalDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool isNameStart(int c) { return isLetter(c) || c == '%' || c == '\\' || c == CODE_9C; }

bool isNameContinuation(const Context &ctx, int c) {
  if (isLetter(c) || isDecimalDigit(c)) return true;
  switch (c) {
  case '$':
  case '%':
  case '\\':
  case '_':
  case CODE_9C: return true;
  case '/': return !ctx.source.commandLineMode;
  default: return false;
  }
}

bool isNumberStart(int c) { return c == '$' || c == '%' || isDecimalDigit(c); }

int current(const Context &ctx) { return ctx.source.currentChar; }

void setClass(Context &ctx, TokenClass c) { ctx.token.currentClass = c; }

// Advances past the current character and gives the token its class.
void single(Context &ctx, TokenClass c) {
  nextChar(ctx);
  setClass(ctx, c);
}

char upperChar(int c) {
  return static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
}

void readName(Context &ctx) {
  readNameText(ctx);
  if (ctx.token.tokenText == "%INCLUDE") {
    includeDirective(ctx);
    nextChar(ctx);
    return;
  }
  const KeywordHit hit = lookupKeyword(ctx.keywords.main, ctx.token.tokenText);
  setClass(ctx, hit.found ? hit.tokenClass : TK_IDENT);
}

int hexValue(int c) {
  if (isDecimalDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Every step is computed modulo 65536, so too large a number wraps. The first
// character after $, % or # always counts as a digit position, even when it
// is none: it is then reported and consumed.
void readNumber(Context &ctx) {
  ctx.token.tokenValue = 0;
  TokenClass cls = TK_NUMBER;
  if (current(ctx) == '#') {
    nextChar(ctx);
    cls = TK_IMMEDIATE;
  }
  std::uint16_t value = 0;
  int digits = 0;
  if (current(ctx) == '$') {
    nextChar(ctx);
    do {
      const int d = hexValue(current(ctx));
      if (d < 0)
        reportError(ctx, 6);
      else
        value = static_cast<std::uint16_t>(value * 16 + d);
      nextChar(ctx);
      ++digits;
    } while (isHexDigit(current(ctx)));
    if (digits > 4) reportError(ctx, 8);
  } else if (current(ctx) == '%') {
    nextChar(ctx);
    do {
      if (isBinaryDigit(current(ctx)))
        value = static_cast<std::uint16_t>(value * 2 + (current(ctx) - '0'));
      else
        reportError(ctx, 11);
      nextChar(ctx);
      ++digits;
    } while (isBinaryDigit(current(ctx)));
    if (digits > 16) reportError(ctx, 10);
  } else {
    do {
      if (isDecimalDigit(current(ctx)))
        value = static_cast<std::uint16_t>(value * 10 + (current(ctx) - '0'));
      else
        reportError(ctx, 203);
      nextChar(ctx);
      ++digits;
    } while (isDecimalDigit(current(ctx)));
    if (digits > 5) reportError(ctx, 5);
  }
  ctx.token.tokenValue = static_cast<std::int16_t>(value);
  setClass(ctx, cls);
}

// A string runs to the next quote that is not doubled, on the current line.
// Without a closing quote, scanning goes on one character after the opening one.
void readString(Context &ctx) {
  SourceState &s = ctx.source;
  ctx.token.stringText.clear();
  std::string text;
  std::size_t i = s.position + 1u; // 1-based, the character after the opening quote
  bool closed = false;
  while (i <= s.scanLength) {
    const char c = s.scanLine[i - 1];
    if (c == '\'') {
      if (i + 1 <= s.scanLength && s.scanLine[i] == '\'') {
        text += '\'';
        i += 2;
        continue;
      }
      closed = true;
      break;
    }
    text += c;
    ++i;
  }
  if (!closed) {
    reportError(ctx, 12);
    single(ctx, TK_INVALID);
    return;
  }
  ctx.token.stringText = text.substr(0, STRING_LIMIT);
  s.position = static_cast<std::uint16_t>(i); // the closing quote
  single(ctx, TK_STRING);
}

// ":=" has been read; a shift or rotate operator may follow directly.
void readAssignment(Context &ctx) {
  const int first = current(ctx);
  if (first != '>' && first != '<' && first != 'R') {
    setClass(ctx, TK_ASSIGN);
    return;
  }
  nextChar(ctx);
  const int second = current(ctx);
  TokenClass cls = TK_INVALID;
  if (first == '>' && second == '>')
    cls = TK_ASSIGN_SHR;
  else if (first == '<' && second == '<')
    cls = TK_ASSIGN_SHL;
  else if (first == 'R' && second == '>')
    cls = TK_ASSIGN_ROTATE;
  if (cls == TK_INVALID) {
    reportError(ctx, 1);
    setClass(ctx, TK_INVALID);
    return;
  }
  single(ctx, cls);
}

bool atCommentStop(const Context &ctx) {
  return current(ctx) == END_OF_TEXT || current(ctx) == END_OF_LINE;
}

// "(*" has been read. Comments run over line ends, except in line mode.
void skipComment(Context &ctx) {
  bool ended = false;
  while (!ended && !atCommentStop(ctx)) {
    if (current(ctx) == '*') {
      nextChar(ctx);
      while (current(ctx) == '*') nextChar(ctx);
      if (current(ctx) == ')')
        ended = true;
      else
        nextChar(ctx);
    } else if (current(ctx) == '(') {
      nextChar(ctx);
      if (current(ctx) == '*') {
        nextChar(ctx);
        if (current(ctx) == ')')
          ended = true;
        else
          reportError(ctx, 3); // a comment opened inside a comment
      }
    } else {
      nextChar(ctx);
    }
    ctx.token.tokenColumn = ctx.source.position;
  }
  if (current(ctx) == END_OF_TEXT)
    reportError(ctx, 4);
  else
    nextChar(ctx);
}

// Returns true when a macro body is now being read and scanning starts over.
bool readAt(Context &ctx) {
  nextChar(ctx);
  if (current(ctx) < 256 && isNameStart(current(ctx))) return expandMacroCall(ctx);
  setClass(ctx, TK_AT);
  return false;
}

void readPunctuation(Context &ctx) {
  switch (current(ctx)) {
  case '\'': return readString(ctx);
  case ':':
    nextChar(ctx);
    if (current(ctx) != '=') return setClass(ctx, TK_COLON);
    nextChar(ctx);
    return readAssignment(ctx);
  case '.': return single(ctx, TK_PERIOD);
  case '=': return single(ctx, TK_EQUAL);
  case '<':
    nextChar(ctx);
    if (current(ctx) == '-') return single(ctx, TK_FROM);
    reportError(ctx, 75);
    return setClass(ctx, TK_INVALID);
  case '(':
    nextChar(ctx);
    if (current(ctx) != '*') return setClass(ctx, TK_LPAREN);
    nextChar(ctx);
    skipComment(ctx);
    return setClass(ctx, TK_COMMENT);
  case '-':
    nextChar(ctx);
    if (current(ctx) == '>') return single(ctx, TK_TO);
    return setClass(ctx, TK_MINUS);
  case '!': return single(ctx, TK_BANG);
  case '+': return single(ctx, TK_PLUS);
  case ')': return single(ctx, TK_RPAREN);
  case ',': return single(ctx, TK_COMMA);
  case ';': return single(ctx, TK_SEMICOLON);
  case '*': return single(ctx, TK_STAR);
  case '/': return single(ctx, TK_SLASH);
  case '#': return single(ctx, TK_HASH); // only while # is a symbol of its own
  case END_OF_TEXT: return setClass(ctx, TK_EOF);
  case END_OF_LINE: return single(ctx, TK_EOL);
  default:
    reportError(ctx, 1);
    return single(ctx, TK_INVALID);
  }
}

} // namespace

void readNameText(Context &ctx) {
  std::string &text = ctx.token.tokenText;
  text.clear();
  const std::size_t limit = ctx.scanner.maxIdentifierLength;
  do {
    if (text.size() < limit) text += upperChar(current(ctx));
    nextChar(ctx);
  } while (isNameContinuation(ctx, current(ctx)));
}

void scanToken(Context &ctx) {
  for (;;) {
    while (current(ctx) == ' ' || current(ctx) == '\t') nextChar(ctx);
    ctx.token.tokenColumn = ctx.source.position;
    const int c = current(ctx);
    if (c < 256 && isNameStart(c)) return readName(ctx);
    if (c < 256 && (isNumberStart(c) || (c == '#' && !ctx.scanner.hashAsSymbol)))
      return readNumber(ctx);
    if (c == '@') {
      if (readAt(ctx)) continue; // the body's first token is the result
      return;
    }
    return readPunctuation(ctx);
  }
}

void nextToken(Context &ctx) {
  do {
    scanToken(ctx);
  } while (ctx.token.currentClass == TK_COMMENT);
}

void nextTokenInLineMode(Context &ctx) {
  ctx.source.lineMode = true;
  nextToken(ctx);
  ctx.source.lineMode = false;
}

void skipToClasses(Context &ctx, ClassSet classes) {
  while (ctx.token.currentClass != TK_EOF && !classes.contains(ctx.token.currentClass))
    nextToken(ctx);
}

} // namespace zelkor
