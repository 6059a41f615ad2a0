// Token classes and the keyword tables. Every reserved word lives in one of
// these tables: the scanner finds a word's class in MainKeywordTable, and the
// parsers find a field value in their own small table, whose header says
// where that value goes in the word.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelkor {

using TokenClass = std::uint8_t;

// clang-format off
// Classes made by the scanner itself.
constexpr TokenClass TK_COMMENT       = 11;
constexpr TokenClass TK_NONE          = 13;
constexpr TokenClass TK_EOL           = 14;
constexpr TokenClass TK_EOF           = 15;
constexpr TokenClass TK_INVALID       = 16;
constexpr TokenClass TK_IDENT         = 17;
constexpr TokenClass TK_NUMBER        = 20;
constexpr TokenClass TK_IMMEDIATE     = 21;
constexpr TokenClass TK_STRING        = 22;
constexpr TokenClass TK_PLUS          = 23;
constexpr TokenClass TK_STAR          = 25;
constexpr TokenClass TK_MINUS         = 26;
constexpr TokenClass TK_BANG          = 27;
constexpr TokenClass TK_LPAREN        = 28;
constexpr TokenClass TK_RPAREN        = 29;
constexpr TokenClass TK_COMMA         = 30;
constexpr TokenClass TK_SEMICOLON     = 31;
constexpr TokenClass TK_PERIOD        = 32;
constexpr TokenClass TK_EQUAL         = 33;
constexpr TokenClass TK_ASSIGN        = 34;
constexpr TokenClass TK_TO            = 35;
constexpr TokenClass TK_FROM          = 36;
constexpr TokenClass TK_SLASH         = 37;
constexpr TokenClass TK_HASH          = 38;
constexpr TokenClass TK_AT            = 40;
constexpr TokenClass TK_COLON         = 41;
constexpr TokenClass TK_ASSIGN_ROTATE = 42;
constexpr TokenClass TK_ASSIGN_SHL    = 43;
constexpr TokenClass TK_ASSIGN_SHR    = 44;

// Classes carried by the keyword tables.
constexpr TokenClass KW_INC           = 0;  // command-line options 0..10
constexpr TokenClass KW_LIST          = 1;
constexpr TokenClass KW_NOLIST        = 2;
constexpr TokenClass KW_NOSREC        = 3;
constexpr TokenClass KW_PAGELENGTH    = 4;
constexpr TokenClass KW_DEBUG         = 5;
constexpr TokenClass KW_STOP          = 6;
constexpr TokenClass KW_SRECWIDTH     = 7;
constexpr TokenClass KW_SRECBASE      = 8;
constexpr TokenClass KW_SRECTYPE      = 9;
constexpr TokenClass KW_NOTABLES      = 10;
constexpr TokenClass KW_PAGE          = 12; // %PAGE
constexpr TokenClass KW_MACRO         = 39; // %MACRO
constexpr TokenClass KW_AU            = 45;
constexpr TokenClass KW_RAM           = 46;
constexpr TokenClass KW_FLAG_OP       = 47; // SET, CLEAR
constexpr TokenClass KW_SEQ           = 48; // END, REPEAT, DEC_RETURN
constexpr TokenClass KW_CIR           = 49;
constexpr TokenClass KW_CHAN          = 50;
constexpr TokenClass KW_FLOW          = 51; // GOTO, CALL, RETURN
constexpr TokenClass KW_NOP           = 52;
constexpr TokenClass KW_ORG           = 53; // %ORG
constexpr TokenClass KW_ENTRY         = 54; // %ENTRY
constexpr TokenClass KW_TYPE          = 56; // %TYPE, and XRQ2 in TypeClassTable
constexpr TokenClass KW_XRQ1          = 57;
constexpr TokenClass KW_START_ADDRESS = 58;
constexpr TokenClass KW_COND          = 59;
constexpr TokenClass KW_ENABLE_MATCH  = 60;
constexpr TokenClass KW_DISABLE_MATCH = 61;
constexpr TokenClass KW_FUNCTION      = 62;
constexpr TokenClass KW_NAME          = 63;
constexpr TokenClass KW_BANK          = 64;
constexpr TokenClass KW_PIN           = 70;
constexpr TokenClass KW_MTSR          = 71;
constexpr TokenClass KW_CONFIG        = 72;
constexpr TokenClass KW_PAC           = 73;
constexpr TokenClass KW_TBS           = 74;
constexpr TokenClass KW_NEG_TDL_MRL   = 75;
constexpr TokenClass KW_NEG_LSL       = 76;
constexpr TokenClass KW_WRITE_MER     = 77;
constexpr TokenClass KW_MATCH         = 78; // MATCH_EQUAL, MATCH_GTE
constexpr TokenClass KW_SHIFT_CARRY   = 79; // SHIFT, NSHIFT, CCL, NCCL
constexpr TokenClass KW_A_SOURCE      = 80;
constexpr TokenClass KW_B_SOURCE      = 81;
constexpr TokenClass KW_REGISTER      = 82; // A, SR, ERT, DIOB, P, ... NIL
constexpr TokenClass KW_SHIFT_OP      = 83;
constexpr TokenClass KW_CONDITION     = 84;
constexpr TokenClass KW_POLARITY      = 85;
constexpr TokenClass KW_FLUSH         = 86;
constexpr TokenClass KW_RAM_REG       = 87;
constexpr TokenClass KW_RAM_ADDR      = 88;
constexpr TokenClass KW_READ_MER      = 89;
constexpr TokenClass KW_IF            = 90;
constexpr TokenClass KW_RAM_DIR       = 91;
constexpr TokenClass KW_ENTRY_PRM     = 92;
constexpr TokenClass KW_ENTRY_RAM_REG = 93;
constexpr TokenClass KW_ENTRY_MATCH   = 94;
constexpr TokenClass KW_ENTRY_COND    = 95;
// clang-format on

// A set of token classes 0..127, the argument of the skip and check operations.
struct ClassSet {
  std::uint64_t low = 0;
  std::uint64_t high = 0;

  constexpr ClassSet() = default;
  constexpr ClassSet(std::initializer_list<TokenClass> classes) {
    for (TokenClass c : classes) add(c);
  }
  constexpr void add(TokenClass c) {
    if (c < 64)
      low |= std::uint64_t{1} << c;
    else if (c < 128)
      high |= std::uint64_t{1} << (c - 64);
  }
  constexpr bool contains(TokenClass c) const {
    return c < 64 ? ((low >> c) & 1) != 0 : c < 128 && ((high >> (c - 64)) & 1) != 0;
  }
  // contains for a class below 64, one test of the low word (a class from
  // 64 on reads as the one 64 below it).
  constexpr bool containsLow(TokenClass c) const { return ((low >> (c & 63u)) & 1) != 0; }
  constexpr bool overlaps(const ClassSet &other) const {
    return (low & other.low) != 0 || (high & other.high) != 0;
  }
  constexpr bool empty() const { return low == 0 && high == 0; }
};

constexpr std::size_t KEY_LENGTH = 15; // keyword names are compared on 15 characters
constexpr std::size_t MAX_TABLE_ROWS = 68;
constexpr std::size_t INDEX_SLOTS = 256; // slots of a table's name index, a power of two
static_assert(INDEX_SLOTS > MAX_TABLE_ROWS && MAX_TABLE_ROWS < 255);

using KeywordKey = std::array<char, KEY_LENGTH>;

// A look-up key: the text cut to 15 characters or blank-padded to 15.
constexpr KeywordKey makeKey(std::string_view text) {
  KeywordKey key{};
  for (std::size_t i = 0; i < KEY_LENGTH; ++i) key[i] = i < text.size() ? text[i] : ' ';
  return key;
}

struct KeywordEntry {
  KeywordKey name{};
  std::uint32_t value = 0;
  TokenClass tokenClass = 0;

  constexpr KeywordEntry() = default;
  constexpr KeywordEntry(std::string_view n, std::uint32_t v, TokenClass c)
      : name(makeKey(n)), value(v), tokenClass(c) {}
};

// A name as a table's index compares it: its first KEY_LENGTH characters at
// most (n of them), in the first n of sixteen bytes, zeros after them and n
// in the last byte; the bytes are held as two words, so that two names
// compare in two word compares. Two keys are equal exactly when the names
// have the same length and the same characters.
struct IndexKey {
  std::uint64_t low = 0;  // bytes 0..7
  std::uint64_t high = 0; // bytes 8..15
  friend constexpr bool operator==(const IndexKey &, const IndexKey &) = default;
};
static_assert(KEY_LENGTH < 16);

struct KeywordTable {
  std::uint16_t count = 0;
  std::uint32_t fieldMask = 0; // zero bits, shifted by fieldShift, are the field's bits
  std::uint16_t fieldShift = 0;
  std::array<KeywordEntry, MAX_TABLE_ROWS> rows{};
  bool sorted = false; // set by sortKeywordTable; the rows never change otherwise
  // A hashed index of the names, built by sortKeywordTable once the rows are
  // in name order. It finds exactly the row that the binary search over the
  // ordered rows finds; a table whose names are not unique gets none, and
  // without an index lookupKeyword searches the rows as they stand.
  bool indexed = false;
  ClassSet classes;                              // the classes the rows carry, kept with the index
  std::array<std::uint8_t, INDEX_SLOTS> slots{}; // row number + 1, or 0 for a free slot
  // The name of the row in each slot as the index compares it, and its
  // class, where a probe looks: a probe compares a slot's key without going
  // to its row, and the scanner takes a word's class from its slot. A free
  // slot holds FREE_SLOT_KEY, which is no name's key, and class 0.
  std::array<IndexKey, INDEX_SLOTS> slotKeys{};
  std::array<TokenClass, INDEX_SLOTS> slotClasses{};
};

// The key of a free slot: its length byte (the last) is beyond every key's.
constexpr IndexKey FREE_SLOT_KEY{0, std::uint64_t{0xFF} << 56};

struct KeywordHit {
  bool found = false;
  std::uint32_t value = 0;
  TokenClass tokenClass = 0;
};

// Every keyword table of the program. Stored in their own order, they are
// put in name order before they are searched; a run searches them as the
// build prepared them (PREPARED_KEYWORDS), and changes none.
struct KeywordTables {
  KeywordTable main;
  // statement parsers
  KeywordTable aSource, bSource, auDest, shiftOp, readMer, shiftCarry;
  KeywordTable cond, polarity, flow, flush, seq;
  KeywordTable flagOp, psc, pac, tbs, config, negTdlMrl, negLsl, writeMer, mtsr;
  KeywordTable ramReg, ramAddr, ramDir;
  // directive parsers
  KeywordTable typeClass, entryPrm, entryRamReg, entryMatch, entryCond;
};

// The tables as stored, before any sorting.
KeywordTables storedKeywordTables();

// Puts a table in name order and builds its index; a table already sorted
// is left as it is.
void sortKeywordTable(KeywordTable &table);

template <typename Word> bool sameWord(const char *a, const char *b) {
  Word x;
  Word y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x == y;
}

// The n bytes at a and b are equal. Four bytes or more are compared a word
// at a time, the last word overlapping the one before it; the names and keys
// compared this way are short, where a call of memcmp would cost more.
inline bool sameBytes(const char *a, const char *b, std::size_t n) {
  if (n >= 8) {
    for (std::size_t k = 0; k + 8 < n; k += 8)
      if (!sameWord<std::uint64_t>(a + k, b + k)) return false;
    return sameWord<std::uint64_t>(a + n - 8, b + n - 8);
  }
  if (n >= 4) return sameWord<std::uint32_t>(a, b) && sameWord<std::uint32_t>(a + n - 4, b + n - 4);
  if (n >= 2) return sameWord<std::uint16_t>(a, b) && sameWord<std::uint16_t>(a + n - 2, b + n - 2);
  return n == 0 || a[0] == b[0];
}

// The look-up through a table's index, here so that the scanner and the
// parsers have it inline (a look-up per name read).
namespace keyword_index {

// The part of a text that its key compares: at most KEY_LENGTH characters,
// without the trailing blanks that the key's padding would stand for anyway.
constexpr std::string_view keyPart(std::string_view text) {
  text = text.substr(0, std::min(text.size(), KEY_LENGTH));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The Word-sized bytes at `at`, widened to 64 bits.
template <typename Word> std::uint64_t loadWord(const char *at) {
  Word w;
  std::memcpy(&w, at, sizeof w);
  return w;
}

// Masks that keep the first `count` (0..8) bytes of a word loaded on a
// little-endian machine, its low bytes, and clear the others.
constexpr std::array<std::uint64_t, 9> FIRST_BYTES = [] {
  std::array<std::uint64_t, 9> masks{};
  for (std::size_t count = 0; count <= 8; ++count)
    masks[count] = count == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1u;
  return masks;
}();

// The key of the n (at most KEY_LENGTH) characters at `chars`, of which
// sixteen bytes can be read: the bytes beyond the n are masked off.
inline IndexKey keyOfPadded(const char *chars, std::size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t low =
        loadWord<std::uint64_t>(chars) & FIRST_BYTES[std::min<std::size_t>(n, 8)];
    const std::uint64_t high =
        (loadWord<std::uint64_t>(chars + 8) & FIRST_BYTES[n - std::min<std::size_t>(n, 8)]) |
        (std::uint64_t{n} << 56);
    return {low, high};
  } else {
    std::array<char, 16> bytes{};
    std::copy_n(chars, n, bytes.begin());
    bytes[15] = static_cast<char>(n);
    IndexKey key;
    std::memcpy(&key.low, bytes.data(), 8);
    std::memcpy(&key.high, bytes.data() + 8, 8);
    return key;
  }
}

#if defined(__SSE2__)
// What keyOfBlock keeps of a block for a key of n characters, a row for each
// n up to sixteen (the key of a longer name is that of its first KEY_LENGTH
// characters): the key's bytes, and its length byte.
struct BlockKeyMasks {
  std::array<std::uint8_t, 16> kept{};
  std::array<std::uint8_t, 16> length{};
};

constexpr std::array<BlockKeyMasks, 17> BLOCK_KEY_MASKS = [] {
  std::array<BlockKeyMasks, 17> rows{};
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const std::size_t chars = std::min(n, KEY_LENGTH);
    for (std::size_t k = 0; k < chars; ++k) rows[n].kept[k] = 0xFF;
    rows[n].length[15] = static_cast<std::uint8_t>(chars);
  }
  return rows;
}();

// The key of the first n (at most sixteen) characters of a name held in
// the sixteen bytes of `block` (those after them anything), as keyOfPadded
// makes it of the same bytes in storage, made in a register without a load
// of the name.
inline IndexKey keyOfBlock(__m128i block, std::size_t n) {
  const BlockKeyMasks &masks = BLOCK_KEY_MASKS[n];
  const __m128i key = _mm_or_si128(
      _mm_and_si128(block, _mm_loadu_si128(reinterpret_cast<const __m128i *>(masks.kept.data()))),
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(masks.length.data())));
#if defined(__x86_64__)
  return {static_cast<std::uint64_t>(_mm_cvtsi128_si64(key)),
          static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(key, key)))};
#else
  static_assert(sizeof(IndexKey) == 16 && std::endian::native == std::endian::little);
  IndexKey words;
  _mm_storeu_si128(reinterpret_cast<__m128i *>(&words), key);
  return words;
#endif
}
#endif

// The key of a text of at most KEY_LENGTH characters, read only where the
// text lies: short texts in two overlapping loads, as sameBytes compares.
// At build time (the prepared tables' index) it is put together byte by
// byte, the same key.
constexpr IndexKey keyOf(std::string_view text) {
  const char *const p = text.data();
  const std::size_t n = text.size();
  if (std::is_constant_evaluated()) {
    std::array<char, 8> low{};
    std::array<char, 8> high{};
    for (std::size_t i = 0; i < n && i < 8; ++i) low[i] = p[i];
    for (std::size_t i = 8; i < n; ++i) high[i - 8] = p[i];
    high[7] = static_cast<char>(n);
    return {std::bit_cast<std::uint64_t>(low), std::bit_cast<std::uint64_t>(high)};
  }
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    if (n >= 8) {
      low = loadWord<std::uint64_t>(p);
      // The last eight characters, of which the top n - 8 are bytes 8.. of the key.
      if (n > 8) high = loadWord<std::uint64_t>(p + n - 8) >> (8 * (16 - n));
    } else if (n >= 4) {
      low = loadWord<std::uint32_t>(p) | loadWord<std::uint32_t>(p + n - 4) << (8 * (n - 4));
    } else if (n >= 2) {
      low = loadWord<std::uint16_t>(p) | loadWord<std::uint16_t>(p + n - 2) << (8 * (n - 2));
    } else if (n == 1) {
      low = static_cast<unsigned char>(p[0]);
    }
    return {low, high | (std::uint64_t{n} << 56)};
  } else {
    std::array<char, 16> bytes{};
    std::copy_n(p, n, bytes.begin());
    return keyOfPadded(bytes.data(), n);
  }
}

// Spreads the reserved words of every table well with linear probing: the
// top bits of the product of both words of the key, combined, and a constant.
constexpr std::size_t keyHash(const IndexKey &key) {
  constexpr std::uint64_t SPREAD = 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(((key.low ^ key.high) * SPREAD) >> 56) % INDEX_SLOTS;
}

constexpr std::size_t NO_SLOT = INDEX_SLOTS;

// The slot of a key, or NO_SLOT: the probe sequence of its hash slot and
// the slots after it, until a free one. An index holds MAX_TABLE_ROWS rows
// at most in more slots than that, so that a free slot ends every sequence.
constexpr std::size_t findSlot(const KeywordTable &table, const IndexKey &key) {
  static_assert(INDEX_SLOTS > MAX_TABLE_ROWS, "a free slot ends every probe sequence");
  for (std::size_t slot = keyHash(key);; slot = (slot + 1) % INDEX_SLOTS) {
    if (table.slotKeys[slot] == key) return slot;
    if (table.slots[slot] == 0) return NO_SLOT;
  }
}

constexpr const KeywordEntry *findIndexed(const KeywordTable &table, const IndexKey &key) {
  const std::size_t slot = findSlot(table, key);
  return slot != NO_SLOT ? &table.rows[table.slots[slot] - 1u] : nullptr;
}

} // namespace keyword_index

// The rows of every table as stored, and the tables as a run searches them,
// here so that a parser's look-up of a word it names itself is done when
// the program is built (fixedRow). keyword_tables.cpp checks the stored
// tables when the program is built.
namespace keyword_rows {

// clang-format off

// Every reserved word of the source language and every command-line option.
// The scanner gives an identifier found here the row's class; the channel
// parser also takes the whole-word masks of MATCH_EQUAL .. NCCL and the
// A_SRC code of READ_MER from here.
inline constexpr KeywordEntry MainRows[] = {
  // name            value       class
  {"INC",            0x00000000, KW_INC},
  {"LIST",           0x00000000, KW_LIST},
  {"NOLIST",         0x00000000, KW_NOLIST},
  {"NOSREC",         0x00000000, KW_NOSREC},
  {"PAGELENGTH",     0x00000000, KW_PAGELENGTH},
  {"DEBUG",          0x00000000, KW_DEBUG},
  {"STOP",           0x00000000, KW_STOP},
  {"SRECWIDTH",      0x00000000, KW_SRECWIDTH},
  {"SRECBASE",       0x00000000, KW_SRECBASE},
  {"SRECTYPE",       0x00000000, KW_SRECTYPE},
  {"NOTABLES",       0x00000000, KW_NOTABLES},
  {"AU",             0x00000000, KW_AU},
  {"RAM",            0x00000000, KW_RAM},
  {"SET",            0x00000000, KW_FLAG_OP},
  {"CLEAR",          0x00000000, KW_FLAG_OP},
  {"END",            0x00000000, KW_SEQ},
  {"REPEAT",         0x00000000, KW_SEQ},
  {"DEC_RETURN",     0x00000000, KW_SEQ},
  {"CIR",            0x00000000, KW_CIR},
  {"CHAN",           0x00000000, KW_CHAN},
  {"IF",             0x00000000, KW_IF},
  {"GOTO",           0x00000000, KW_FLOW},
  {"CALL",           0x00000000, KW_FLOW},
  {"RETURN",         0x00000000, KW_FLOW},
  {"NOP",            0x00000000, KW_NOP},
  {"%ORG",           0x00000000, KW_ORG},
  {"%ENTRY",         0x00000000, KW_ENTRY},
  {"%MACRO",         0x00000000, KW_MACRO},
  {"%TYPE",          0x00000000, KW_TYPE},
  {"%PAGE",          0x00000000, KW_PAGE},
  {"START_ADDRESS",  0x00000000, KW_START_ADDRESS},
  {"FUNCTION",       0x00000000, KW_FUNCTION},
  {"NAME",           0x00000000, KW_NAME},
  {"COND",           0x00000000, KW_COND},
  {"ENABLE_MATCH",   0x00000000, KW_ENABLE_MATCH},
  {"DISABLE_MATCH",  0x00000000, KW_DISABLE_MATCH},
  {"BANK",           0x00000000, KW_BANK},
  {"TBS",            0x00000000, KW_TBS},
  {"PAC",            0x00000000, KW_PAC},
  {"PIN",            0x00000000, KW_PIN},
  {"ENABLE_MTSR",    0x00000000, KW_MTSR},
  {"DISABLE_MTSR",   0x00000000, KW_MTSR},
  {"NEG_TDL",        0x00000000, KW_NEG_TDL_MRL},
  {"NEG_MRL",        0x00000000, KW_NEG_TDL_MRL},
  {"NEG_LSL",        0x00000000, KW_NEG_LSL},
  {"WRITE_MER",      0x00000000, KW_WRITE_MER},
  {"CONFIG",         0x00000000, KW_CONFIG},
  {"MATCH_EQUAL",    0xFFFFFF7F, KW_MATCH},
  {"MATCH_GTE",      0xFFFFFF3F, KW_MATCH},
  {"SHIFT",          0xFFFBFFFF, KW_SHIFT_CARRY},
  {"NSHIFT",         0xFFFFFFFF, KW_SHIFT_CARRY},
  {"CCL",            0xFFFDFFFF, KW_SHIFT_CARRY},
  {"NCCL",           0xFFFFFFFF, KW_SHIFT_CARRY},
  {"READ_MER",       0x00000004, KW_READ_MER},
  {"A",              0x00000000, KW_REGISTER},
  {"SR",             0x00000001, KW_REGISTER},
  {"ERT",            0x00000002, KW_REGISTER},
  {"DIOB",           0x00000003, KW_REGISTER},
  {"P_HIGH",         0x00000004, KW_REGISTER},
  {"P_LOW",          0x00000006, KW_REGISTER},
  {"P",              0x00000007, KW_REGISTER},
  {"LINK",           0x00000008, KW_REGISTER},
  {"CHAN_REG",       0x00000009, KW_REGISTER},
  {"DEC",            0x0000000A, KW_REGISTER},
  {"CHAN_DEC",       0x0000000B, KW_REGISTER},
  {"TCR1",           0x0000000C, KW_REGISTER},
  {"TCR2",           0x0000000D, KW_REGISTER},
  {"NIL",            0x0000000F, KW_REGISTER},
};

// ---- Statement parsers: fields of the microinstruction word ----

inline constexpr KeywordEntry ASourceRows[] = {
  // name       value  class
  {"P_LOW",     0x0,   KW_A_SOURCE},
  {"P_HIGH",    0x1,   KW_A_SOURCE},
  {"DEC",       0x2,   KW_A_SOURCE},
  {"CHAN_REG",  0x3,   KW_A_SOURCE},
  {"BYTE_0",    0x7,   KW_A_SOURCE},
  {"P",         0x8,   KW_A_SOURCE},
  {"A",         0x9,   KW_A_SOURCE},
  {"SR",        0xA,   KW_A_SOURCE},
  {"DIOB",      0xB,   KW_A_SOURCE},
  {"TCR1",      0xC,   KW_A_SOURCE},
  {"TCR2",      0xD,   KW_A_SOURCE},
  {"ERT",       0xE,   KW_A_SOURCE},
  {"ZERO",      0xF,   KW_A_SOURCE},
};

inline constexpr KeywordEntry BSourceRows[] = {
  // name       value  class
  {"P",         0x0,   KW_B_SOURCE},
  {"A",         0x1,   KW_B_SOURCE},
  {"SR",        0x2,   KW_B_SOURCE},
  {"DIOB",      0x3,   KW_B_SOURCE},
  {"ZERO",      0x7,   KW_B_SOURCE},
};

inline constexpr KeywordEntry AuDestRows[] = {
  // name       value  class
  {"A",         0x0,   KW_REGISTER},
  {"SR",        0x1,   KW_REGISTER},
  {"ERT",       0x2,   KW_REGISTER},
  {"DIOB",      0x3,   KW_REGISTER},
  {"P_HIGH",    0x4,   KW_REGISTER},
  {"P_LOW",     0x6,   KW_REGISTER},
  {"P",         0x7,   KW_REGISTER},
  {"LINK",      0x8,   KW_REGISTER},
  {"CHAN_REG",  0x9,   KW_REGISTER},
  {"DEC",       0xA,   KW_REGISTER},
  {"CHAN_DEC",  0xB,   KW_REGISTER},
  {"TCR1",      0xC,   KW_REGISTER},
  {"TCR2",      0xD,   KW_REGISTER},
  {"NIL",       0xF,   KW_REGISTER},
};

// The assignment operators as the scanner writes their text.
inline constexpr KeywordEntry ShiftOpRows[] = {
  // name       value  class
  {":=<<",      0x0,   KW_SHIFT_OP},
  {":=>>",      0x1,   KW_SHIFT_OP},
  {":=R>",      0x2,   KW_SHIFT_OP},
  {":=",        0x3,   KW_SHIFT_OP},
};

inline constexpr KeywordEntry ReadMerRows[] = {
  // name       value  class
  {"READ_MER",  0x4,   KW_READ_MER},
};

// Whole-word masks, ANDed into the word: SHIFT clears bit 18, CCL bit 17.
inline constexpr KeywordEntry ShiftCarryRows[] = {
  // name       value       class
  {"CCL",       0xFFFDFFFF, KW_SHIFT_CARRY},
  {"NCCL",      0xFFFFFFFF, KW_SHIFT_CARRY},
  {"NSHIFT",    0xFFFFFFFF, KW_SHIFT_CARRY},
  {"SHIFT",     0xFFFBFFFF, KW_SHIFT_CARRY},
};

// PSL and PIN are two names of one condition.
inline constexpr KeywordEntry CondRows[] = {
  // name       value  class
  {"LESS_THAN", 0x0,   KW_CONDITION},
  {"LOW_SAME",  0x1,   KW_CONDITION},
  {"V",         0x2,   KW_CONDITION},
  {"N",         0x3,   KW_CONDITION},
  {"C",         0x4,   KW_CONDITION},
  {"Z",         0x5,   KW_CONDITION},
  {"FLAG2",     0xE,   KW_CONDITION},
  {"FLAG1",     0x6,   KW_CONDITION},
  {"FLAG0",     0x7,   KW_CONDITION},
  {"TDL",       0x8,   KW_CONDITION},
  {"MRL",       0x9,   KW_CONDITION},
  {"LSL",       0xA,   KW_CONDITION},
  {"HSQ1",      0xB,   KW_CONDITION},
  {"HSQ0",      0xC,   KW_CONDITION},
  {"PSL",       0xD,   KW_CONDITION},
  {"PIN",       0xD,   KW_CONDITION},
  {"FALSE",     0xF,   KW_CONDITION},
};

inline constexpr KeywordEntry PolarityRows[] = {
  // name       value  class
  {"FALSE",     0x0,   KW_POLARITY},
  {"TRUE",      0x1,   KW_POLARITY},
};

inline constexpr KeywordEntry FlowRows[] = {
  // name       value  class
  {"GOTO",      0x0,   KW_FLOW},
  {"CALL",      0x1,   KW_FLOW},
  {"RETURN",    0x2,   KW_FLOW},
};

inline constexpr KeywordEntry FlushRows[] = {
  // name       value  class
  {"FLUSH",     0x0,   KW_FLUSH},
  {"NO_FLUSH",  0x1,   KW_FLUSH},
};

inline constexpr KeywordEntry SeqRows[] = {
  // name        value  class
  {"DEC_RETURN", 0x0,   KW_SEQ},
  {"REPEAT",     0x1,   KW_SEQ},
  {"END",        0x2,   KW_SEQ},
};

// Flag 2 has its two codes the other way round from flags 0 and 1.
inline constexpr KeywordEntry FlagOpRows[] = {
  // name         value  class
  {"CLEAR_FLAG0", 0x0,   KW_FLAG_OP},
  {"SET_FLAG0",   0x1,   KW_FLAG_OP},
  {"CLEAR_FLAG1", 0x2,   KW_FLAG_OP},
  {"SET_FLAG1",   0x3,   KW_FLAG_OP},
  {"CLEAR_FLAG2", 0x5,   KW_FLAG_OP},
  {"SET_FLAG2",   0x4,   KW_FLAG_OP},
};

inline constexpr KeywordEntry PscRows[] = {
  // name       value  class
  {"PAC",       0x0,   KW_PAC},
  {"HIGH",      0x1,   KW_PAC},
  {"LOW",       0x2,   KW_PAC},
};

// Each code has two names: a pin action and a transition to detect.
inline constexpr KeywordEntry PacRows[] = {
  // name       value  class
  {"NO_CHANGE", 0x0,   KW_PAC},
  {"HIGH",      0x1,   KW_PAC},
  {"LOW",       0x2,   KW_PAC},
  {"TOGGLE",    0x3,   KW_PAC},
  {"NO_DETECT", 0x0,   KW_PAC},
  {"LOW_HIGH",  0x1,   KW_PAC},
  {"HIGH_LOW",  0x2,   KW_PAC},
  {"ANY_TRANS", 0x3,   KW_PAC},
};

inline constexpr KeywordEntry TbsRows[] = {
  // name       value  class
  {"IN_M1_C1",  0x0,   KW_TBS},
  {"IN_M2_C1",  0x1,   KW_TBS},
  {"IN_M1_C2",  0x2,   KW_TBS},
  {"IN_M2_C2",  0x3,   KW_TBS},
  {"OUT_M1_C1", 0x4,   KW_TBS},
  {"OUT_M2_C1", 0x5,   KW_TBS},
  {"OUT_M1_C2", 0x6,   KW_TBS},
  {"OUT_M2_C2", 0x7,   KW_TBS},
};

inline constexpr KeywordEntry ConfigRows[] = {
  // name       value  class
  {"BY_UCOD",   0x1,   KW_CONFIG},
  {"P",         0x0,   KW_CONFIG},
};

inline constexpr KeywordEntry NegTdlMrlRows[] = {
  // name       value  class
  {"NEG_TDL",   0x1,   KW_NEG_TDL_MRL},
  {"NEG_MRL",   0x2,   KW_NEG_TDL_MRL},
};

inline constexpr KeywordEntry NegLslRows[] = {
  // name       value  class
  {"NEG_LSL",   0x0,   KW_NEG_LSL},
};

inline constexpr KeywordEntry WriteMerRows[] = {
  // name       value  class
  {"WRITE_MER", 0x0,   KW_WRITE_MER},
};

inline constexpr KeywordEntry MtsrRows[] = {
  // name          value  class
  {"ENABLE_MTSR",  0x0,   KW_MTSR},
  {"DISABLE_MTSR", 0x1,   KW_MTSR},
};

inline constexpr KeywordEntry RamRegRows[] = {
  // name       value  class
  {"P",         0x0,   KW_RAM_REG},
  {"DIOB",      0x1,   KW_RAM_REG},
};

inline constexpr KeywordEntry RamAddrRows[] = {
  // name       value  class
  {"PRM0",      0x00,  KW_RAM_ADDR},
  {"PRM1",      0x01,  KW_RAM_ADDR},
  {"PRM2",      0x02,  KW_RAM_ADDR},
  {"PRM3",      0x03,  KW_RAM_ADDR},
  {"PRM4",      0x04,  KW_RAM_ADDR},
  {"PRM5",      0x05,  KW_RAM_ADDR},
  {"PRM6",      0x06,  KW_RAM_ADDR},
  {"PRM7",      0x07,  KW_RAM_ADDR},
  {"BY_DIOB",   0x80,  KW_RAM_ADDR},
};

// The transfer arrows as the scanner writes their text.
inline constexpr KeywordEntry RamDirRows[] = {
  // name       value  class
  {"<-",        0x0,   KW_RAM_DIR},
  {"->",        0x1,   KW_RAM_DIR},
};

// ---- Directive parsers: target class and entry-table word ----

// Stored in name order and never sorted; the class tells the module class.
inline constexpr KeywordEntry TypeClassRows[] = {
  // name       value  class
  {"XRQ1",      0x1FF, KW_XRQ1},
  {"XRQ2",      0x1FF, KW_TYPE},
};

// The entry-word values are stored already in place (bits 15..13, 11, 12).
// NONE is the same code as PRM7.
inline constexpr KeywordEntry EntryPrmRows[] = {
  // name       value   class
  {"PRM0",      0x0000, KW_ENTRY_PRM},
  {"PRM1",      0x2000, KW_ENTRY_PRM},
  {"PRM2",      0x4000, KW_ENTRY_PRM},
  {"PRM3",      0x6000, KW_ENTRY_PRM},
  {"PRM4",      0x8000, KW_ENTRY_PRM},
  {"PRM5",      0xA000, KW_ENTRY_PRM},
  {"PRM6",      0xC000, KW_ENTRY_PRM},
  {"PRM7",      0xE000, KW_ENTRY_PRM},
  {"NONE",      0xE000, KW_ENTRY_PRM},
};

inline constexpr KeywordEntry EntryRamRegRows[] = {
  // name       value   class
  {"P",         0x0000, KW_ENTRY_RAM_REG},
  {"DIOB",      0x0800, KW_ENTRY_RAM_REG},
};

inline constexpr KeywordEntry EntryMatchRows[] = {
  // name           value   class
  {"ENABLE_MATCH",  0x1000, KW_ENTRY_MATCH},
  {"DISABLE_MATCH", 0x0000, KW_ENTRY_MATCH},
};

// The value is the condition's position in an entry condition pattern.
inline constexpr KeywordEntry EntryCondRows[] = {
  // name       value  class
  {"HSR1",      0x1,   KW_ENTRY_COND},
  {"HSR0",      0x2,   KW_ENTRY_COND},
  {"M/TSR",     0x3,   KW_ENTRY_COND},
  {"LSR",       0x4,   KW_ENTRY_COND},
  {"PIN",       0x5,   KW_ENTRY_COND},
  {"FLAG0",     0x6,   KW_ENTRY_COND},
};

// clang-format on

// A table header over its rows. Count is the number of rows the table is
// meant to have, so a row lost or added by mistake stops the build.
template <std::size_t Count, std::size_t N>
constexpr KeywordTable makeTable(const KeywordEntry (&rows)[N], std::uint32_t fieldMask,
                                 std::uint16_t fieldShift) {
  static_assert(Count == N, "row count of a keyword table changed");
  static_assert(N >= 1 && N <= MAX_TABLE_ROWS);
  KeywordTable table;
  table.count = static_cast<std::uint16_t>(N);
  table.fieldMask = fieldMask;
  table.fieldShift = fieldShift;
  for (std::size_t i = 0; i < N; ++i) table.rows[i] = rows[i];
  return table;
}

// clang-format off
inline constexpr KeywordTables STORED_TABLES = [] {
  KeywordTables t;
  //                          count  rows              fieldMask   fieldShift
  t.main        = makeTable<68>(MainRows,        0x00000000, 0);
  t.aSource     = makeTable<13>(ASourceRows,     0xFFFFFFF0, 25);
  t.bSource     = makeTable<5> (BSourceRows,     0xFFFFFFF8, 14);
  t.auDest      = makeTable<14>(AuDestRows,      0xFFFFFFF0, 21);
  t.shiftOp     = makeTable<4> (ShiftOpRows,     0xFFFFFFFC, 19);
  t.readMer     = makeTable<1> (ReadMerRows,     0xFFFFFFF0, 25);
  t.shiftCarry  = makeTable<4> (ShiftCarryRows,  0xFFF9FFFF, 0);
  t.cond        = makeTable<17>(CondRows,        0xFFFFFFF0, 26);
  t.polarity    = makeTable<2> (PolarityRows,    0xFFFFFFFE, 8);
  t.flow        = makeTable<3> (FlowRows,        0xFFFFFFFC, 26);
  t.flush       = makeTable<2> (FlushRows,       0xFFFFFFFE, 25);
  t.seq         = makeTable<3> (SeqRows,         0xFFFFFFFC, 0);
  t.flagOp      = makeTable<6> (FlagOpRows,      0xFFFFFFF8, 0);
  t.psc         = makeTable<3> (PscRows,         0xFFFFFFFC, 6);
  t.pac         = makeTable<8> (PacRows,         0xFFFFFFF8, 9);
  t.tbs         = makeTable<8> (TbsRows,         0xFFFFFFF0, 12);
  t.config      = makeTable<2> (ConfigRows,      0xFFFFFFFE, 2);
  t.negTdlMrl   = makeTable<2> (NegTdlMrlRows,   0xFFFFFFFC, 0);
  t.negLsl      = makeTable<1> (NegLslRows,      0xFFFFFFFE, 0);
  t.writeMer    = makeTable<1> (WriteMerRows,    0xFFFFFFFE, 29);
  t.mtsr        = makeTable<2> (MtsrRows,        0xFFFFFFFC, 0);
  t.ramReg      = makeTable<2> (RamRegRows,      0xFFFFFFFE, 11);
  t.ramAddr     = makeTable<9> (RamAddrRows,     0xFFFFFE00, 2);
  t.ramDir      = makeTable<2> (RamDirRows,      0xFFFFFFFE, 28);
  t.typeClass   = makeTable<2> (TypeClassRows,   0xFFFFFFFF, 0);
  t.entryPrm    = makeTable<9> (EntryPrmRows,    0xFFFF1FFF, 0);
  t.entryRamReg = makeTable<2> (EntryRamRegRows, 0xFFFFF7FF, 0);
  t.entryMatch  = makeTable<2> (EntryMatchRows,  0xFFFFEFFF, 0);
  t.entryCond   = makeTable<6> (EntryCondRows,   0x00000000, 0);
  t.typeClass.sorted = true; // stored in name order, see the check below
  return t;
}();
// clang-format on

// Names compare byte by byte as unsigned bytes, blanks included.
constexpr int compareKeys(const KeywordKey &a, const KeywordKey &b) {
  for (std::size_t i = 0; i < KEY_LENGTH; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Rows in use, never more than a table has room for.
constexpr std::size_t rowsInUse(const KeywordTable &table) {
  return std::min<std::size_t>(table.count, MAX_TABLE_ROWS);
}

// ---- Sorting and indexing, at build time and at run time ----

// A row's name without the key's padding.
constexpr std::string_view rowName(const KeywordEntry &row) {
  return keyword_index::keyPart(std::string_view(row.name.data(), KEY_LENGTH));
}

constexpr void buildIndex(KeywordTable &table) {
  table.indexed = false;
  table.classes = ClassSet{};
  table.slots.fill(0);
  table.slotKeys.fill(FREE_SLOT_KEY);
  table.slotClasses.fill(0);
  const std::size_t n = rowsInUse(table);
  for (std::size_t i = 0; i < n; ++i) {
    const IndexKey key = keyword_index::keyOf(rowName(table.rows[i]));
    std::size_t slot = keyword_index::keyHash(key);
    for (; table.slots[slot] != 0; slot = (slot + 1) % INDEX_SLOTS)
      if (table.slotKeys[slot] == key) return; // a name twice: no index
    table.slots[slot] = static_cast<std::uint8_t>(i + 1);
    table.slotKeys[slot] = key;
    table.slotClasses[slot] = table.rows[i].tokenClass;
    table.classes.add(table.rows[i].tokenClass);
  }
  table.indexed = true;
}

// Insertion: each row moves down past the rows whose names are greater, so
// rows move whole and equal names keep their order (the order an adjacent-
// exchange sort gives too).
constexpr void sortTable(KeywordTable &table) {
  if (table.sorted) return;
  const std::size_t n = rowsInUse(table);
  for (std::size_t i = 1; i < n; ++i) {
    const KeywordEntry row = table.rows[i];
    std::size_t j = i;
    for (; j > 0 && compareKeys(table.rows[j - 1].name, row.name) > 0; --j)
      table.rows[j] = table.rows[j - 1];
    table.rows[j] = row;
  }
  table.sorted = true;
  buildIndex(table);
}

// The tables that the directives search in name order, and those that the
// statement parsers search so.
inline constexpr KeywordTable KeywordTables::*DIRECTIVE_TABLES[] = {
    &KeywordTables::entryPrm, &KeywordTables::entryRamReg, &KeywordTables::entryMatch,
    &KeywordTables::entryCond, &KeywordTables::cond};
inline constexpr KeywordTable KeywordTables::*STATEMENT_TABLES[] = {
    &KeywordTables::shiftCarry, &KeywordTables::aSource,  &KeywordTables::bSource,
    &KeywordTables::auDest,     &KeywordTables::readMer,  &KeywordTables::shiftOp,
    &KeywordTables::entryCond,  &KeywordTables::polarity, &KeywordTables::flow,
    &KeywordTables::flush,      &KeywordTables::flagOp,   &KeywordTables::negLsl,
    &KeywordTables::writeMer,   &KeywordTables::psc,      &KeywordTables::negTdlMrl,
    &KeywordTables::mtsr,       &KeywordTables::pac,      &KeywordTables::tbs,
    &KeywordTables::config,     &KeywordTables::seq,      &KeywordTables::ramReg,
    &KeywordTables::ramAddr,    &KeywordTables::ramDir};

// Every table that a run searches in name order, the main table among them,
// sorted and indexed at build time: the same rows, keys and slots as sorting
// the stored tables gives, without its cost, or that of a copy, at every
// start.
inline constexpr KeywordTables PREPARED_TABLES = [] {
  KeywordTables t = STORED_TABLES;
  sortTable(t.main);
  for (KeywordTable KeywordTables::*table : DIRECTIVE_TABLES) sortTable(t.*table);
  for (KeywordTable KeywordTables::*table : STATEMENT_TABLES) sortTable(t.*table);
  return t;
}();

} // namespace keyword_rows

// The look-up of a table without an index.
KeywordHit searchInOrder(const KeywordTable &table, std::string_view text);
// The class of a name in a table without an index, or `absent` when the name
// is none of its words; out of line, so that the inline look-ups keep nothing
// of the hit in their callers' frames.
TokenClass classInOrder(const KeywordTable &table, std::string_view name, TokenClass absent);

constexpr KeywordHit lookupKeyword(const KeywordTable &table, std::string_view text) {
  if (!table.indexed) return searchInOrder(table, text);
  // By the slot, not by a pointer to the row: a build with the sanitizers
  // cannot compare that pointer with null when the program is built.
  const std::size_t slot =
      keyword_index::findSlot(table, keyword_index::keyOf(keyword_index::keyPart(text)));
  if (slot == keyword_index::NO_SLOT) return {};
  const KeywordEntry &row = table.rows[table.slots[slot] - 1u];
  return {true, row.value, row.tokenClass};
}

// The tables as a run searches them, made when the program is built: those
// that are searched in name order sorted and indexed (as sortKeywordTable,
// prepareDirectiveTables and prepareStatementTables would sort them), the
// rest as stored. The scanner and the parsers search them here, so that a
// look-up's table header and the place of its index are constants where it
// is made.
inline constexpr const KeywordTables &PREPARED_KEYWORDS = keyword_rows::PREPARED_TABLES;

// A row of a prepared table that a parser writes by its name, whatever the
// source says (the operator's row of an assignment, FALSE or TRUE of a
// condition), with its table's field: found when the program is built, so
// that writing it costs what writing a constant does.
struct FixedRow {
  bool found = false; // a name that its table does not hold writes nothing
  std::uint32_t value = 0;
  std::uint32_t fieldMask = 0;
  std::uint16_t fieldShift = 0;
};

consteval FixedRow fixedRow(KeywordTable KeywordTables::*table, std::string_view name) {
  const KeywordTable &t = PREPARED_KEYWORDS.*table;
  const KeywordHit hit = lookupKeyword(t, name);
  return {hit.found, hit.value, t.fieldMask, t.fieldShift};
}

namespace keyword_index {

// The row of a name (no blank in it) kept in storage of which sixteen bytes
// can be read from its first character on, as the scanner's token text, in
// an indexed table: its key is taken in two loads.
inline const KeywordEntry *findInPlace(const KeywordTable &table, const char *chars,
                                       std::size_t size) {
  return findIndexed(table, keyOfPadded(chars, std::min(size, KEY_LENGTH)));
}

} // namespace keyword_index

// The class of a name kept as findInPlace reads it, or `absent` when the
// name is none of the table's words: lookupKeyword for a text that holds no
// blank, as a name read by the scanner never does.
inline TokenClass nameClassInPlace(const KeywordTable &table, const char *chars, std::size_t size,
                                   TokenClass absent) {
  if (!table.indexed) return classInOrder(table, std::string_view(chars, size), absent);
  const std::size_t slot =
      keyword_index::findSlot(table, keyword_index::keyOfPadded(chars, std::min(size, KEY_LENGTH)));
  return slot != keyword_index::NO_SLOT ? table.slotClasses[slot] : absent;
}

#if defined(__SSE2__)
// nameClassInPlace for a name of `size` characters, at most sixteen, whose
// first sixteen bytes (those past the name anything) are in `block`.
inline TokenClass nameClassOfBlock(const KeywordTable &table, __m128i block, std::size_t size,
                                   TokenClass absent) {
  if (!table.indexed) {
    std::array<char, 16> chars{};
    _mm_storeu_si128(reinterpret_cast<__m128i *>(chars.data()), block);
    return classInOrder(table, std::string_view(chars.data(), size), absent);
  }
  const std::size_t slot = keyword_index::findSlot(table, keyword_index::keyOfBlock(block, size));
  return slot != keyword_index::NO_SLOT ? table.slotClasses[slot] : absent;
}
#endif

// Sorts the tables that the directives search.
void prepareDirectiveTables(KeywordTables &tables);
// Sorts the tables that the statement parsers search.
void prepareStatementTables(KeywordTables &tables);

} // namespace zelkor
