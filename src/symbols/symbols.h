// Symbols and macros: the hashed table of labels, address variables and
// macros, macro definition and expansion, the symbol table file, and the
// label and macro lists at the end of the listing.
#pragma once

#include "source/keyword_tables.h"
#include "source/source.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor {

struct Context;

enum class SymbolKind : std::uint8_t { MACRO = 0, LABEL = 1, ADDRESS_VARIABLE = 2 };

constexpr int SYMBOL_SLOTS = 541;
constexpr std::size_t SYMBOL_KEY_LIMIT = 21; // bank character + 20 name characters
constexpr std::size_t MACRO_KEY_LIMIT = 20;
constexpr std::size_t MACRO_BODY_LIMIT = 72;
// Open macro expansions at once; one more is refused as memory exhausted.
constexpr std::size_t MAX_OPEN_EXPANSIONS = 1024;
// Expansions begun while one source line is read. Macros that call each other
// can expand forever without ever having many open at once (in line mode a
// body closes as soon as its last name is read, before that name's call is
// opened); this budget ends such a run as exhausted memory too.
constexpr std::uint32_t MAX_EXPANSIONS_PER_LINE = 65536;

// What the record of a macro holds beyond its key, made when its body is
// set (setMacroBody): kept apart, so that the records of labels and
// variables, most of the table, stay small.
struct MacroText {
  std::string body;
  // The body as the reader scans it (without its trailing blanks, upper
  // case), made once when the body is set: the first scanLength bytes of
  // scanStorage, which holds SCAN_TEXT_PADDING blanks after them, so that the
  // scanner reads ahead in a body as it does in a line.
  std::string scanStorage;
  std::uint8_t scanLength = 0;
  // The scan text is nothing but blanks and closed comments
  // (scansAsCommentsOnly), so that a call reads as one comment.
  bool commentsOnly = false;
};

struct SymbolRecord {
  std::string key; // labels and variables: bank character + name; macros: the name
  SymbolKind kind = SymbolKind::LABEL;
  std::uint16_t value = 0; // labels and variables: bank * 512 + address
  // The slot where the probe of the key starts, kept when the table enters
  // the record, so that the reachability sweep need not hash the key again;
  // 0 when not known (a record put into its slot by other means).
  std::uint16_t startSlot = 0;
  std::unique_ptr<MacroText> macro; // macros only, once their body is set

  // A macro's body, scan text and whether it reads as one comment; of a
  // record without a body, an empty text (which can be read ahead in as any
  // scanned text) and false.
  std::string_view body() const {
    return macro ? std::string_view(macro->body) : std::string_view(BLANK_LINE.data(), 0);
  }
  std::string_view scanText() const {
    return macro ? std::string_view(macro->scanStorage.data(), macro->scanLength)
                 : std::string_view(BLANK_LINE.data(), 0);
  }
  bool commentsOnly() const { return macro && macro->commentsOnly; }
};

constexpr std::size_t NAME_BANK_MARKS = 1024; // a power of 2
constexpr std::size_t MACRO_MEMO_SIZE = 64;
// Bytes that the memo reads where a called name lies, whatever its length:
// the key's bytes and those after it, which are masked off.
constexpr std::size_t MACRO_MEMO_READ = 24;
static_assert(MACRO_KEY_LIMIT < MACRO_MEMO_READ, "the last byte of a memo key holds its length");

// A macro key as the memo compares it: its bytes in three words, the bytes
// past the key zero and the last byte its length, so that keys are equal
// when the three words are.
struct MacroMemoKey {
  std::uint64_t words[3] = {};
  // One test of all three words, where a test of each would branch thrice.
  bool operator==(const MacroMemoKey &other) const {
    return ((words[0] ^ other.words[0]) | (words[1] ^ other.words[1]) |
            (words[2] ^ other.words[2])) == 0;
  }
};

namespace macro_memo {

// The bit of a key's last word that marks an entry whose macro does not
// read as one comment, and an empty entry: the top bit of the last byte,
// which holds the key's length (at most MACRO_KEY_LIMIT), so that no key of
// a name has it. Made of bytes, so that it holds on a machine of either byte
// order.
constexpr std::uint64_t OTHER_BODY_MARK = [] {
  std::array<unsigned char, 8> last{};
  last[7] = 0x80;
  return std::bit_cast<std::uint64_t>(last);
}();
static_assert(MACRO_KEY_LIMIT < 0x80, "the mark lies above every length");

// The key as an entry holds it for a macro that does not read as one comment.
inline MacroMemoKey marked(MacroMemoKey key) {
  key.words[2] |= OTHER_BODY_MARK;
  return key;
}

// The key of an entry without its mark.
inline MacroMemoKey unmarked(MacroMemoKey key) {
  key.words[2] &= ~OTHER_BODY_MARK;
  return key;
}

} // namespace macro_memo

// An entry of the memo: the key of its record, as it is when the record's
// body reads as one comment and marked (macro_memo::marked) when not, so
// that a call is told to read as a comment by the key alone; an empty entry
// holds a marked key that is no name's.
struct MacroMemoEntry {
  MacroMemoKey key{{0, 0, macro_memo::OTHER_BODY_MARK}};
  const SymbolRecord *record = nullptr;
};

// Where the table's records are kept: made a block at a time, and a record
// taken out of the table comes back cleared for the next one, so that
// entering a label allocates nothing as a rule. A record stays where it is
// while the table holds it.
class SymbolStore {
public:
  // A cleared record for the table (or for a slot that a caller fills).
  SymbolRecord *make();
  // A record no slot holds any more.
  void release(SymbolRecord *record);

private:
  static constexpr std::size_t BLOCK_RECORDS = 64;
  std::vector<std::unique_ptr<std::array<SymbolRecord, BLOCK_RECORDS>>> blocks_;
  std::size_t usedOfLastBlock_ = BLOCK_RECORDS;
  std::vector<SymbolRecord *> released_;
};

struct SymbolTable {
  SymbolStore store;
  // Slots 1..541, each a record of the store or nullptr; slot 0 is never used.
  // Stored into through setSlot alone, which keeps `occupied`.
  std::array<SymbolRecord *, SYMBOL_SLOTS + 1> slots{};
  // The slots that hold a record, bit s % 64 of word s / 64 for slot s, so
  // that a walk over the table in slot order passes empty slots a word at a
  // time (and an empty table at once).
  std::array<std::uint64_t, SYMBOL_SLOTS / 64 + 1> occupied{};

  // Puts a record into slot s, or empties it (nullptr).
  void setSlot(int s, SymbolRecord *record) {
    const auto at = static_cast<std::size_t>(s);
    const std::uint64_t bit = std::uint64_t{1} << (at % 64);
    slots[at] = record;
    if (record != nullptr)
      occupied[at / 64] |= bit;
    else
      occupied[at / 64] &= ~bit;
  }
  // visit(slot, record) for every slot that holds a record, in ascending
  // slot. The visit may empty or refill the slot it is given, no other.
  template <typename Visit> void forEachRecord(const Visit &visit) const {
    for (std::size_t w = 0; w < occupied.size(); ++w)
      for (std::uint64_t bits = occupied[w]; bits != 0; bits &= bits - 1) {
        const std::size_t at = 64 * w + static_cast<std::size_t>(std::countr_zero(bits));
        visit(static_cast<int>(at), slots[at]);
      }
  }
  // Macros found by findMacro, each where a cheap index of its name puts it:
  // a call of a macro found before is answered without the hash and the
  // probe. Only a record that the probe found goes in, and adding a record to
  // the table changes no key's probe that ends at a record, so an entry stays
  // the probe's answer until records are taken out (clearSymbolTable,
  // dropVariables), which empties the memo.
  std::array<MacroMemoEntry, MACRO_MEMO_SIZE> macroMemo{};
  // Some record may not be where a lookup of its key ends, now or once the
  // variables are taken out: a variable was entered, or a record was put
  // straight into its slot (the symbol file). Without either, every record
  // was entered where its probe ended, and adding records never cuts a path,
  // so dropVariables has nothing to move.
  bool mayCutPaths = false;
  // The banks a name may have a key in, one bit each (bank % 8), found by the
  // hash of the name alone (its low bits): every key put into a slot sets
  // its bit (noteKeyBank), and only clearSymbolTable clears them. A bank
  // whose bit is clear has no key of the name, and findLabel probes it not.
  std::array<std::uint8_t, NAME_BANK_MARKS> nameBanks{};
};

struct SlotResult {
  bool found = false;
  int slot = 0;
  int start = 0; // the slot where the key's probe starts
};

// Saved reading state of the text that called a macro. The texts are views
// of where the calling text is kept: the last line read, or another macro's
// body. When a new line is read while the frame is open, a calling line is
// first copied into the frame's own strings (keepCallingTexts).
struct ExpansionFrame {
  int currentChar = ' ';
  std::string_view rawText;
  std::string_view scanText;
  std::string rawCopy;
  std::string scanCopy;
  std::uint16_t scanLength = 0;
  std::uint16_t position = 0;
  std::uint16_t tokenColumn = 0;
  std::uint32_t lineNumber = 0;
};

struct MacroState {
  // frames[0 .. open - 1] are the open expansions, innermost last; the frames
  // beyond are kept for the next expansions. Each frame is made once on the
  // heap, so that it never moves while views of its copies are held.
  std::vector<std::unique_ptr<ExpansionFrame>> frames;
  std::size_t open = 0;
  std::uint32_t expansionsOnLine = 0;
  std::uint32_t lineOfExpansions = 0; // the sourceLineSequence they were counted on
};

// --- Symbol table ---------------------------------------------------------

std::uint16_t hashKey(std::string_view key);
int startSlot(std::string_view key);
std::string labelKey(std::uint8_t bank, std::string_view name);
void clearSymbolTable(Context &ctx);
// Probes for key; when `entering` is a record of the store and the key is
// absent, the record is stored in the empty slot found (else it stays the
// caller's). A full table ends the run.
SlotResult findSlot(Context &ctx, std::string_view key, SymbolRecord *entering);
// Marks the bank of a key that goes into a slot of the table, a key of any
// kind (SymbolTable::nameBanks), taken as bank character and name.
void noteKeyBank(SymbolTable &table, std::string_view key);
bool defineLabel(Context &ctx, std::string_view name, std::uint16_t address, std::uint8_t bank);
// bank is in and out: the bank to search (ALL_BANKS for every bank), then the
// label's bank (ALL_BANKS when found in several).
bool findLabel(Context &ctx, std::string_view name, std::uint8_t &bank, std::uint16_t &address);
void assignVariable(Context &ctx, std::string_view name, std::uint16_t address, std::uint8_t bank);
bool defineVariable(Context &ctx, std::string_view name, std::uint16_t address, std::uint8_t bank);
bool findVariable(Context &ctx, std::string_view name, std::uint16_t &address, std::uint8_t &bank);
void dropVariables(Context &ctx);
bool defineMacro(Context &ctx, std::string_view name, std::string_view body);
// Sets a macro record's body (at most MACRO_BODY_LIMIT characters) and its scan text.
void setMacroBody(SymbolRecord &record, std::string_view body);
// The macro's record (its body and scan text), or nullptr when no macro has
// that name, looked up in the table; a record found goes into the memo, which
// a caller asks first (memoizedMacroInPlace).
const SymbolRecord *findMacro(Context &ctx, std::string_view name);

// The name a macro is known by: at most MACRO_KEY_LIMIT characters of it.
inline std::string_view macroKey(std::string_view name) { return name.substr(0, MACRO_KEY_LIMIT); }

namespace macro_memo {

// The word of the eight bytes at `at`, as they lie in memory.
inline std::uint64_t wordAt(const char *at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// For each key length n: the masks that keep the n bytes of the key in its
// three words, and the word that puts n in the last byte. Made of bytes, so
// that they hold on a machine of either byte order.
struct KeyMasks {
  std::uint64_t keep[3];
  std::uint64_t length;
};
constexpr std::array<KeyMasks, MACRO_KEY_LIMIT + 1> KEY_MASKS = [] {
  std::array<KeyMasks, MACRO_KEY_LIMIT + 1> masks{};
  for (std::size_t n = 0; n <= MACRO_KEY_LIMIT; ++n) {
    for (std::size_t w = 0; w < 3; ++w) {
      std::array<unsigned char, 8> bytes{};
      for (std::size_t b = 0; b < 8; ++b) bytes[b] = 8 * w + b < n ? 0xFF : 0x00;
      masks[n].keep[w] = std::bit_cast<std::uint64_t>(bytes);
    }
    std::array<unsigned char, 8> last{};
    last[7] = static_cast<unsigned char>(n);
    masks[n].length = std::bit_cast<std::uint64_t>(last);
  }
  return masks;
}();

} // namespace macro_memo

// The memo key of the macro called by name, of which MACRO_MEMO_READ bytes
// can be read from name.data() on: three loads, whatever its length.
inline MacroMemoKey macroMemoKeyInPlace(std::string_view name) {
  const auto &masks = macro_memo::KEY_MASKS[std::min(name.size(), MACRO_KEY_LIMIT)];
  const char *const p = name.data();
  return {{macro_memo::wordAt(p) & masks.keep[0], macro_memo::wordAt(p + 8) & masks.keep[1],
           (macro_memo::wordAt(p + 16) & masks.keep[2]) | masks.length}};
}

// The memo key of the macro called by name, wherever it lies.
inline MacroMemoKey macroMemoKey(std::string_view name) {
  std::array<char, MACRO_MEMO_READ> chars{};
  const std::string_view key = macroKey(name);
  std::copy(key.begin(), key.end(), chars.begin());
  return macroMemoKeyInPlace({chars.data(), key.size()});
}

// Where a key stands in the memo: the top bits of a product of its words
// (those of the key without the mark).
inline std::size_t macroMemoIndex(const MacroMemoKey &key) {
  static_assert(MACRO_MEMO_SIZE == 64, "six bits of the product");
  const std::uint64_t mixed =
      (key.words[0] ^ key.words[1] ^ key.words[2]) * std::uint64_t{0x9E3779B97F4A7C15};
  return static_cast<std::size_t>(mixed >> 58);
}

// The macro the memo holds for the called name, or nullptr: findMacro's
// answer for a macro it has found before, inline for the caller of every
// macro. MACRO_MEMO_READ bytes can be read from name.data() on.
inline const SymbolRecord *memoizedMacroInPlace(const SymbolTable &table, std::string_view name) {
  const MacroMemoKey key = macroMemoKeyInPlace(name);
  const MacroMemoEntry &entry = table.macroMemo[macroMemoIndex(key)];
  return macro_memo::unmarked(entry.key) == key ? entry.record : nullptr;
}

// A call of the macro named name reads as one comment (outside line mode and
// the command line), and the memo holds the macro: its entry holds the key
// without the mark, which no entry of another key, of another body or of no
// macro holds. A call of a macro the memo does not hold is expandMacroCall's
// to read. The name lies in a line's storage, of which MACRO_MEMO_READ bytes
// can be read from name.data() on.
inline bool callReadsAsComment(const SymbolTable &table, std::string_view name) {
  const MacroMemoKey key = macroMemoKeyInPlace(name);
  return table.macroMemo[macroMemoIndex(key)].key == key;
}

// --- Macros ---------------------------------------------------------------

void defineMacroDirective(Context &ctx);
// The scanner has consumed "@" and the current character starts a name.
// Returns true when a body is now being read (the scanner goes on scanning
// from it); false when the current token is set: the call failed, or its body
// reads as one comment (TK_COMMENT).
bool expandMacroCall(Context &ctx);
// The count of the calls made on the line in hand, begun again at a line's
// first call. Inline in the line pass, which counts the calls it passes once
// a line; templates, as the context is declared after this header and is
// complete only where they are called.
template <typename RunContext> std::uint32_t &expansionsOfLine(RunContext &ctx) {
  MacroState &m = ctx.macros;
  const std::uint32_t line = ctx.source.sourceLineSequence;
  if (m.lineOfExpansions != line) {
    m.lineOfExpansions = line;
    m.expansionsOnLine = 0;
  }
  return m.expansionsOnLine;
}
// The calls of the line in hand that read as comments without expandMacroCall
// (callReadsAsComment), counted as it counts the calls of a line.
template <typename RunContext> void countCallsReadAsComments(RunContext &ctx, std::uint32_t calls) {
  expansionsOfLine(ctx) += calls;
}
void endOfMacroBody(Context &ctx);
void clearExpansions(Context &ctx);
// Copies every calling text of the open expansions that is still the last
// line read into its frame, before that line is overwritten.
void keepCallingTexts(Context &ctx);

// --- Symbol table file ----------------------------------------------------

void writeSymbolFile(Context &ctx, const std::string &fileName);
void loadSymbolFile(Context &ctx, const std::string &fileName);

// --- Listings -------------------------------------------------------------

void listLabels(Context &ctx);
void listMacros(Context &ctx);

} // namespace zelkor
