// The code address space: the location counter, the occupancy map, and the
// two steps that finish a statement, format selection and placement.
#include "driver/context.h"

namespace zelkor {

namespace {

// One instruction format: the groups it can carry, and the AND mask and OR
// pattern that write its format code into the top bits of the word.
struct InstructionFormat {
  int number;
  GroupSet allowed;
  MicroWord andMask;
  MicroWord orPattern;
};

// Tried in this order; the first format that carries every used group wins.
// clang-format off
constexpr InstructionFormat FormatTable[] = {
  // no  allowed groups                                                 AND mask    OR pattern
  {1, {GRP_SEQ, GRP_RAM, GRP_SHIFT, GRP_B_BUS, GRP_AU},                   0x3FFFFFFF, 0x00000000},
  {2, {GRP_NEG_TDL_MRL, GRP_PSC, GRP_PAC, GRP_NEG_LSL, GRP_WRITE_MER,
       GRP_CIR, GRP_SEQ, GRP_FLAG, GRP_B_BUS, GRP_AU},                    0x3FFFFFFF, 0x40000000},
  {3, {GRP_CONFIG, GRP_NEG_TDL_MRL, GRP_PSC, GRP_MTSR, GRP_TBS, GRP_PAC,
       GRP_BRANCH, GRP_FLAG},                                             0x3FFFFFFF, 0x80000000},
  {4, {GRP_NEG_LSL, GRP_MATCH, GRP_CIR, GRP_SEQ, GRP_FLAG, GRP_SHIFT,
       GRP_IMMEDIATE, GRP_AU},                                            0x1FFFFFFF, 0xE0000000},
  {5, {GRP_NEG_LSL, GRP_FLOW, GRP_SEQ, GRP_FLAG, GRP_RAM},                0x1FFFFFFF, 0xC0000000},
};
// clang-format on

// Rows numbered 1 to 5 in order, each format code inside the bits its mask clears.
constexpr bool formatTableIsWellFormed() {
  int number = 0;
  for (const InstructionFormat &format : FormatTable)
    if (format.number != ++number || (format.orPattern & format.andMask) != 0) return false;
  return number == 5;
}
static_assert(formatTableIsWellFormed());

const InstructionFormat *fittingFormat(GroupSet used) {
  for (const InstructionFormat &format : FormatTable)
    if (used.within(format.allowed)) return &format;
  return nullptr;
}

// The groups whose fields are kept aside while the subinstructions are parsed.
constexpr GroupSet DEFERRED_GROUPS{GRP_FLAG, GRP_NEG_TDL_MRL, GRP_NEG_LSL, GRP_RAM};

// The fields whose place depends on the format, each given with its group:
// they are kept aside while the subinstructions are parsed and written only
// now. The report of NEG_TDL_MRL in format 3 comes last, when the word is
// complete: nothing is kept for it.
void placeDeferredFields(Context &ctx, int format) {
  StatementState &s = ctx.store.statement;
  const GroupSet used = s.usedGroups;
  if (used.contains(GRP_FLAG))
    writeField(s.word, format == 5 ? FLAG_OP_HIGH : FLAG_OP_LOW, s.flagOpValue);
  if (used.contains(GRP_NEG_TDL_MRL))
    writeField(s.word, format == 3 ? NEG_TDL_MRL_F3 : NEG_TDL_MRL_F2, s.negTdlMrlValue);
  if (used.contains(GRP_NEG_LSL))
    writeField(s.word, format == 5 ? NEG_LSL_F5 : NEG_LSL_LOW, s.negLslValue);
  if (used.contains(GRP_RAM))
    writeField(s.word, format == 5 ? RAM_DIR_F5 : RAM_DIR_F1, s.ramDirection);
  // An A-bus source without immediate data must see zero on the immediate
  // lines, not the all-ones of an inactive field.
  if (format == 4 && s.aSourceGiven && !s.immediateGiven) writeField(s.word, IMM, 0);
  if (format == 3 && used.contains(GRP_NEG_TDL_MRL)) reportIncompatible(ctx, 152);
}

void debugLine(Context &ctx, std::string_view text) {
  if (ctx.options.consoleDiagnostics) consoleLine(ctx, text);
}

void moveToBank(Context &ctx, unsigned bank) {
  ctx.store.location.currentBank = static_cast<std::uint8_t>(bank);
  setLocation(ctx, bank, 0);
}

// Code has run past the ROM: a full last bank moves on to the next bank
// number, and the run stops at once when no real bank is left to go to.
void codeBeyondRom(Context &ctx, int error, std::string_view debugText) {
  LocationCounter &loc = ctx.store.location;
  const unsigned bank = loc.currentBank;
  const bool bankFull = loc.currentAddress == static_cast<std::int16_t>(BANK_SIZE);
  reportError(ctx, error);
  debugLine(ctx, debugText);
  if (bankFull) moveToBank(ctx, bank + 1);
  fatalStop(ctx, loc.currentBank >= MAX_BANKS || loc.currentAddress >= static_cast<int>(BANK_SIZE));
}

void claimWord(Context &ctx, unsigned bank, std::int16_t address) {
  OccupancyMap &map = ctx.store.occupancy;
  if (bank >= MAX_BANKS || address < 0 || address >= static_cast<std::int16_t>(BANK_SIZE)) return;
  const auto a = static_cast<std::size_t>(address);
  if (map.codeUsed[a][bank] != 0) reportError(ctx, 98);
  if (map.entryUsed[a][bank] != 0) reportError(ctx, 99);
  map.codeUsed[a][bank] = 1;
}

// A statement beyond its bank or the ROM: reported, and the location moved
// on or the run stopped as codeBeyondRom says. Nothing for one that fits.
void placeBeyondBounds(Context &ctx) {
  const LocationCounter &loc = ctx.store.location;
  const StoreGeometry &geometry = ctx.store.geometry;
  const unsigned bank = loc.currentBank;
  const int address = loc.currentAddress;
  if (bank < geometry.lastBank && address >= static_cast<int>(BANK_SIZE)) {
    reportError(ctx, 129);
    debugLine(ctx, "CODE EXCEEDS BANK BOUNDARY SIZE !");
    moveToBank(ctx, bank + 1);
  } else if ((bank == geometry.lastBank || bank == ALL_BANKS) && address > geometry.lastAddress) {
    codeBeyondRom(ctx, 97, "CODE EXCEEDS INSTRUCTION ROM SIZE !");
  } else if (bank > geometry.lastBank && bank != ALL_BANKS) {
    codeBeyondRom(ctx, 226, "CODE EXCEEDS INSTRUCTION ROM SIZE (ILLEGAL BANK) !");
  }
}

// A statement stored in all banks at once, and the location after it.
[[gnu::noinline]] void claimInEveryBank(Context &ctx) {
  const LocationCounter &loc = ctx.store.location;
  const unsigned last = ctx.store.geometry.lastBank;
  for (unsigned k = 0; k <= last && k < MAX_BANKS; ++k) claimWord(ctx, k, loc.currentAddress);
  setLocation(ctx, ALL_BANKS, loc.currentAddress + 1);
}

} // namespace

void setLocation(Context &ctx, unsigned bank, int address) {
  setLocation(ctx.store.location, bank, address);
}

void resetAddressSpace(Context &ctx) {
  ctx.store.geometry.lastAddress = 511;
  ctx.store.geometry.lastBank = 0;
  ctx.store.geometry.xrq1Mode = true;
  ctx.store.location.currentBank = 0;
  setLocation(ctx, ALL_BANKS, 0);
}

void clearCodeUsed(Context &ctx) { ctx.store.occupancy.codeUsed = {}; }

void selectFormat(Context &ctx) {
  StatementState &s = ctx.store.statement;
  const InstructionFormat *format = fittingFormat(s.usedGroups);
  if (format == nullptr) {
    // The word keeps what the subinstructions wrote and is still written out.
    reportError(ctx, 23);
    return;
  }
  s.word = (s.word & format->andMask) | format->orPattern;
  // Only format 4 has something to place without a group kept aside.
  if ((s.usedGroups.bits & DEFERRED_GROUPS.bits) != 0 || format->number == 4)
    placeDeferredFields(ctx, format->number);
}

namespace {

// placeStatement in full: bounds, all banks, and the reports of a word taken.
[[gnu::noinline]] void placeChecked(Context &ctx) {
  LocationCounter &loc = ctx.store.location;
  placeBeyondBounds(ctx);
  if (loc.currentBank == ALL_BANKS) {
    claimInEveryBank(ctx);
    return;
  }
  // Read again: a statement beyond its bank may have moved to the next one.
  // Claiming the word, and reporting it taken, leaves the location alone.
  const unsigned placedBank = loc.currentBank;
  const int placedAddress = loc.currentAddress;
  claimWord(ctx, placedBank, static_cast<std::int16_t>(placedAddress));
  setLocation(loc, placedBank, placedAddress + 1);
}

} // namespace

// Most statements go to a free word inside a real bank: that word is claimed
// here without a call, so that nothing is kept for one. Everything else is
// left to placeChecked, which places such a statement the same way.
void placeStatement(Context &ctx) {
  LocationCounter &loc = ctx.store.location;
  const StoreGeometry &geometry = ctx.store.geometry;
  OccupancyMap &map = ctx.store.occupancy;
  const unsigned bank = loc.currentBank;
  const int address = loc.currentAddress;
  const bool inBounds = bank < MAX_BANKS && bank <= geometry.lastBank && address >= 0 &&
                        address < static_cast<int>(BANK_SIZE) &&
                        (bank < geometry.lastBank || address <= geometry.lastAddress);
  const auto a = static_cast<std::size_t>(address);
  if (!inBounds || map.codeUsed[a][bank] != 0 || map.entryUsed[a][bank] != 0) {
    placeChecked(ctx);
    return;
  }
  map.codeUsed[a][bank] = 1;
  setLocation(loc, bank, address + 1);
}

} // namespace zelkor
