// Microinstruction assembly: the code address space with its location counter
// and occupancy map, the 32-bit microinstruction word and its five formats,
// the table-driven field setters, the statement assembler with its
// subinstruction parsers, and the ROM map.
#pragma once

#include "source/keyword_tables.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace zelkor {

struct Context;

using MicroWord = std::uint32_t;

constexpr unsigned BANK_SIZE = 512;
constexpr unsigned MAX_BANKS = 4;
constexpr std::uint8_t ALL_BANKS = 7;

// The five formats. A field is inactive when all its bits are one, so a word
// that nothing set is FFFFFFFF (a format-4 NOP).
//
//   F1  AU with RAM                F4  AU with immediate data and match control
//   F2  AU with channel control    F5  unconditional flow change with RAM
//   F3  conditional branch with channel control
//
// The top two bits (three for formats 4 and 5) are the format code. A field
// spans the bits given with its name and the rows below it that repeat the
// name. In format 3, TBS shares bits 14-13 with NEG_TDL_MRL and bit 12 with
// PIN_COND. FLAG_OP, NEG_TDL_MRL, NEG_LSL and RAM_DIR lie in different places
// in different formats; they are written once the format is known.
//
// bits   F1               F2               F3                   F4             F5
// 31-30  00               01               10                   11             11
// 29     RAM_DIR          WRITE_MER        COND (29-26)         1              0
// 28     A_SRC (28-25)    A_SRC (28-25)    COND                 A_SRC (28-25)  RAM_DIR
// 27-26  A_SRC            A_SRC            COND                 A_SRC          FLOW
// 25     A_SRC            A_SRC            FLUSH                A_SRC          FLUSH
// 24-21  AU_DEST          AU_DEST          BRANCH_ADDR (24-16)  AU_DEST        BRANCH_ADDR (24-16)
// 20-19  SHIFT_OP         SHIFT_OP         BRANCH_ADDR          SHIFT_OP       BRANCH_ADDR
// 18     SHIFT            NEG_TDL_MRL      BRANCH_ADDR          SHIFT          BRANCH_ADDR
// 17     CCL              NEG_TDL_MRL      BRANCH_ADDR          CCL            BRANCH_ADDR
// 16     B_SRC (16-14)    B_SRC (16-14)    BRANCH_ADDR          IMM (16-9)     BRANCH_ADDR
// 15     B_SRC            B_SRC            TBS (15-12)          IMM            FLAG_OP (15-13)
// 14     B_SRC            B_SRC            TBS, NEG_TDL_MRL     IMM            FLAG_OP
// 13     AU_MODE (13-12)  AU_MODE (13-12)  TBS, NEG_TDL_MRL     IMM            FLAG_OP
// 12     AU_MODE          AU_MODE          TBS, PIN_COND        IMM            NEG_LSL
// 11     RAM_REG          PAC (11-9)       PAC (11-9)           IMM            RAM_REG
// 10-9   RAM_ADDR (10-2)  PAC              PAC                  IMM            RAM_ADDR (10-2)
// 8      RAM_ADDR         NEG_LSL          POLARITY             NEG_LSL        RAM_ADDR
// 7-6    RAM_ADDR         PSC              PSC                  MATCH          RAM_ADDR
// 5-3    RAM_ADDR         FLAG_OP          FLAG_OP              FLAG_OP        RAM_ADDR
// 2      RAM_ADDR         CIR              CONFIG               CIR            RAM_ADDR
// 1-0    SEQ              SEQ              MTSR                 SEQ            SEQ

// A field in the keyword-table convention: the zero bits of `mask`, shifted
// left by `shift`, are the field's bits in the word.
struct Field {
  std::uint32_t mask;
  unsigned shift;
};

// clang-format off
constexpr Field A_SRC          {0xFFFFFFF0, 25};
constexpr Field AU_DEST        {0xFFFFFFF0, 21};
constexpr Field SHIFT_OP       {0xFFFFFFFC, 19};
constexpr Field B_SRC          {0xFFFFFFF8, 14};
constexpr Field AU_MODE        {0xFFFFFFFC, 12};
constexpr Field IMM            {0xFFFFFF00, 9};
constexpr Field SEQ            {0xFFFFFFFC, 0};
constexpr Field COND           {0xFFFFFFF0, 26};
constexpr Field BRANCH_ADDR    {0xFFFFFE00, 16};
constexpr Field FLUSH          {0xFFFFFFFE, 25};
constexpr Field FLOW           {0xFFFFFFFC, 26};
constexpr Field RAM_DIR_F1     {0xFFFFFFFE, 29};
constexpr Field RAM_DIR_F5     {0xFFFFFFFE, 28};
constexpr Field RAM_ADDR       {0xFFFFFE00, 2};
constexpr Field RAM_ADDR_VALUE {0xFFFFFF00, 2};  // bits 9-2: even addresses, (channel, parameter)
constexpr Field FLAG_OP_LOW    {0xFFFFFFF8, 3};  // formats 2, 3, 4
constexpr Field FLAG_OP_HIGH   {0xFFFFFFF8, 13}; // format 5
constexpr Field NEG_TDL_MRL_F2 {0xFFFFFFFC, 17};
constexpr Field NEG_TDL_MRL_F3 {0xFFFFFFFC, 13};
constexpr Field NEG_LSL_LOW    {0xFFFFFFFE, 8};  // formats 2, 4
constexpr Field NEG_LSL_F5     {0xFFFFFFFE, 12};
constexpr Field PIN_COND       {0xFFFFFFFE, 12}; // format 3, shared with the lowest TBS bit
constexpr Field CIR            {0xFFFFFFFE, 2};  // formats 2, 4
// clang-format on

// Subinstruction groups; the set of groups a statement uses decides its format.
// clang-format off
constexpr int GRP_CONFIG      = 0;
constexpr int GRP_NEG_TDL_MRL = 1;
constexpr int GRP_PSC         = 2;
constexpr int GRP_MTSR        = 3;
constexpr int GRP_TBS         = 4;
constexpr int GRP_PAC         = 5;
constexpr int GRP_NEG_LSL     = 6;
constexpr int GRP_WRITE_MER   = 7;
constexpr int GRP_MATCH       = 8;
constexpr int GRP_FLOW        = 9;
constexpr int GRP_BRANCH      = 10;
constexpr int GRP_CIR         = 11;
constexpr int GRP_SEQ         = 12;
constexpr int GRP_FLAG        = 13;
constexpr int GRP_RAM         = 14;
constexpr int GRP_SHIFT       = 15;
constexpr int GRP_IMMEDIATE   = 16;
constexpr int GRP_B_BUS       = 17;
constexpr int GRP_AU          = 18;
// clang-format on

struct GroupSet {
  std::uint32_t bits = 0;
  constexpr GroupSet() = default;
  constexpr GroupSet(std::initializer_list<int> groups) {
    for (int g : groups) add(g);
  }
  constexpr void add(int group) { bits |= std::uint32_t{1} << group; }
  constexpr bool contains(int group) const { return ((bits >> group) & 1) != 0; }
  constexpr bool within(GroupSet allowed) const { return (bits & ~allowed.bits) == 0; }
};

struct StoreGeometry {
  std::uint8_t lastBank = 0;
  std::int16_t lastAddress = 511;
  bool xrq1Mode = true;
  std::uint16_t entryTableBase = 384;
};

struct LocationCounter {
  std::uint8_t currentBank = 0;
  std::int16_t currentAddress = 0;
  std::array<std::int16_t, MAX_BANKS> bankAddress{};
};

struct OccupancyMap {
  // [address][bank]
  std::array<std::array<std::uint8_t, MAX_BANKS>, BANK_SIZE> codeUsed{};
  std::array<std::array<std::uint8_t, MAX_BANKS>, BANK_SIZE> entryUsed{};
};

// What the subinstructions of one statement have set. Cleared at the start of
// each statement, except the two flags carried from the previous statement.
struct StatementState {
  MicroWord word = ~MicroWord{0};
  GroupSet usedGroups;
  // read by format selection
  bool aSourceGiven = false;
  bool immediateGiven = false;
  // statement-wide checks
  bool nopSeen = false;
  bool destChanReg = false;
  bool writeMerGiven = false;
  bool endGiven = false;
  bool shiftUsed = false;
  bool destSR = false;
  // AU
  bool readMerUsed = false;
  // flow and channel
  bool tbsGiven = false;
  bool pinBranch = false;
  bool pinGiven = false;
  bool pacGiven = false;
  bool configGiven = false;
  // The fields kept aside for format selection, each given when its group is
  // used (GRP_FLAG, GRP_NEG_TDL_MRL, GRP_NEG_LSL, GRP_RAM).
  std::uint8_t flagOpValue = 0;
  std::uint8_t negTdlMrlValue = 0;
  std::uint8_t negLslValue = 0;
  std::uint8_t ramDirection = 0;
};

// Carried from one statement to the next, in source order.
struct StatementCarry {
  bool prevDestChanReg = false;
  bool prevWriteMer = false;
};

struct AssemblerState {
  StoreGeometry geometry;
  LocationCounter location;
  OccupancyMap occupancy;
  StatementState statement;
  StatementCarry carry;
};

// --- Store ----------------------------------------------------------------

constexpr std::uint16_t globalAddress(unsigned bank, unsigned address) {
  return static_cast<std::uint16_t>(bank * BANK_SIZE + address);
}
// The location counter at an address of a bank, or of every bank at once
// (ALL_BANKS); a bank beyond the ROM keeps no address of its own. Inline, as
// pass 1 moves it on once per statement.
inline void setLocation(LocationCounter &loc, unsigned bank, int address) {
  loc.currentAddress = static_cast<std::int16_t>(address);
  if (bank >= ALL_BANKS)
    loc.bankAddress.fill(loc.currentAddress);
  else if (bank < MAX_BANKS)
    loc.bankAddress[bank] = loc.currentAddress;
}
void setLocation(Context &ctx, unsigned bank, int address);
void resetAddressSpace(Context &ctx); // start of each pass
void clearCodeUsed(Context &ctx);
void selectFormat(Context &ctx);
void placeStatement(Context &ctx);

// --- Field setters --------------------------------------------------------

// A field table's header gives the field's place in the word; a value never
// reaches bits outside that place. The setters are here, inline, because the
// parsers use them for nearly every token they read.

// The word bits of a field: the zero bits of the mask, moved up by the shift.
// A shift past the word leaves no bits, so nothing is written.
constexpr std::uint32_t fieldBits(std::uint32_t fieldMask, unsigned fieldShift) {
  return fieldShift < 32 ? ~fieldMask << fieldShift : 0;
}

constexpr std::uint32_t shiftedValue(std::uint32_t value, unsigned fieldShift) {
  return fieldShift < 32 ? value << fieldShift : 0;
}

constexpr void andInField(MicroWord &word, std::uint32_t fieldMask, unsigned fieldShift,
                          std::uint32_t value) {
  const std::uint32_t field = fieldBits(fieldMask, fieldShift);
  word &= (shiftedValue(value, fieldShift) & field) | ~field;
}

constexpr void writeField(MicroWord &word, std::uint32_t fieldMask, unsigned fieldShift,
                          std::uint32_t value) {
  const std::uint32_t field = fieldBits(fieldMask, fieldShift);
  word = (word & ~field) | (shiftedValue(value, fieldShift) & field);
}

constexpr void writeField(MicroWord &word, Field field, std::uint32_t value) {
  writeField(word, field.mask, field.shift, value);
}

// The row of a name that the parser writes itself, found when the program is
// built (fixedRow). Callers pass names their table holds; a missing one leaves
// the word alone.
constexpr void setFixedField(MicroWord &word, const FixedRow &row) {
  if (row.found) andInField(word, row.fieldMask, row.fieldShift, row.value);
}

// setFieldFromToken, expectClass and expectKeyword, inline, are in
// assembler/token_fields.h.
void expectSeparator(Context &ctx);
bool expectDirectiveClass(Context &ctx, ClassSet acceptClasses, int errorNumber);

// --- Statements -----------------------------------------------------------

void clearStatementCarry(Context &ctx);
void assembleStatement(Context &ctx);
void parseAuSubinstruction(Context &ctx);
void parseFlowSubinstruction(Context &ctx);
void parseSeqSubinstruction(Context &ctx);
void parseRamSubinstruction(Context &ctx);
void parseChannelSubinstruction(Context &ctx);

// --- ROM map --------------------------------------------------------------

void writeRomMap(Context &ctx);

} // namespace zelkor
