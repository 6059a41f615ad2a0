// The table-driven field setters and the token checks that every
// subinstruction parser shares. A field table's header gives the field's
// place in the word; a value never reaches bits outside that place.
#include "driver/context.h"

namespace zelkor {

namespace {

// The word bits of a field: the zero bits of the mask, moved up by the shift.
// A shift past the word leaves no bits, so nothing is written.
constexpr std::uint32_t fieldBits(std::uint32_t fieldMask, unsigned fieldShift) {
  return fieldShift < 32 ? ~fieldMask << fieldShift : 0;
}

constexpr std::uint32_t shiftedValue(std::uint32_t value, unsigned fieldShift) {
  return fieldShift < 32 ? value << fieldShift : 0;
}

// Shared failure path of the checks: the caller's error, then its skip.
void refuseToken(Context &ctx, int errorNumber, ClassSet skipClasses) {
  if (errorNumber != 0) reportError(ctx, errorNumber);
  if (!skipClasses.empty()) skipToClasses(ctx, skipClasses);
}

} // namespace

void andInField(MicroWord &word, std::uint32_t fieldMask, unsigned fieldShift,
                std::uint32_t value) {
  const std::uint32_t field = fieldBits(fieldMask, fieldShift);
  word &= (shiftedValue(value, fieldShift) & field) | ~field;
}

void writeField(MicroWord &word, std::uint32_t fieldMask, unsigned fieldShift,
                std::uint32_t value) {
  const std::uint32_t field = fieldBits(fieldMask, fieldShift);
  word = (word & ~field) | (shiftedValue(value, fieldShift) & field);
}

void writeField(MicroWord &word, Field field, std::uint32_t value) {
  writeField(word, field.mask, field.shift, value);
}

bool setFieldFromToken(Context &ctx, ClassSet acceptClasses, const KeywordTable &table,
                       int errorNumber, ClassSet skipClasses) {
  if (acceptClasses.contains(ctx.token.currentClass)) {
    const KeywordHit hit = lookupKeyword(table, ctx.token.tokenText);
    if (hit.found) {
      andInField(ctx.store.statement.word, table.fieldMask, table.fieldShift, hit.value);
      return true;
    }
  }
  refuseToken(ctx, errorNumber, skipClasses);
  return false;
}

// Callers pass names their table holds; a missing one leaves the word alone.
void setFieldByName(Context &ctx, const KeywordTable &table, std::string_view name) {
  const KeywordHit hit = lookupKeyword(table, name);
  if (hit.found) andInField(ctx.store.statement.word, table.fieldMask, table.fieldShift, hit.value);
}

bool expectClass(Context &ctx, ClassSet acceptClasses, int errorNumber, ClassSet skipClasses) {
  if (acceptClasses.contains(ctx.token.currentClass)) return true;
  refuseToken(ctx, errorNumber, skipClasses);
  return false;
}

bool expectKeyword(Context &ctx, TokenClass tokenClass, std::string_view text, int errorNumber,
                   ClassSet skipClasses) {
  if (ctx.token.currentClass == tokenClass && ctx.token.tokenText == text) return true;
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
