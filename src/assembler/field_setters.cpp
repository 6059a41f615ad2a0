// The table-driven field setter for the current token and the token checks
// that every subinstruction parser shares.
#include "driver/context.h"

namespace zelkor {

namespace {

// Shared failure path of the checks: the caller's error, then its skip. Kept
// out of line, so that the checks' common path saves no registers for it.
[[gnu::noinline, gnu::cold]] void refuseToken(Context &ctx, int errorNumber, ClassSet skipClasses) {
  if (errorNumber != 0) reportError(ctx, errorNumber);
  if (!skipClasses.empty()) skipToClasses(ctx, skipClasses);
}

} // namespace

bool setFieldFromToken(Context &ctx, ClassSet acceptClasses, const KeywordTable &table,
                       int errorNumber, ClassSet skipClasses) {
  if (acceptClasses.contains(ctx.token.currentClass)) {
    const KeywordHit hit = lookupName(table, ctx.token.tokenText);
    if (hit.found) {
      andInField(ctx.store.statement.word, table.fieldMask, table.fieldShift, hit.value);
      return true;
    }
  }
  refuseToken(ctx, errorNumber, skipClasses);
  return false;
}

bool expectClass(Context &ctx, ClassSet acceptClasses, int errorNumber, ClassSet skipClasses) {
  if (acceptClasses.contains(ctx.token.currentClass)) return true;
  refuseToken(ctx, errorNumber, skipClasses);
  return false;
}

bool expectKeyword(Context &ctx, TokenClass tokenClass, std::string_view text, int errorNumber,
                   ClassSet skipClasses) {
  const NameText &name = ctx.token.tokenText;
  if (ctx.token.currentClass == tokenClass && name.size() == text.size() &&
      sameBytes(name.data(), text.data(), text.size()))
    return true;
  refuseToken(ctx, errorNumber, skipClasses);
  return false;
}

void expectSeparator(Context &ctx) {
  const ClassSet separators{TK_SEMICOLON, TK_PERIOD};
  if (separators.contains(ctx.token.currentClass)) return;
  reportError(ctx, 65);
  skipToClasses(ctx, separators);
}

// A directive that cannot go on gives up its whole line: scanning resumes
// with the first token of the next line.
bool expectDirectiveClass(Context &ctx, ClassSet acceptClasses, int errorNumber) {
  if (acceptClasses.contains(ctx.token.currentClass)) return true;
  if (errorNumber != 0) reportError(ctx, errorNumber);
  skipLine(ctx);
  ctx.source.currentChar = ' ';
  nextToken(ctx);
  return false;
}

} // namespace zelkor
