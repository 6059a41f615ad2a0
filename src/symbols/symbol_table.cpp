// The hashed table of labels, address variables and macros: 541 slots, open
// addressing with a quadratic-like probe. Keys of labels and variables start
// with a character whose code is the bank, so one name can stand once in each
// bank; macro keys are the bare name and never collide with them.
#include "driver/context.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace zelkor {

namespace {

// The probe sequence examines this many slots before it gives up; its odd
// step grows by 2 per probe, so the limit is met when the step passes 1081.
constexpr unsigned PROBE_STEP_LIMIT = 2 * SYMBOL_SLOTS - 1;

enum class Probe { FOUND, EMPTY, GAVE_UP };

std::string_view cutKey(std::string_view key) { return key.substr(0, SYMBOL_KEY_LIMIT); }

// Records are about to be taken out: no memo entry may outlive its record.
void forgetMacros(SymbolTable &table) { table.macroMemo.fill(MacroMemoEntry{}); }

// Follows the probe sequence from `start` through occupied slots, to the
// record whose key `matches` takes. FOUND and EMPTY leave the slot in `slot`;
// GAVE_UP means every slot examined held another key. Inlined into its
// callers: most look-ups (label references, first calls of macros) end at the
// first slot, where a call of its own would cost about as much as the probe.
template <typename Matches>
[[gnu::always_inline]] inline Probe probeMatching(const SymbolTable &table, int start, int &slot,
                                                  const Matches &matches) {
  // Unsigned: the step's remainder needs no sign.
  auto s = static_cast<unsigned>(start);
  unsigned d = 1;
  for (;;) {
    const SymbolRecord *record = table.slots[s];
    if (record == nullptr) {
      slot = static_cast<int>(s);
      return Probe::EMPTY;
    }
    if (matches(record->key)) {
      slot = static_cast<int>(s);
      return Probe::FOUND;
    }
    s = (2 * s + d) % SYMBOL_SLOTS + 1;
    d += 2;
    if (d > PROBE_STEP_LIMIT) return Probe::GAVE_UP;
  }
}

// probeMatching for the record of key, whose start slot is `start`.
[[gnu::always_inline]] inline Probe probeFrom(const SymbolTable &table, std::string_view key,
                                              int start, int &slot) {
  return probeMatching(table, start, slot, [key](const std::string &recordKey) {
    return recordKey.size() == key.size() && sameBytes(recordKey.data(), key.data(), key.size());
  });
}

// hashKey, inline where a label is defined or looked up: h = 43 * h + byte -
// 29 for each byte of the key, modulo 65536. Four bytes make one step, 43^4 *
// h + 43^3 * b0 + 43^2 * b1 + 43 * b2 + b3 - 29 * (43^3 + 43^2 + 43 + 1), and
// two bytes 1849 * h + 43 * b0 + b1 - 1276, in 32 bits that are cut to 16 at
// the end: the same value.
[[gnu::always_inline]] inline std::uint16_t hashOf(std::string_view key) {
  const auto byte = [&key](std::size_t i) -> std::uint32_t {
    return static_cast<unsigned char>(key[i]);
  };
  std::uint32_t h = 0;
  std::size_t i = 0;
  for (; i + 4 <= key.size(); i += 4)
    h = 3418801u * h + 79507u * byte(i) + 1849u * byte(i + 1) + 43u * byte(i + 2) + byte(i + 3) -
        2360600u;
  if (i + 2 <= key.size()) {
    h = 1849u * h + 43u * byte(i) + byte(i + 1) - 1276u;
    i += 2;
  }
  if (i < key.size()) h = 43u * h + byte(i) - 29u;
  return static_cast<std::uint16_t>(h);
}

// 43 to the powers 0 .. SYMBOL_KEY_LIMIT - 1, modulo 2^32.
constexpr std::array<std::uint32_t, SYMBOL_KEY_LIMIT> POWERS_OF_43 = [] {
  std::array<std::uint32_t, SYMBOL_KEY_LIMIT> powers{};
  std::uint32_t power = 1;
  for (auto &p : powers) {
    p = power;
    power *= 43u;
  }
  return powers;
}();

// The start slots of a name's keys in every bank, from one hash of the name.
// hashKey steps h = 43 * h + byte - 29 from 0, so the bank character's step,
// bank - 29, comes out multiplied by 43 once for each name character after it,
// and the name's own steps add hashKey(name): all modulo 65536.
class BankStartSlots {
public:
  explicit BankStartSlots(std::string_view name)
      : nameHash_(hashOf(name)), power_(POWERS_OF_43[name.size()]) {}
  int of(std::uint8_t bank) const {
    const auto hash = static_cast<std::uint16_t>(power_ * (bank - 29u) + nameHash_);
    return hash % SYMBOL_SLOTS + 1;
  }
  // The name's marks of banks in SymbolTable::nameBanks.
  std::uint8_t &banksOf(SymbolTable &table) const {
    return table.nameBanks[nameHash_ % NAME_BANK_MARKS];
  }

private:
  std::uint32_t nameHash_;
  std::uint32_t power_;
};

// The key of a label or an address variable, made in place: the bank
// character, then the name cut to SYMBOL_KEY_LIMIT - 1 characters.
class LocationKey {
public:
  LocationKey(std::uint8_t bank, std::string_view name)
      : size_(1 + std::min(name.size(), SYMBOL_KEY_LIMIT - 1)) {
    chars_[0] = static_cast<char>(bank);
    std::copy_n(name.data(), size_ - 1, chars_.begin() + 1);
  }
  std::string_view view() const { return {chars_.data(), size_}; }

private:
  std::array<char, SYMBOL_KEY_LIMIT> chars_{};
  std::size_t size_;
};

[[noreturn]] void tableFull(Context &ctx, std::string_view key) {
  consoleLine(ctx, "FATAL ERROR (" + std::string(key) + "). Symbol table is full");
  consoleLine(ctx, "NOTIFY XRQ SUPPORT");
  // The run ends unfinished: an object file left behind would pass for its result.
  deleteObjectFile(ctx);
  terminate(ctx, 4);
}

// probeMatching for the key of a label or an address variable, compared as
// its bank character and its name (cut to SYMBOL_KEY_LIMIT - 1 characters)
// where they lie, without the key made; `start` is the key's start slot. A
// full probe path ends the run.
[[gnu::always_inline]] inline Probe probeLocation(Context &ctx, std::uint8_t bank,
                                                  std::string_view keyName, int start, int &slot) {
  const char bankCharacter = static_cast<char>(bank);
  const Probe probe =
      probeMatching(ctx.symbols, start, slot, [keyName, bankCharacter](const std::string &key) {
        return key.size() == keyName.size() + 1 && key[0] == bankCharacter &&
               sameBytes(key.data() + 1, keyName.data(), keyName.size());
      });
  if (probe == Probe::GAVE_UP) tableFull(ctx, LocationKey(bank, keyName).view());
  return probe;
}

// A bank's bit in SymbolTable::nameBanks.
std::uint8_t bankMark(unsigned bank) { return static_cast<std::uint8_t>(1u << (bank % 8)); }

std::uint16_t locationValue(std::uint8_t bank, std::uint16_t address) {
  // The address keeps to its 9 bits so that it never changes the bank.
  return globalAddress(bank, address % BANK_SIZE);
}

std::uint16_t addressOf(std::uint16_t value) {
  return static_cast<std::uint16_t>(value % BANK_SIZE);
}

std::uint8_t bankOf(std::uint16_t value) { return static_cast<std::uint8_t>(value / BANK_SIZE); }

SymbolRecord *recordAt(Context &ctx, int slot) {
  return ctx.symbols.slots[static_cast<std::size_t>(slot)];
}

// The record stored under key, or nullptr when the key is absent. The first
// call of a macro and every use of a variable look a key up: the probe runs
// here, without findSlot's case of a record entering. The key is at most
// SYMBOL_KEY_LIMIT characters, and start is its start slot.
inline SymbolRecord *lookUpFrom(Context &ctx, std::string_view key, int start) {
  int slot = 0;
  switch (probeFrom(ctx.symbols, key, start, slot)) {
  case Probe::FOUND: return recordAt(ctx, slot);
  case Probe::EMPTY: return nullptr;
  case Probe::GAVE_UP: break;
  }
  tableFull(ctx, key);
}

// lookUpFrom for any key: cut, and hashed here.
inline SymbolRecord *lookUp(Context &ctx, std::string_view key) {
  key = cutKey(key);
  return lookUpFrom(ctx, key, startSlot(key));
}

// Enters a record of the store; on a duplicate it goes back to the store.
bool enter(Context &ctx, SymbolRecord *record) {
  // The key is read only while the record is looked for, before it is stored.
  const std::string_view key = record->key;
  if (!findSlot(ctx, key, record).found) return true;
  ctx.symbols.store.release(record);
  return false;
}

// The record, and its key, are made only for a key that is absent: pass 2
// defines every label of pass 1 again, and finds it there, comparing the key
// where its parts lie, as findLabel does.
bool defineLocation(Context &ctx, SymbolKind kind, std::string_view name, std::uint16_t address,
                    std::uint8_t bank) {
  const std::string_view keyName = name.substr(0, SYMBOL_KEY_LIMIT - 1);
  const BankStartSlots starts(keyName);
  const int start = starts.of(bank);
  int slot = 0;
  if (probeLocation(ctx, bank, keyName, start, slot) == Probe::FOUND) return false;
  if (kind == SymbolKind::ADDRESS_VARIABLE) ctx.symbols.mayCutPaths = true;
  SymbolRecord *const record = ctx.symbols.store.make();
  starts.banksOf(ctx.symbols) |= bankMark(bank);
  record->key = LocationKey(bank, keyName).view();
  record->kind = kind;
  record->value = locationValue(bank, address);
  record->startSlot = static_cast<std::uint16_t>(start);
  ctx.symbols.setSlot(slot, record);
  return true;
}

// True while a lookup of the record's key still ends at its own slot. A
// record in its start slot is found there at the first probe.
int startOf(const SymbolRecord &record) {
  return record.startSlot != 0 ? record.startSlot : startSlot(record.key);
}

bool reachable(const SymbolTable &table, int slot) {
  const SymbolRecord &record = *table.slots[static_cast<std::size_t>(slot)];
  const int start = startOf(record);
  if (start == slot) return true;
  int at = 0;
  return probeFrom(table, record.key, start, at) == Probe::FOUND && at == slot;
}

// Takes out every record that lookups no longer reach, again and again, since
// taking one out can cut the path to another. Only records away from their
// start slots can be cut off: `awayFromStart` holds their slots, ascending,
// and the sweeps look at those alone. Returned in ascending old slot.
std::vector<SymbolRecord *> takeOutUnreachable(SymbolTable &table,
                                               const std::vector<int> &awayFromStart) {
  std::vector<std::pair<int, SymbolRecord *>> taken;
  bool changed = true;
  while (changed) {
    changed = false;
    for (const int slot : awayFromStart) {
      SymbolRecord *const entry = table.slots[static_cast<std::size_t>(slot)];
      if (entry == nullptr || reachable(table, slot)) continue;
      taken.emplace_back(slot, entry);
      table.setSlot(slot, nullptr);
      changed = true;
    }
  }
  std::sort(taken.begin(), taken.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<SymbolRecord *> records;
  for (const auto &[slot, record] : taken) records.push_back(record);
  return records;
}

// Empties a slot; its record goes back to the store.
void takeOut(SymbolTable &table, int slot) {
  table.store.release(table.slots[static_cast<std::size_t>(slot)]);
  table.setSlot(slot, nullptr);
}

} // namespace

SymbolRecord *SymbolStore::make() {
  if (!released_.empty()) {
    SymbolRecord *const record = released_.back();
    released_.pop_back();
    return record;
  }
  if (usedOfLastBlock_ == BLOCK_RECORDS) {
    // Each record is made by its constructor; nothing is zeroed before.
    blocks_.push_back(std::make_unique_for_overwrite<std::array<SymbolRecord, BLOCK_RECORDS>>());
    usedOfLastBlock_ = 0;
  }
  return &(*blocks_.back())[usedOfLastBlock_++];
}

void SymbolStore::release(SymbolRecord *record) {
  *record = SymbolRecord{};
  released_.push_back(record);
}

std::uint16_t hashKey(std::string_view key) { return hashOf(key); }

int startSlot(std::string_view key) { return hashKey(key) % SYMBOL_SLOTS + 1; }

std::string labelKey(std::uint8_t bank, std::string_view name) {
  return std::string(LocationKey(bank, name).view());
}

void clearSymbolTable(Context &ctx) {
  SymbolTable &table = ctx.symbols;
  table.forEachRecord([&table](int slot, const SymbolRecord *) { takeOut(table, slot); });
  ctx.symbols.nameBanks.fill(0);
  forgetMacros(ctx.symbols);
  ctx.symbols.mayCutPaths = false;
}

SlotResult findSlot(Context &ctx, std::string_view key, SymbolRecord *entering) {
  key = cutKey(key);
  const int start = startSlot(key);
  int slot = 0;
  switch (probeFrom(ctx.symbols, key, start, slot)) {
  case Probe::FOUND: return {true, slot, start};
  case Probe::EMPTY:
    if (entering != nullptr) {
      entering->key.resize(std::min(entering->key.size(), SYMBOL_KEY_LIMIT));
      entering->startSlot = static_cast<std::uint16_t>(start);
      noteKeyBank(ctx.symbols, key);
      ctx.symbols.setSlot(slot, entering);
    }
    return {false, slot, start};
  case Probe::GAVE_UP: break;
  }
  tableFull(ctx, key);
}

void noteKeyBank(SymbolTable &table, std::string_view key) {
  if (key.empty()) return;
  const auto bank = static_cast<unsigned char>(key[0]);
  BankStartSlots(cutKey(key).substr(1)).banksOf(table) |= bankMark(bank);
}

bool defineLabel(Context &ctx, std::string_view name, std::uint16_t address, std::uint8_t bank) {
  return defineLocation(ctx, SymbolKind::LABEL, name, address, bank);
}

bool findLabel(Context &ctx, std::string_view name, std::uint8_t &bank, std::uint16_t &address) {
  const bool everyBank = bank == ALL_BANKS;
  const int first = everyBank ? 0 : bank;
  const int last = everyBank ? ctx.store.geometry.lastBank : bank;
  bool found = false;
  int banksPresent = 0;
  // The keys are compared as bank character and name where they lie, not
  // made: only the bank character changes from bank to bank, and with it the
  // start slot.
  const std::string_view keyName = name.substr(0, SYMBOL_KEY_LIMIT - 1);
  const BankStartSlots starts(keyName);
  const unsigned marks = starts.banksOf(ctx.symbols);
  // A bank whose mark is set may hold a key of the name.
  const auto probeBank = [&](int b) {
    const auto keyBank = static_cast<std::uint8_t>(b);
    int slot = 0;
    if (probeLocation(ctx, keyBank, keyName, starts.of(keyBank), slot) == Probe::EMPTY) return;
    const SymbolRecord *record = recordAt(ctx, slot);
    ++banksPresent;
    if (record->kind != SymbolKind::LABEL) return;
    found = true;
    address = addressOf(record->value);
    bank = bankOf(record->value);
  };
  if (last < 8) {
    // Each bank of the range has a mark of its own: the banks probed are the
    // marks set within the range, lowest first, and the others are passed
    // without a test each.
    const unsigned range = ((2u << last) - 1) & ~((1u << first) - 1);
    for (unsigned banks = marks & range; banks != 0; banks &= banks - 1)
      probeBank(std::countr_zero(banks));
  } else {
    for (int b = first; b <= last; ++b)
      if ((marks & bankMark(static_cast<unsigned>(b))) != 0) probeBank(b);
  }
  // A name present in several banks names no single bank.
  if (banksPresent > 1) bank = ALL_BANKS;
  return found;
}

void assignVariable(Context &ctx, std::string_view name, std::uint16_t address, std::uint8_t bank) {
  SymbolRecord *record = lookUp(ctx, LocationKey(bank, name).view());
  if (record == nullptr) {
    defineVariable(ctx, name, address, bank);
  } else if (record->kind == SymbolKind::ADDRESS_VARIABLE) {
    record->value = locationValue(bank, address);
  } else {
    reportError(ctx, 112);
  }
}

bool defineVariable(Context &ctx, std::string_view name, std::uint16_t address, std::uint8_t bank) {
  return defineLocation(ctx, SymbolKind::ADDRESS_VARIABLE, name, address, bank);
}

bool findVariable(Context &ctx, std::string_view name, std::uint16_t &address, std::uint8_t &bank) {
  const SymbolRecord *record =
      lookUp(ctx, LocationKey(ctx.store.location.currentBank, name).view());
  if (record == nullptr || record->kind != SymbolKind::ADDRESS_VARIABLE) return false;
  address = addressOf(record->value);
  bank = bankOf(record->value);
  return true;
}

// Pass 2 assigns the variables afresh. Removing them can leave holes on the
// probe paths of other records; only the records cut off that way move, so
// the slots (the order of the label list and of the symbol file) of a program
// without variables stay exactly as pass 1 left them: there the sweep would
// find every record reachable, and it is not made.
void dropVariables(Context &ctx) {
  SymbolTable &table = ctx.symbols;
  if (!table.mayCutPaths) return;
  forgetMacros(table);
  // One walk takes the variables out and finds the records that stay away
  // from their start slots, which only the variables' slots could cut off.
  std::vector<int> awayFromStart;
  table.forEachRecord([&table, &awayFromStart](int slot, const SymbolRecord *record) {
    if (record->kind == SymbolKind::ADDRESS_VARIABLE)
      takeOut(table, slot);
    else if (startOf(*record) != slot)
      awayFromStart.push_back(slot);
  });
  for (SymbolRecord *record : takeOutUnreachable(table, awayFromStart)) enter(ctx, record);
  ctx.symbols.mayCutPaths = false;
}

bool defineMacro(Context &ctx, std::string_view name, std::string_view body) {
  SymbolRecord *const record = ctx.symbols.store.make();
  record->key = macroKey(name);
  record->kind = SymbolKind::MACRO;
  setMacroBody(*record, body);
  return enter(ctx, record);
}

void setMacroBody(SymbolRecord &record, std::string_view body) {
  if (!record.macro) record.macro = std::make_unique<MacroText>();
  MacroText &text = *record.macro;
  text.body = body.substr(0, MACRO_BODY_LIMIT);
  const std::size_t last = text.body.find_last_not_of(' ');
  const std::size_t length = last == std::string::npos ? 0 : last + 1;
  static_assert(MACRO_BODY_LIMIT <= UINT8_MAX);
  text.scanLength = static_cast<std::uint8_t>(length);
  text.scanStorage.assign(text.body, 0, length);
  toUpperCase(text.scanStorage);
  text.scanStorage.resize(length + SCAN_TEXT_PADDING, ' ');
  text.commentsOnly = scansAsCommentsOnly(record.scanText());
}

// The probe looks the macro up, and the memo keeps what it finds.
const SymbolRecord *findMacro(Context &ctx, std::string_view name) {
  const std::string_view key = macroKey(name);
  const SymbolRecord *record = lookUp(ctx, key);
  if (record == nullptr || record->kind != SymbolKind::MACRO) return nullptr;
  const MacroMemoKey memoKey = macroMemoKey(key);
  ctx.symbols.macroMemo[macroMemoIndex(memoKey)] = {
      record->commentsOnly() ? memoKey : macro_memo::marked(memoKey), record};
  return record;
}

} // namespace zelkor
