// The ROM map of the listing: one character per word of the target ROM, X for
// a statement, E for an entry-table word, "." for a free word, then the totals.
#include "driver/context.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // Each word's column in its row, in hex.
  static_assert(WORDS_PER_ROW == 16);
  listingLine(ctx, "$    0123456789ABCDEF");
  listingLine(ctx, "$    ----------------");
}

using BankBytes = std::array<std::uint8_t, MAX_BANKS>; // one word's entry of a map

#if defined(__SSE2__)
static_assert(sizeof(BankBytes) == 4 && MAX_BANKS == 4, "a word's banks are one 32-bit lane");

// The bytes of one bank in the sixteen words of a map from `words` on: each
// word's four banks are a 32-bit lane, moved down to the bank's byte.
__m128i bankBytes(const BankBytes *words, unsigned bank) {
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(8 * bank));
  const __m128i lowByte = _mm_set1_epi32(0xFF);
  // Words 4i to 4i + 3, the bank's byte of each in the low byte of its lane.
  const auto lanes = [&](std::size_t i) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(words + 4 * i));
    return _mm_and_si128(_mm_srl_epi32(four, shift), lowByte);
  };
  return _mm_packus_epi16(_mm_packs_epi32(lanes(0), lanes(1)), _mm_packs_epi32(lanes(2), lanes(3)));
}

// The number of bytes of a block that are 0xFF, the others being 0: the sum
// of its bytes cut to one bit each, in the two halves.
unsigned markedCount(__m128i block) {
  const __m128i sums = _mm_sad_epu8(_mm_and_si128(block, _mm_set1_epi8(1)), _mm_setzero_si128());
  return static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
}

// The marks of a row's sixteen words, from word `first` of the bank on, all
// at once: X where a statement is (also over an entry-table word), else E
// where an entry-table word is, else ".".
static_assert(WORDS_PER_ROW == 16, "a row's marks are one 16-byte store");
void markRow(const OccupancyMap &map, unsigned first, unsigned bank, char *marks,
             RomCounts &counts) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i noCode = _mm_cmpeq_epi8(bankBytes(&map.codeUsed[first], bank), zero);
  const __m128i noEntry = _mm_cmpeq_epi8(bankBytes(&map.entryUsed[first], bank), zero);
  const __m128i entryOnly = _mm_andnot_si128(noEntry, noCode);
  __m128i row = _mm_set1_epi8('.');
  row = _mm_xor_si128(row, _mm_andnot_si128(noCode, _mm_set1_epi8('.' ^ 'X')));
  row = _mm_xor_si128(row, _mm_and_si128(entryOnly, _mm_set1_epi8('.' ^ 'E')));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(marks), row);
  counts.statementWords += WORDS_PER_ROW - markedCount(noCode);
  counts.entryWords += markedCount(entryOnly);
}
#else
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

void markRow(const OccupancyMap &map, unsigned first, unsigned bank, char *marks,
             RomCounts &counts) {
  for (unsigned k = 0; k < WORDS_PER_ROW; ++k) marks[k] = wordMark(map, first + k, bank, counts);
}
#endif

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
    markRow(ctx.store.occupancy, row * WORDS_PER_ROW, bank, at, counts);
    listingLine(ctx, std::string_view(line.data(), line.size()));
    countListingLines(ctx, 1);
  }
}

// "$ ====> n  what", n in decimal, put together in a buffer of its own.
class TotalLine {
public:
  TotalLine(long count, std::string_view what) {
    char *at = std::copy(HEAD.begin(), HEAD.end(), chars_.data());
    at = std::to_chars(at, at + NUMBER_ROOM, count).ptr;
    *at++ = ' ';
    *at++ = ' ';
    const std::size_t kept = std::min(what.size(), WHAT_ROOM);
    at = std::copy_n(what.data(), kept, at);
    size_ = static_cast<std::size_t>(at - chars_.data());
  }
  std::string_view view() const { return {chars_.data(), size_}; }

private:
  static constexpr std::string_view HEAD = "$ ====> ";
  static constexpr std::size_t NUMBER_ROOM = 20; // any long
  static constexpr std::size_t WHAT_ROOM = 32;
  std::array<char, HEAD.size() + NUMBER_ROOM + 2 + WHAT_ROOM> chars_;
  std::size_t size_ = 0;
};

} // namespace

void writeRomMap(Context &ctx) {
  writeMapHeader(ctx);
  RomCounts counts;
  const unsigned lastBank = std::min<unsigned>(ctx.store.geometry.lastBank, MAX_BANKS - 1);
  for (unsigned bank = 0; bank <= lastBank; ++bank) writeBankRows(ctx, bank, counts);
  const TotalLine totals[] = {
      {counts.statementWords, "U_instructions generated"},
      {counts.entryWords, "Entry lines generated"},
      {counts.statementWords + counts.entryWords, "Total"},
  };
  countListingLines(ctx, -4);
  listingLine(ctx, "$");
  for (const TotalLine &line : totals) listingLine(ctx, line.view());
  if (ctx.options.consoleDiagnostics)
    for (const TotalLine &line : totals) consoleLine(ctx, line.view());
}

} // namespace zelkor
