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
// build prepared them (preparedKeywordTables), and changes none.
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
// The tables as a run searches them, made when the program is built: those
// that are searched in name order sorted and indexed (as sortKeywordTable,
// prepareDirectiveTables and prepareStatementTables would sort them), the
// rest as stored.
const KeywordTables &preparedKeywordTables();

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
inline std::size_t findSlot(const KeywordTable &table, const IndexKey &key) {
  static_assert(INDEX_SLOTS > MAX_TABLE_ROWS, "a free slot ends every probe sequence");
  for (std::size_t slot = keyHash(key);; slot = (slot + 1) % INDEX_SLOTS) {
    if (table.slotKeys[slot] == key) return slot;
    if (table.slots[slot] == 0) return NO_SLOT;
  }
}

inline const KeywordEntry *findIndexed(const KeywordTable &table, const IndexKey &key) {
  const std::size_t slot = findSlot(table, key);
  return slot != NO_SLOT ? &table.rows[table.slots[slot] - 1u] : nullptr;
}

} // namespace keyword_index

// The look-up of a table without an index.
KeywordHit searchInOrder(const KeywordTable &table, std::string_view text);
// The class of a name in a table without an index, or `absent` when the name
// is none of its words; out of line, so that the inline look-ups keep nothing
// of the hit in their callers' frames.
TokenClass classInOrder(const KeywordTable &table, std::string_view name, TokenClass absent);

inline KeywordHit lookupKeyword(const KeywordTable &table, std::string_view text) {
  if (!table.indexed) return searchInOrder(table, text);
  const KeywordEntry *row =
      keyword_index::findIndexed(table, keyword_index::keyOf(keyword_index::keyPart(text)));
  if (row == nullptr) return {};
  return {true, row->value, row->tokenClass};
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

// Sorts the tables that the directives search.
void prepareDirectiveTables(KeywordTables &tables);
// Sorts the tables that the statement parsers search.
void prepareStatementTables(KeywordTables &tables);

} // namespace zelkor
