// Symbols and macros: the hashed table of labels, address variables and
// macros, macro definition and expansion, the symbol table file, and the
// label and macro lists at the end of the listing.
#pragma once

#include "source/keyword_tables.h"

#include <array>
#include <cstdint>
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

struct SymbolRecord {
  std::string key; // labels and variables: bank character + name; macros: the name
  SymbolKind kind = SymbolKind::LABEL;
  std::uint16_t value = 0; // labels and variables: bank * 512 + address
  std::string body;        // macros only
  // Macros only: the body as the reader scans it (without its trailing
  // blanks, upper case), made once when the body is set (setMacroBody).
  std::string scanText;
  // Macros only: the scan text is nothing but blanks and closed comments
  // (scansAsCommentsOnly), so that a call reads as one comment.
  bool commentsOnly = false;
  // The slot where the probe of the key starts, kept when the table enters
  // the record, so that the reachability sweep need not hash the key again;
  // 0 when not known (a record put into its slot by other means).
  std::uint16_t startSlot = 0;
};

constexpr std::size_t MACRO_MEMO_SIZE = 64;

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
  std::array<SymbolRecord *, SYMBOL_SLOTS + 1> slots{};
  // Macros found by findMacro, each where a cheap index of its name puts it:
  // a call of a macro found before is answered without the hash and the
  // probe. Only a record that the probe found goes in, and adding a record to
  // the table changes no key's probe that ends at a record, so an entry stays
  // the probe's answer until records are taken out (clearSymbolTable,
  // dropVariables), which empties the memo.
  std::array<const SymbolRecord *, MACRO_MEMO_SIZE> macroMemo{};
  // Some record may not be where a lookup of its key ends, now or once the
  // variables are taken out: a variable was entered, or a record was put
  // straight into its slot (the symbol file). Without either, every record
  // was entered where its probe ended, and adding records never cuts a path,
  // so dropVariables has nothing to move.
  bool mayCutPaths = false;
};

struct SlotResult {
  bool found = false;
  int slot = 0;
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
// a caller asks first (memoizedMacro).
const SymbolRecord *findMacro(Context &ctx, std::string_view name);

// The name a macro is known by: at most MACRO_KEY_LIMIT characters of it.
inline std::string_view macroKey(std::string_view name) { return name.substr(0, MACRO_KEY_LIMIT); }

// Where a macro key stands in the memo: from its length and its first and
// last characters, which tell the names of one program apart well enough.
inline std::size_t macroMemoIndex(std::string_view key) {
  if (key.empty()) return 0;
  const auto first = static_cast<unsigned char>(key.front());
  const auto last = static_cast<unsigned char>(key.back());
  return (key.size() * 5 + first * 3 + last) % MACRO_MEMO_SIZE;
}

// The macro the memo holds for name, or nullptr: findMacro's answer for a
// macro it has found before, inline for the caller of every macro.
inline const SymbolRecord *memoizedMacro(const SymbolTable &table, std::string_view name) {
  const std::string_view key = macroKey(name);
  const SymbolRecord *record = table.macroMemo[macroMemoIndex(key)];
  if (record != nullptr && record->key.size() == key.size() &&
      sameBytes(record->key.data(), key.data(), key.size()))
    return record;
  return nullptr;
}

// A call of the macro named name reads as one comment (outside line mode and
// the command line), and the memo holds the macro. A call of a macro the memo
// does not hold is expandMacroCall's to read.
inline bool callReadsAsComment(const SymbolTable &table, std::string_view name) {
  const SymbolRecord *found = memoizedMacro(table, name);
  return found != nullptr && found->commentsOnly;
}

// --- Macros ---------------------------------------------------------------

void defineMacroDirective(Context &ctx);
// The scanner has consumed "@" and the current character starts a name.
// Returns true when a body is now being read (the scanner goes on scanning
// from it); false when the current token is set: the call failed, or its body
// reads as one comment (TK_COMMENT).
bool expandMacroCall(Context &ctx);
// The calls of the line in hand that read as comments without expandMacroCall
// (callReadsAsComment), counted as it counts the calls of a line.
void countCallsReadAsComments(Context &ctx, std::uint32_t calls);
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
