// The failure path of the token checks that every subinstruction parser
// shares (inline in assembler/token_fields.h), and the checks that end a
// subinstruction or a directive.
#include "assembler/token_fields.h"

namespace zelkor {

void refuseToken(Context &ctx, int errorNumber, ClassSet skipClasses) {
  if (errorNumber != 0) reportError(ctx, errorNumber);
  if (!skipClasses.empty()) skipToClasses(ctx, skipClasses);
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
