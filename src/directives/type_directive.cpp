// %TYPE class, size: the target class (XRQ1 or XRQ2) and the size of its
// ROM in words. The first %TYPE of a pass fixes both; repeating it is
// allowed, changing it is not.
#include "assembler/token_fields.h"

namespace zelkor {

namespace {

const ClassSet TYPE_STOP{TK_COMMA, TK_SEMICOLON, TK_PERIOD};
constexpr unsigned ENTRY_TABLE_WORDS = 128;

bool permittedRomSize(std::int32_t words) {
  return words == 256 || words == 512 || words == 1024 || words == 2048;
}

bool changesFixedType(const Context &ctx, const StoreGeometry &wanted) {
  const StoreGeometry &g = ctx.store.geometry;
  const DirectiveState &d = ctx.directives;
  const bool sizeDiffers = g.lastAddress != wanted.lastAddress || g.lastBank != wanted.lastBank;
  return (d.sizeFixed && sizeDiffers) || (d.classFixed && g.xrq1Mode != wanted.xrq1Mode);
}

// A one-bank ROM keeps its entry table in its last 128 words; with more
// banks the table stays where it is.
void placeEntryTable(Context &ctx) {
  StoreGeometry &g = ctx.store.geometry;
  if (g.lastBank != 0) return;
  const unsigned words = static_cast<unsigned>(g.lastAddress) + 1;
  if (words % ENTRY_TABLE_WORDS != 0) {
    reportError(ctx, 130);
    return;
  }
  g.entryTableBase = static_cast<std::uint16_t>(words - ENTRY_TABLE_WORDS);
}

// The number after the comma is current.
void applyRomType(Context &ctx, bool xrq1, std::int32_t words) {
  if (!permittedRomSize(words)) {
    reportError(ctx, 213);
    return;
  }
  StoreGeometry wanted = ctx.store.geometry;
  const unsigned last = static_cast<unsigned>(words) - 1;
  wanted.lastBank = static_cast<std::uint8_t>(last / BANK_SIZE);
  wanted.lastAddress = static_cast<std::int16_t>(last % BANK_SIZE);
  wanted.xrq1Mode = xrq1;
  if (changesFixedType(ctx, wanted)) {
    reportError(ctx, 122);
    return;
  }
  ctx.store.geometry = wanted;
  ctx.directives.sizeFixed = true;
  ctx.directives.classFixed = true;
  placeEntryTable(ctx);
}

} // namespace

// The current token is %TYPE.
void runTypeDirective(Context &ctx) {
  nextToken(ctx);
  if (!expectClass(ctx, {TK_IDENT}, 121, TYPE_STOP)) return;
  const KeywordHit row = lookupName(PREPARED_KEYWORDS.typeClass, ctx.token.tokenText);
  if (!row.found) {
    reportError(ctx, 121);
    skipToClasses(ctx, TYPE_STOP);
    return;
  }
  nextToken(ctx);
  if (ctx.token.currentClass != TK_COMMA) {
    reportError(ctx, 30);
  } else {
    nextToken(ctx);
    if (ctx.token.currentClass != TK_NUMBER)
      reportError(ctx, 79);
    else
      applyRomType(ctx, row.tokenClass == KW_XRQ1, ctx.token.tokenValue);
  }
  // Past the size, or past the token that stood in its place; never past
  // the end of the group, which would swallow the statement after it.
  const ClassSet groupEnds{TK_SEMICOLON, TK_PERIOD, TK_EOF};
  if (!groupEnds.contains(ctx.token.currentClass)) nextToken(ctx);
}

} // namespace zelkor
