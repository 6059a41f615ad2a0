// The ROM map of the listing: one character per word of the target ROM, X for
// a statement, E for an entry-table word, "." for a free word, then the totals.
#include "driver/context.h"

#include <algorithm>
#include <array>
#include <string>

namespace zelkor {

namespace {

constexpr unsigned WORDS_PER_ROW = 16;

struct RomCounts {
  long statementWords = 0;
  long entryWords = 0;
};

void writeMapHeader(Context &ctx) {
  countListingLines(ctx, -5);
  listingLine(ctx, "$");
  listingLine(ctx, "$ ROM MAP");
  listingLine(ctx, "$ =======");
  std::string digits = "$    ";
  for (std::uint32_t column = 0; column < WORDS_PER_ROW; ++column) digits += hexText(column, 1);
  listingLine(ctx, digits);
  listingLine(ctx, "$    " + std::string(WORDS_PER_ROW, '-'));
}

// A word holding both a statement and an entry-table word shows the statement.
char wordMark(const OccupancyMap &map, unsigned address, unsigned bank, RomCounts &counts) {
  if (map.codeUsed[address][bank] != 0) {
    ++counts.statementWords;
    return 'X';
  }
  if (map.entryUsed[address][bank] != 0) {
    ++counts.entryWords;
    return 'E';
  }
  return '.';
}

// Words the target ROM lacks are not shown, even when code was placed there.
unsigned wordsShown(const StoreGeometry &geometry, unsigned bank) {
  if (bank != geometry.lastBank) return BANK_SIZE;
  return static_cast<unsigned>(std::clamp<int>(geometry.lastAddress + 1, 0, BANK_SIZE));
}

// Each row is labelled with its first word's global address divided by 16:
// "$ rr " and a mark per word, put together in a buffer of the row's own.
void writeBankRows(Context &ctx, unsigned bank, RomCounts &counts) {
  const unsigned rows = wordsShown(ctx.store.geometry, bank) / WORDS_PER_ROW;
  const unsigned rowsPerBank = BANK_SIZE / WORDS_PER_ROW;
  std::array<char, 5 + WORDS_PER_ROW> line;
  for (unsigned row = 0; row < rows; ++row) {
    char *at = line.data();
    *at++ = '$';
    *at++ = ' ';
    at = putHex(at, bank * rowsPerBank + row, 2);
    *at++ = ' ';
    for (unsigned k = 0; k < WORDS_PER_ROW; ++k)
      *at++ = wordMark(ctx.store.occupancy, row * WORDS_PER_ROW + k, bank, counts);
    listingLine(ctx, std::string_view(line.data(), line.size()));
    countListingLines(ctx, 1);
  }
}

std::string totalLine(long count, std::string_view what) {
  return "$ ====> " + std::to_string(count) + "  " + std::string(what);
}

} // namespace

void writeRomMap(Context &ctx) {
  writeMapHeader(ctx);
  RomCounts counts;
  const unsigned lastBank = std::min<unsigned>(ctx.store.geometry.lastBank, MAX_BANKS - 1);
  for (unsigned bank = 0; bank <= lastBank; ++bank) writeBankRows(ctx, bank, counts);
  const std::string totals[] = {
      totalLine(counts.statementWords, "U_instructions generated"),
      totalLine(counts.entryWords, "Entry lines generated"),
      totalLine(counts.statementWords + counts.entryWords, "Total"),
  };
  countListingLines(ctx, -4);
  listingLine(ctx, "$");
  for (const std::string &line : totals) listingLine(ctx, line);
  if (ctx.options.consoleDiagnostics)
    for (const std::string &line : totals) consoleLine(ctx, line);
}

} // namespace zelkor
