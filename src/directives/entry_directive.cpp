// %ENTRY: declares entry points of a channel function. One entry word is
// built from the options and stored, under a name, for every entry point the
// condition pattern selects, in the chosen banks. The same option parser
// reads the option list of %INCLUDE, which only sets the FUNCTION and BANK
// defaults of the included file's %ENTRY directives.
//
//   %ENTRY START_ADDRESS label|* ; FUNCTION = n ; COND name = 0|1|X {, ...}
//          ; RAM P|DIOB <- PRMn ; ENABLE_MATCH|DISABLE_MATCH ; NAME = id
//          ; BANK = n {, n} .
#include "assembler/token_fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string_view>

namespace zelkor {

namespace {

// The entry word, bit 15 down to bit 0:
//
//   15-13  preload parameter (PRM0..PRM7; NONE is PRM7)
//   12     match enable
//   11     RAM destination of the preload (P 0, DIOB 1)
//   10-0   start address: bank * 512 + address on the XRQ2 class; on the
//          XRQ1 class only bits 8-0 hold the address, and bits 10-9 stay one
//          unless a complete RAM option clears them.
//
// Every field is inactive at all ones, so a new entry word starts as FFFF.
constexpr std::uint16_t NEW_ENTRY_WORD = 0xFFFF;
constexpr std::uint16_t START_FIELD_XRQ1 = 0x01FF;
constexpr std::uint16_t START_FIELD_XRQ2 = 0x07FF;
constexpr std::uint16_t XRQ1_PRELOAD_BITS = 0x0600;

constexpr std::size_t CONDITION_COUNT = 6;
constexpr std::size_t NAME_LENGTH = 21;
// A pass stores each record once at most, so that the names of a pass fit the
// records' places and lengths.
static_assert(MAX_BANKS * ENTRY_FUNCTIONS * ENTRY_POINTS * NAME_LENGTH <= 0xFFFF);

// The service conditions of a channel, in the order HSR1, HSR0, M/TSR, LSR,
// PIN, FLAG0: "0", "1" or "X" (either). The module starts entry point s of a
// function when the conditions match pattern s; an "X" there means the module
// does not look at that condition for this entry point.
// clang-format off
constexpr std::array<std::string_view, ENTRY_POINTS> EntryPointPatterns = {
  // entry points 0..7
  "01XX0X", "01XX1X", "10XXXX", "11XXXX", "001000", "001001", "001010", "001011",
  // entry points 8..15
  "000100", "000101", "000110", "000111", "001100", "001101", "001110", "001111",
};
// clang-format on

constexpr bool patternsAreWellFormed() {
  for (std::string_view p : EntryPointPatterns) {
    if (p.size() != CONDITION_COUNT) return false;
    for (char c : p)
      if (c != '0' && c != '1' && c != 'X') return false;
  }
  return true;
}
static_assert(patternsAreWellFormed(), "an entry point pattern has one 0, 1 or X per condition");

constexpr ClassSet OPTION_END{TK_SEMICOLON, TK_PERIOD};
constexpr ClassSet ITEM_END{TK_COMMA, TK_SEMICOLON, TK_PERIOD};
// An option's end or the end of the file, in one set test.
constexpr ClassSet OPTION_OR_FILE_END{TK_SEMICOLON, TK_PERIOD, TK_EOF};

struct Expansion;

// What one directive (or one %INCLUDE option list) collects.
struct EntryDirective {
  EntryOptionMarks marks;
  std::uint16_t word = NEW_ENTRY_WORD;
  // The NAME option's identifier, its first NAME_LENGTH characters.
  std::array<char, NAME_LENGTH> name{};
  std::size_t nameLength = 0;
  // One 0, 1 or X per condition; set by COND, which every stored directive has.
  std::array<char, CONDITION_COUNT> pattern{};
  // The entry points the pattern selects (in Expansions); set by COND.
  const Expansion *selection = nullptr;
};

TokenClass current(const Context &ctx) { return ctx.token.currentClass; }

bool atOptionEnd(const Context &ctx) { return OPTION_OR_FILE_END.contains(current(ctx)); }

// After an option's value: the value is consumed, but never the ";" or "."
// that stood where the value was missing, so the directive still ends there.
void passValue(Context &ctx) {
  if (!atOptionEnd(ctx)) nextToken(ctx);
}

// Numbers are checked against their ranges as the user wrote them, 0..65535.
std::uint16_t numberAsWritten(const Context &ctx) {
  return static_cast<std::uint16_t>(ctx.token.tokenValue);
}

// word := (word AND keep-mask) OR value, where the table's keep-mask is the
// low half of its field mask. The value is held to the field's bits.
void applyRow(std::uint16_t &word, const KeywordTable &table, std::uint32_t value) {
  const auto keep = static_cast<std::uint16_t>(table.fieldMask & 0xFFFF);
  word = static_cast<std::uint16_t>((word & keep) | (value & ~std::uint32_t{keep} & 0xFFFF));
}

// Takes the next token, which must be "="; else error 42 and the option ends.
bool expectEqualSign(Context &ctx) {
  nextToken(ctx);
  if (current(ctx) == TK_EQUAL) return true;
  reportError(ctx, 42);
  skipToClasses(ctx, ITEM_END);
  return false;
}

// --- START_ADDRESS ----------------------------------------------------------

void setStartAddress(Context &ctx, EntryDirective &d, unsigned start) {
  const std::uint16_t field = ctx.store.geometry.xrq1Mode ? START_FIELD_XRQ1 : START_FIELD_XRQ2;
  d.word = static_cast<std::uint16_t>((d.word & ~field) | (start & field));
}

void startAddressOption(Context &ctx, EntryDirective &d) {
  d.marks.startAddress = true;
  nextToken(ctx);
  if (current(ctx) == TK_STAR) {
    const LocationCounter &loc = ctx.store.location;
    // All banks at once name no single start address.
    if (loc.currentBank == ALL_BANKS)
      reportError(ctx, 212);
    else
      setStartAddress(ctx, d,
                      loc.currentBank * BANK_SIZE + static_cast<unsigned>(loc.currentAddress));
  } else if (current(ctx) == TK_IDENT) {
    std::uint8_t bank = ALL_BANKS;
    std::uint16_t address = 0;
    if (!findLabel(ctx, ctx.token.tokenText, bank, address))
      reportError(ctx, 47);
    else if (bank == ALL_BANKS)
      reportError(ctx, 212);
    else
      setStartAddress(ctx, d, globalAddress(bank, address));
  } else {
    reportError(ctx, 47);
  }
  passValue(ctx);
}

// --- COND and the pattern expansion -----------------------------------------

// A pattern as two sets of conditions, bit i standing for position i: the
// conditions it names a value for, and of those the ones whose value is 1.
struct Conditions {
  std::uint8_t named = 0;
  std::uint8_t ones = 0;
  friend constexpr bool operator==(Conditions, Conditions) = default;
};

constexpr std::uint8_t ALL_NAMED = (1u << CONDITION_COUNT) - 1;

constexpr Conditions conditionsOf(std::string_view p) {
  Conditions c;
  for (std::size_t i = 0; i < CONDITION_COUNT; ++i) {
    if (p[i] == 'X') continue;
    c.named = static_cast<std::uint8_t>(c.named | 1u << i);
    if (p[i] == '1') c.ones = static_cast<std::uint8_t>(c.ones | 1u << i);
  }
  return c;
}

constexpr std::array<Conditions, ENTRY_POINTS> EntryPointConditions = [] {
  std::array<Conditions, ENTRY_POINTS> rows{};
  for (std::size_t s = 0; s < ENTRY_POINTS; ++s) rows[s] = conditionsOf(EntryPointPatterns[s]);
  return rows;
}();

// At every position the row and p agree, or the row names a value where p
// leaves the condition open. A row that leaves a condition open cannot serve
// a pattern that names a value for it.
constexpr bool compatible(Conditions row, Conditions p) {
  return (p.named & ~row.named) == 0 && ((row.ones ^ p.ones) & p.named) == 0;
}

// The first position the row names and p leaves open; CONDITION_COUNT if none.
constexpr std::size_t firstOpenPosition(Conditions row, Conditions p) {
  const unsigned open = row.named & ~p.named & ALL_NAMED;
  return open == 0 ? CONDITION_COUNT : static_cast<std::size_t>(std::countr_zero(open));
}

// The entry points a pattern selects, in the order they are found, and
// whether every part of the pattern found one.
struct Expansion {
  std::array<std::uint8_t, ENTRY_POINTS> entryPoints{};
  std::uint8_t count = 0;
  bool complete = true;
};

// Splits the pattern on the conditions the module tells apart until each
// part is the pattern of an entry point. Every split fixes one more open
// condition, so the work ends. A part that matches no entry point leaves the
// expansion incomplete; the entry points found until then stay selected.
//
// The parts are taken in the order they arise. A part with k open conditions
// splits into two with k - 1, so a pattern (at most six open) gives at most
// 1 + 2 + ... + 64 = 127 parts: they fit in a fixed array.
constexpr Expansion expand(Conditions pattern) {
  constexpr std::size_t MOST_PARTS = (std::size_t{2} << CONDITION_COUNT) - 1;
  std::array<Conditions, MOST_PARTS> work{};
  std::size_t next = 0, end = 0;
  work[end++] = pattern;
  Expansion result;
  while (next < end) {
    const Conditions part = work[next++];
    bool matched = false;
    for (unsigned s = 0; s < ENTRY_POINTS && !matched; ++s) {
      if (EntryPointConditions[s] != part) continue;
      if (result.count < ENTRY_POINTS)
        result.entryPoints[result.count++] = static_cast<std::uint8_t>(s);
      matched = true;
    }
    if (matched) continue;
    if (part.named == ALL_NAMED) {
      result.complete = false;
      continue;
    }
    const Conditions *row = nullptr;
    for (const Conditions &candidate : EntryPointConditions)
      if (compatible(candidate, part)) {
        row = &candidate;
        break;
      }
    const std::size_t open = row == nullptr ? CONDITION_COUNT : firstOpenPosition(*row, part);
    // No open position cannot happen with a row: the part would equal it.
    if (open >= CONDITION_COUNT) {
      result.complete = false;
      return result;
    }
    const auto bit = static_cast<std::uint8_t>(1u << open);
    const auto named = static_cast<std::uint8_t>(part.named | bit);
    work[end++] = {named, part.ones};
    work[end++] = {named, static_cast<std::uint8_t>(part.ones | bit)};
  }
  return result;
}

// A pattern's number: its positions as the digits of a base-3 number,
// position 0 the lowest, 0 and 1 for themselves and 2 for X.
constexpr std::size_t PATTERN_COUNT = 729; // 3 to the power CONDITION_COUNT

std::size_t patternNumber(std::string_view p) {
  std::size_t number = 0;
  for (std::size_t i = CONDITION_COUNT; i-- > 0;)
    number = number * 3 + (p[i] == 'X' ? 2 : static_cast<std::size_t>(p[i] - '0'));
  return number;
}

// The expansion of every pattern, worked out when the program is built.
constexpr std::array<Expansion, PATTERN_COUNT> Expansions = [] {
  std::array<Expansion, PATTERN_COUNT> table{};
  for (std::size_t number = 0; number < PATTERN_COUNT; ++number) {
    Conditions c;
    std::size_t digits = number;
    for (std::size_t i = 0; i < CONDITION_COUNT; ++i, digits /= 3) {
      if (digits % 3 == 2) continue;
      c.named = static_cast<std::uint8_t>(c.named | 1u << i);
      if (digits % 3 == 1) c.ones = static_cast<std::uint8_t>(c.ones | 1u << i);
    }
    table[number] = expand(c);
  }
  return table;
}();

// Selects the entry points of the directive's pattern; false when a part of
// it matches no entry point.
bool expandPattern(EntryDirective &d) {
  d.selection = &Expansions[patternNumber({d.pattern.data(), d.pattern.size()})];
  return d.selection->complete;
}

// name = 0|1|X: the value's token is current; returns false when the value
// was missing and the condition list has reached its end.
bool setConditionValue(Context &ctx, EntryDirective &d, std::size_t position) {
  if (current(ctx) == TK_IDENT) {
    if (ctx.token.tokenText == "X")
      d.pattern[position] = 'X';
    else
      reportError(ctx, 83);
  } else if (current(ctx) == TK_NUMBER) {
    const std::uint16_t value = numberAsWritten(ctx);
    if (value <= 1)
      d.pattern[position] = static_cast<char>('0' + value);
    else
      reportError(ctx, 83);
  }
  return !atOptionEnd(ctx);
}

// The conditions' names, in the order of their positions, the most used
// first: the rows of EntryCondTable, each shorter than a key, so that a name
// is one of its words exactly when its text is one of them.
constexpr std::array<std::string_view, CONDITION_COUNT> ConditionNames = {"HSR1", "HSR0", "M/TSR",
                                                                          "LSR",  "PIN",  "FLAG0"};

consteval bool conditionNamesAreTheTable() {
  const KeywordTable &table = PREPARED_KEYWORDS.entryCond;
  if (table.count != CONDITION_COUNT) return false;
  for (std::size_t i = 0; i < CONDITION_COUNT; ++i) {
    const KeywordHit hit = lookupKeyword(table, ConditionNames[i]);
    if (!hit.found || hit.value != i + 1 || ConditionNames[i].size() >= KEY_LENGTH) return false;
  }
  return true;
}
static_assert(conditionNamesAreTheTable());

// The index among `words` of the word whose text (textOf) a name is,
// words.size() for none. Unrolled, so that each comparison is one of a known
// length (the lists are of eight words at most).
template <typename Words, typename TextOf>
std::size_t wordIndexOf(const NameText &name, const Words &words, TextOf textOf) {
#pragma GCC unroll 8
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = textOf(words[i]);
    if (name.size() == word.size() && sameBytes(name.data(), word.data(), word.size())) return i;
  }
  return words.size();
}

// The position (1 to CONDITION_COUNT) of the condition a name names, 0 for
// any other name: the row's value that the look-up in EntryCondTable gives,
// found by comparing the text with the few short names.
unsigned conditionPosition(const NameText &name) {
  const std::size_t i = wordIndexOf(name, ConditionNames, [](std::string_view w) { return w; });
  return i < CONDITION_COUNT ? static_cast<unsigned>(i + 1) : 0;
}

// One "name = value" of the list, with the delimiter after it; returns false
// when the list cannot go on.
bool conditionItem(Context &ctx, EntryDirective &d) {
  unsigned position = 0;
  if (current(ctx) == TK_IDENT || current(ctx) == KW_PIN)
    position = conditionPosition(ctx.token.tokenText);
  if (position == 0) {
    reportError(ctx, 82);
    skipToClasses(ctx, OPTION_END);
    return false;
  }
  nextToken(ctx);
  if (current(ctx) != TK_EQUAL) {
    reportError(ctx, 42);
    skipToClasses(ctx, OPTION_END);
    return false;
  }
  nextToken(ctx);
  if (!setConditionValue(ctx, d, position - 1)) return false;
  nextToken(ctx);
  if (current(ctx) == TK_COMMA)
    nextNameToLookUp(ctx);
  else if (!OPTION_END.contains(current(ctx)))
    reportError(ctx, 77); // and the list goes on with this token
  return true;
}

void condOption(Context &ctx, EntryDirective &d) {
  d.marks.cond = true;
  d.pattern.fill('X');
  nextNameToLookUp(ctx);
  while (!atOptionEnd(ctx))
    if (!conditionItem(ctx, d)) break;
  if (!expandPattern(d)) reportError(ctx, 84);
}

// --- RAM --------------------------------------------------------------------

// RAM P|DIOB <- PRMn: where the module preloads which parameter.
void ramSteps(Context &ctx, EntryDirective &d) {
  KeywordHit reg;
  if (current(ctx) == TK_IDENT)
    reg = lookupName(PREPARED_KEYWORDS.entryRamReg, ctx.token.tokenText);
  if (!reg.found) {
    reportError(ctx, 74);
    skipToClasses(ctx, ITEM_END);
    return;
  }
  applyRow(d.word, PREPARED_KEYWORDS.entryRamReg, reg.value);
  nextToken(ctx);
  if (current(ctx) != TK_FROM) {
    reportError(ctx, 75);
    skipToClasses(ctx, ITEM_END);
    return;
  }
  nextNameToLookUp(ctx);
  KeywordHit prm;
  if (current(ctx) == TK_IDENT) prm = lookupName(PREPARED_KEYWORDS.entryPrm, ctx.token.tokenText);
  if (!prm.found) {
    reportError(ctx, 76);
    skipToClasses(ctx, ITEM_END);
    return;
  }
  applyRow(d.word, PREPARED_KEYWORDS.entryPrm, prm.value);
  if (ctx.store.geometry.xrq1Mode) d.word = static_cast<std::uint16_t>(d.word & ~XRQ1_PRELOAD_BITS);
  nextToken(ctx);
}

// P and DIOB are register names: read without their class, they are names
// whose row EntryRamRegTable holds, and any other name is refused as it
// would be with its class.
void ramOption(Context &ctx, EntryDirective &d) {
  d.marks.ram = true;
  nextNameToLookUp(ctx);
  ramSteps(ctx, d);
  if (!ITEM_END.contains(current(ctx))) {
    reportError(ctx, 77);
    skipToClasses(ctx, ITEM_END);
  }
}

// --- ENABLE_MATCH, DISABLE_MATCH --------------------------------------------

// Each option's class has its word alone, so the class tells the row of
// EntryMatchTable, found when the program is built.
void matchOption(Context &ctx, EntryDirective &d, TokenClass option) {
  static_assert(classHasWords(KW_ENABLE_MATCH, {"ENABLE_MATCH"}) &&
                classHasWords(KW_DISABLE_MATCH, {"DISABLE_MATCH"}));
  constexpr FixedRow ENABLE = fixedRow(&KeywordTables::entryMatch, "ENABLE_MATCH");
  constexpr FixedRow DISABLE = fixedRow(&KeywordTables::entryMatch, "DISABLE_MATCH");
  static_assert(ENABLE.found && DISABLE.found);
  d.marks.match = true;
  const FixedRow &row = option == KW_ENABLE_MATCH ? ENABLE : DISABLE;
  applyRow(d.word, PREPARED_KEYWORDS.entryMatch, row.value);
  nextToken(ctx);
}

// --- FUNCTION, NAME, BANK ---------------------------------------------------

void functionOption(Context &ctx) {
  EntryDefaults &defaults = ctx.entries.defaults;
  defaults.functionGiven = true; // even when the number is refused
  if (!expectEqualSign(ctx)) return;
  nextToken(ctx);
  if (current(ctx) != TK_NUMBER)
    reportError(ctx, 79);
  else if (numberAsWritten(ctx) >= ENTRY_FUNCTIONS)
    reportError(ctx, 80);
  else
    defaults.function = numberAsWritten(ctx);
  passValue(ctx);
}

void nameOption(Context &ctx, EntryDirective &d) {
  if (!expectEqualSign(ctx)) return;
  nextToken(ctx);
  if (current(ctx) == TK_IDENT) {
    const std::string_view text = ctx.token.tokenText;
    d.nameLength = std::min(text.size(), NAME_LENGTH);
    std::copy_n(text.data(), d.nameLength, d.name.data());
  } else {
    reportError(ctx, 78);
  }
  passValue(ctx);
}

// BANK = n {, m}: n is the entry bank; every further m also receives the
// entries of this and of every later %ENTRY of the pass.
void bankOption(Context &ctx) {
  EntryState &entries = ctx.entries;
  reportIncompatible(ctx, 148);
  if (!expectEqualSign(ctx)) return;
  nextToken(ctx);
  if (current(ctx) != TK_NUMBER) {
    reportError(ctx, 79);
  } else if (numberAsWritten(ctx) >= MAX_BANKS) {
    reportError(ctx, 134);
  } else {
    entries.defaults.bank = numberAsWritten(ctx);
    entries.defaults.bankGiven = true;
  }
  passValue(ctx);
  while (current(ctx) == TK_COMMA) {
    nextToken(ctx);
    if (current(ctx) != TK_NUMBER)
      reportError(ctx, 79);
    else if (numberAsWritten(ctx) > ctx.store.geometry.lastBank ||
             numberAsWritten(ctx) >= MAX_BANKS)
      reportError(ctx, 137);
    else
      entries.extraBank[numberAsWritten(ctx)] = true;
    passValue(ctx);
  }
}

// --- The option list --------------------------------------------------------

// The options' words, the most used first. Each is the only word of its
// class in the main table, and shorter than a key, so that a name is the
// word exactly when its text is; the names where an option stands are read
// without their classes and told by their text.
struct OptionWord {
  std::string_view text;
  TokenClass option;
};
constexpr std::array<OptionWord, 8> OptionWords = {{
    {"START_ADDRESS", KW_START_ADDRESS},
    {"FUNCTION", KW_FUNCTION},
    {"COND", KW_COND},
    {"NAME", KW_NAME},
    {"RAM", KW_RAM},
    {"DISABLE_MATCH", KW_DISABLE_MATCH},
    {"ENABLE_MATCH", KW_ENABLE_MATCH},
    {"BANK", KW_BANK},
}};

// The options' words are as said, and no other word of the main table has a
// class that ends an option or the directive: a name read without its class
// is refused, or ends the list, as it would be with it.
consteval bool optionWordsAreTheirClasses() {
  const KeywordTable &main = PREPARED_KEYWORDS.main;
  for (const OptionWord &word : OptionWords) {
    const KeywordHit hit = lookupKeyword(main, word.text);
    if (!hit.found || hit.tokenClass != word.option || !classHasWords(word.option, {word.text}))
      return false;
  }
  for (std::size_t i = 0; i < main.count; ++i)
    if (OPTION_OR_FILE_END.contains(main.rows[i].tokenClass)) return false;
  return true;
}
static_assert(optionWordsAreTheirClasses());

// The next token, where an option should stand: a name comes without the
// main table's look-up, whose class optionOf tells from the text alone.
void nextOptionToken(Context &ctx) { nextNameToLookUp(ctx); }

// The option whose word the current token is, read by nextOptionToken or
// with its class; any other token's class.
TokenClass optionOf(const Context &ctx) {
  if (current(ctx) != TK_IDENT) return current(ctx);
  const std::size_t i =
      wordIndexOf(ctx.token.tokenText, OptionWords, [](const OptionWord &w) { return w.text; });
  return i < OptionWords.size() ? OptionWords[i].option : TK_IDENT;
}

// Runs the option whose word is current; false when the token is none.
bool runOption(Context &ctx, EntryDirective &d) {
  const TokenClass option = optionOf(ctx);
  switch (option) {
  case KW_START_ADDRESS: startAddressOption(ctx, d); return true;
  case KW_COND: condOption(ctx, d); return true;
  case KW_RAM: ramOption(ctx, d); return true;
  case KW_ENABLE_MATCH:
  case KW_DISABLE_MATCH: matchOption(ctx, d, option); return true;
  case KW_FUNCTION: functionOption(ctx); return true;
  case KW_NAME: nameOption(ctx, d); return true;
  case KW_BANK: bankOption(ctx); return true;
  default: return false;
  }
}

void readOptions(Context &ctx, EntryDirective &d) {
  bool optionExpected = true;
  while (current(ctx) != TK_PERIOD && current(ctx) != TK_EOF) {
    if (optionExpected) {
      if (!runOption(ctx, d)) {
        reportError(ctx, 81);
        skipToClasses(ctx, OPTION_END);
      }
      // The ";" after the option is taken at once, as the next round would.
      if (current(ctx) == TK_SEMICOLON)
        nextOptionToken(ctx);
      else
        optionExpected = false;
    } else if (current(ctx) == TK_SEMICOLON) {
      nextOptionToken(ctx);
      optionExpected = true;
    } else {
      reportError(ctx, ctx.source.includeLock ? 170 : 81);
      skipToClasses(ctx, OPTION_END);
    }
  }
}

// --- Start and end of a directive -------------------------------------------

void loadDefaults(Context &ctx) {
  EntryDefaults &defaults = ctx.entries.defaults;
  defaults.bank = 0;
  if (ctx.source.includeLock)
    defaults = EntryDefaults{}; // an option list sets them afresh
  else if (!ctx.source.includes.empty())
    defaults = ctx.source.includes.back().defaults;
}

bool requiredOptionsGiven(Context &ctx, const EntryDirective &d) {
  if (!d.marks.startAddress) {
    reportError(ctx, 85);
    return false;
  }
  if (!ctx.entries.defaults.functionGiven) {
    reportError(ctx, 86);
    return false;
  }
  if (!d.marks.cond) {
    reportError(ctx, 87);
    return false;
  }
  return true;
}

bool receivesEntries(const Context &ctx, unsigned bank) {
  return bank == ctx.entries.defaults.bank || ctx.entries.extraBank[bank];
}

void storeEntries(Context &ctx, const EntryDirective &d) {
  // Without a NAME option the entries go under the pattern.
  const std::string_view name = d.nameLength != 0
                                    ? std::string_view(d.name.data(), d.nameLength)
                                    : std::string_view(d.pattern.data(), d.pattern.size());
  EntryState &entries = ctx.entries;
  const unsigned function = entries.defaults.function;
  if (function >= ENTRY_FUNCTIONS) return; // never stored so; a frame holds what an option set
  if (d.selection == nullptr) return;
  // Storing an entry changes no bank's claim to the entries.
  std::array<unsigned, MAX_BANKS> banks{};
  std::size_t bankCount = 0;
  const unsigned lastBank = ctx.store.geometry.lastBank;
  for (unsigned bank = 0; bank <= lastBank && bank < MAX_BANKS; ++bank)
    if (receivesEntries(ctx, bank)) banks[bankCount++] = bank;
  // Every record the directive stores is the same value. Its name is put
  // into EntryState::names once the records are stored, where the names end
  // now, and all of them share it.
  EntryRecord stored;
  stored.used = true;
  stored.nameLength = static_cast<std::uint8_t>(name.size());
  stored.nameStart = static_cast<std::uint16_t>(entries.names.size());
  stored.word = d.word;
  bool anyStored = false;
  // Kept in locals: a store of a mark could otherwise alias them all.
  const std::size_t count = d.selection->count;
  const std::uint8_t *const entryPoints = d.selection->entryPoints.data();
  // Two entry points share one 32-bit word of the function's eight.
  const unsigned firstWord = function * 8 + ctx.store.geometry.entryTableBase;
  OccupancyMap &map = ctx.store.occupancy;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned entryPoint = entryPoints[i];
    const unsigned a = firstWord + entryPoint / 2;
    const bool inBank = a < BANK_SIZE;
    for (std::size_t k = 0; k < bankCount; ++k) {
      const unsigned bank = banks[k];
      EntryRecord &record = entries.records[bank][function][entryPoint];
      if (inBank && map.codeUsed[a][bank] != 0) {
        reportError(ctx, 89);
      } else if (record.used) {
        reportError(ctx, 90);
      } else {
        if (inBank) map.entryUsed[a][bank] = 1;
        record = stored;
        anyStored = true;
        entries.functionUsed[bank][function] = true;
        entries.bankHasEntries[bank] = true;
      }
    }
  }
  if (anyStored) entries.names.append(name);
}

} // namespace

void runEntryDirective(Context &ctx) {
  EntryDirective d;
  loadDefaults(ctx);
  nextOptionToken(ctx);
  readOptions(ctx, d);
  ctx.entries.lastMarks = d.marks;
  // An %INCLUDE option list only sets the defaults.
  if (ctx.source.includeLock) return;
  if (requiredOptionsGiven(ctx, d)) storeEntries(ctx, d);
}

} // namespace zelkor
