#include "driver/context.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelkor {

namespace {

// The diagnostics of the current line; warnings as their own numbers (502).
std::vector<int> lineDiagnostics(const Context &ctx) {
  std::vector<int> numbers;
  for (std::size_t i = 0; i < ctx.diagnostics.line.count; ++i) {
    const DiagnosticEntry &e = ctx.diagnostics.line.entries[i];
    numbers.push_back(e.number + (e.kind == DiagnosticKind::WARNING ? 500 : 0));
  }
  return numbers;
}

class ControlStore : public ::testing::Test {
protected:
  Context ctx;
  std::string console;

  void SetUp() override {
    ctx.platform.writeConsole = [this](std::string_view text) { console.append(text); };
    ctx.platform.now = test::fixedTime;
    ctx.platform.files.remove = [](const std::string &) { return true; };
    ctx.passNumber = 2;
  }

  void romOf(int words) {
    ctx.store.geometry.lastBank = static_cast<std::uint8_t>((words - 1) / 512);
    ctx.store.geometry.lastAddress = static_cast<std::int16_t>((words - 1) % 512);
  }

  void at(unsigned bank, int address) {
    ctx.store.location.currentBank = static_cast<std::uint8_t>(bank);
    setLocation(ctx, bank, address);
  }

  // The exit code the placement ended the run with, or -1 when it returned.
  int placeCatchingEnd() {
    try {
      placeStatement(ctx);
    } catch (const RunEnded &end) {
      return end.exitCode;
    }
    return -1;
  }

  bool used(unsigned address, unsigned bank) const {
    return ctx.store.occupancy.codeUsed[address][bank] != 0;
  }

  // Errors on a new line, as the next source line would start.
  void nextLine() { clearLineDiagnostics(ctx); }
};

// --- Location counter -----------------------------------------------------

TEST_F(ControlStore, SetLocationKeepsEachBanksAddress) {
  setLocation(ctx, 2, 100);
  EXPECT_EQ(ctx.store.location.currentAddress, 100);
  EXPECT_EQ(ctx.store.location.bankAddress, (std::array<std::int16_t, 4>{0, 0, 100, 0}));
  // A bank between 3 and ALL_BANKS names no bank: only the address moves.
  setLocation(ctx, 5, 40);
  EXPECT_EQ(ctx.store.location.currentAddress, 40);
  EXPECT_EQ(ctx.store.location.bankAddress, (std::array<std::int16_t, 4>{0, 0, 100, 0}));
  setLocation(ctx, ALL_BANKS, 9);
  EXPECT_EQ(ctx.store.location.bankAddress, (std::array<std::int16_t, 4>{9, 9, 9, 9}));
  EXPECT_EQ(ctx.store.location.currentBank, 0); // never moved by setLocation
}

TEST_F(ControlStore, PassStartResetsGeometryAndLocationOnly) {
  romOf(2048);
  ctx.store.geometry.xrq1Mode = false;
  ctx.store.geometry.entryTableBase = 128;
  at(3, 77);
  ctx.store.occupancy.codeUsed[4][1] = 1;
  resetAddressSpace(ctx);
  EXPECT_EQ(ctx.store.geometry.lastBank, 0);
  EXPECT_EQ(ctx.store.geometry.lastAddress, 511);
  EXPECT_TRUE(ctx.store.geometry.xrq1Mode);
  EXPECT_EQ(ctx.store.geometry.entryTableBase, 128); // recomputed by %TYPE, not per pass
  EXPECT_EQ(ctx.store.location.currentBank, 0);
  EXPECT_EQ(ctx.store.location.currentAddress, 0);
  EXPECT_EQ(ctx.store.location.bankAddress, (std::array<std::int16_t, 4>{0, 0, 0, 0}));
  EXPECT_TRUE(used(4, 1)); // the occupancy of pass 2 is cleared only at program start
  clearCodeUsed(ctx);
  EXPECT_FALSE(used(4, 1));
}

// --- Format selection -----------------------------------------------------

struct Deferred {
  int flagOp = -1; // -1: not given
  int negTdlMrl = -1;
  int negLsl = -1;
  int ramDirection = -1;
  bool aSource = false;
  bool immediate = false;
};

struct FormatCase {
  const char *name;
  GroupSet groups;
  MicroWord start; // what the subinstructions wrote
  Deferred deferred;
  bool xrq1;
  MicroWord want;
  std::vector<int> diagnostics;
};

TEST_F(ControlStore, SelectFormatAppliesCodeAndDeferredFields) {
  // clang-format off
  const FormatCase cases[] = {
    // Nothing used fits format 1: FFFFFFFF & 3FFFFFFF | 0.
    {"empty statement", {}, 0xFFFFFFFF, {}, true, 0x3FFFFFFF, {}},
    // END wrote SEQ = 2 (FFFFFFFE); format 1: & 3FFFFFFF.
    {"END only", {GRP_SEQ}, 0xFFFFFFFE, {}, true, 0x3FFFFFFE, {}},
    // GOTO cleared FLOW 27-26 (F3FFFFFF); only format 5 has FLOW:
    // & 1FFFFFFF | C0000000 = D3FFFFFF; SET_FLAG1 (3) into 15-13: D3FF1FFF | 6000.
    {"flag op in format 5", {GRP_FLOW, GRP_FLAG}, 0xF3FFFFFF, {.flagOp = 3}, true,
     0xD3FF7FFF, {}},
    // Format 1 lacks FLAG, format 2 has it: 7FFFFFFF; 3 into 5-3: 7FFFFFC7 | 18.
    {"flag op in format 2", {GRP_FLAG}, 0xFFFFFFFF, {.flagOp = 3}, true, 0x7FFFFFDF, {}},
    // BRANCH is only in format 3: BFFFFFFF; NEG_TDL (1) into 14-13: BFFF9FFF | 2000.
    {"NEG_TDL in format 3, XRQ1", {GRP_BRANCH, GRP_NEG_TDL_MRL}, 0xFFFFFFFF,
     {.negTdlMrl = 1}, true, 0xBFFFBFFF, {502, 152}},
    {"NEG_TDL in format 3, XRQ2", {GRP_BRANCH, GRP_NEG_TDL_MRL}, 0xFFFFFFFF,
     {.negTdlMrl = 1}, false, 0xBFFFBFFF, {}},
    // Format 2: 7FFFFFFF; NEG_MRL (2) into 18-17: 7FF9FFFF | 40000.
    {"NEG_MRL in format 2", {GRP_NEG_TDL_MRL}, 0xFFFFFFFF, {.negTdlMrl = 2}, true,
     0x7FFDFFFF, {}},
    // Both given is 0: 7FF9FFFF.
    {"NEG_TDL and NEG_MRL in format 2", {GRP_AU, GRP_NEG_TDL_MRL}, 0xFFFFFFFF,
     {.negTdlMrl = 0}, true, 0x7FF9FFFF, {}},
    // Format 5: DFFFFFFF; NEG_LSL clears bit 12.
    {"NEG_LSL in format 5", {GRP_FLOW, GRP_NEG_LSL}, 0xFFFFFFFF, {.negLsl = 0}, true,
     0xDFFFEFFF, {}},
    // MATCH_EQUAL cleared bit 7 (FFFFFF7F); format 4: | E0000000; NEG_LSL clears bit 8.
    {"NEG_LSL in format 4", {GRP_NEG_LSL, GRP_MATCH}, 0xFFFFFF7F, {.negLsl = 0}, true,
     0xFFFFFE7F, {}},
    // Format 1: 3FFFFFFF; "<-" (0) into bit 29.
    {"RAM <- in format 1", {GRP_RAM}, 0xFFFFFFFF, {.ramDirection = 0}, true, 0x1FFFFFFF, {}},
    // Exact write: a 0 already in bit 29 becomes the 1 of "->": 1FFFFFFF | 20000000.
    {"RAM -> in format 1", {GRP_RAM, GRP_AU}, 0xDFFFFFFF, {.ramDirection = 1}, true,
     0x3FFFFFFF, {}},
    // Format 5: DFFFFFFF; "<-" (0) into bit 28: CFFFFFFF.
    {"RAM <- in format 5", {GRP_RAM, GRP_FLOW}, 0xFFFFFFFF, {.ramDirection = 0}, true,
     0xCFFFFFFF, {}},
    // A := P with MATCH_EQUAL: A_SRC 8 (F1FFFFFF), AU_DEST 0 (F01FFFFF), bit 7
    // (F01FFF7F). Format 4 keeps the top bits; IMM 16-9 cleared: & FFFE01FF.
    {"format 4, A source, no immediate", {GRP_AU, GRP_MATCH}, 0xF01FFF7F, {.aSource = true},
     true, 0xF01E017F, {}},
    // As above with #$12 in IMM: F01FFFFF & FFFE01FF | 2400 = F01E25FF, kept.
    {"format 4, A source and immediate", {GRP_AU, GRP_IMMEDIATE}, 0xF01E25FF,
     {.aSource = true, .immediate = true}, true, 0xF01E25FF, {}},
    // Format 1 has no IMM field: F01FFFFF & 3FFFFFFF.
    {"format 1, A source", {GRP_AU}, 0xF01FFFFF, {.aSource = true}, true, 0x301FFFFF, {}},
    // RAM (1, 5) and BRANCH (3) share no format: the word stays as written.
    {"no format, deferred fields kept aside", {GRP_RAM, GRP_BRANCH, GRP_FLAG, GRP_NEG_LSL}, 0xFFFFFFFE,
     {.flagOp = 0, .negLsl = 0, .ramDirection = 0}, true, 0xFFFFFFFE, {23}},
    // IMMEDIATE (4) and B_BUS (1, 2) share no format.
    {"no format for immediate with B bus", {GRP_IMMEDIATE, GRP_B_BUS, GRP_AU}, 0xF01FFFFF,
     {.aSource = true}, true, 0xF01FFFFF, {23}},
  };
  // clang-format on
  for (const FormatCase &c : cases) {
    SCOPED_TRACE(c.name);
    nextLine();
    ctx.diagnostics.passErrorCount = 0;
    ctx.store.geometry.xrq1Mode = c.xrq1;
    StatementState &s = ctx.store.statement;
    s = StatementState{};
    s.word = c.start;
    s.usedGroups = c.groups;
    // A field kept aside is given with its group.
    EXPECT_EQ(c.groups.contains(GRP_FLAG), c.deferred.flagOp >= 0);
    EXPECT_EQ(c.groups.contains(GRP_NEG_TDL_MRL), c.deferred.negTdlMrl >= 0);
    EXPECT_EQ(c.groups.contains(GRP_NEG_LSL), c.deferred.negLsl >= 0);
    EXPECT_EQ(c.groups.contains(GRP_RAM), c.deferred.ramDirection >= 0);
    s.flagOpValue = static_cast<std::uint8_t>(c.deferred.flagOp & 7);
    s.negTdlMrlValue = static_cast<std::uint8_t>(c.deferred.negTdlMrl & 3);
    s.negLslValue = static_cast<std::uint8_t>(c.deferred.negLsl & 1);
    s.ramDirection = static_cast<std::uint8_t>(c.deferred.ramDirection & 1);
    s.aSourceGiven = c.deferred.aSource;
    s.immediateGiven = c.deferred.immediate;
    selectFormat(ctx);
    EXPECT_EQ(s.word, c.want) << std::hex << s.word;
    EXPECT_EQ(lineDiagnostics(ctx), c.diagnostics);
  }
}

// --- Placement ------------------------------------------------------------

TEST_F(ControlStore, PlacementClaimsTheWordAndAdvances) {
  romOf(2048);
  at(2, 7);
  placeStatement(ctx);
  EXPECT_TRUE(used(7, 2));
  EXPECT_FALSE(used(7, 0));
  EXPECT_EQ(ctx.store.location.currentBank, 2);
  EXPECT_EQ(ctx.store.location.currentAddress, 8);
  EXPECT_EQ(ctx.store.location.bankAddress, (std::array<std::int16_t, 4>{0, 0, 8, 0}));
  EXPECT_TRUE(lineDiagnostics(ctx).empty());
  EXPECT_EQ(console, "");
}

TEST_F(ControlStore, BankBoundaryContinuesInTheNextBank) {
  romOf(2048);
  at(0, 512); // the statement after address 511 of bank 0
  placeStatement(ctx);
  EXPECT_EQ(lineDiagnostics(ctx), std::vector<int>{129});
  EXPECT_EQ(ctx.store.location.currentBank, 1);
  EXPECT_TRUE(used(0, 1));
  EXPECT_EQ(ctx.store.location.currentAddress, 1);
  EXPECT_EQ(ctx.store.location.bankAddress[1], 1);
  EXPECT_EQ(console, ""); // the console line only with DEBUG
}

TEST_F(ControlStore, PastTheRomGoesOnUnlessStopIsGiven) {
  romOf(256);
  at(0, 256);
  EXPECT_EQ(placeCatchingEnd(), -1);
  EXPECT_EQ(lineDiagnostics(ctx), std::vector<int>{97});
  EXPECT_TRUE(used(256, 0));
  EXPECT_EQ(ctx.store.location.currentAddress, 257);

  ctx.diagnostics = DiagnosticsState{};
  ctx.store.occupancy = OccupancyMap{};
  ctx.options.stopOnError = true;
  at(0, 256);
  EXPECT_EQ(placeCatchingEnd(), 3);
  EXPECT_TRUE(ctx.diagnostics.runErrors.test(97));
  EXPECT_TRUE(ctx.diagnostics.runErrors.test(225)); // "Assembly stopped"
  EXPECT_FALSE(used(256, 0));
}

TEST_F(ControlStore, FullOneBankRomContinuesInAnIllegalBank) {
  romOf(512);
  at(0, 512);
  EXPECT_EQ(placeCatchingEnd(), -1);
  EXPECT_EQ(lineDiagnostics(ctx), std::vector<int>{97});
  EXPECT_EQ(ctx.store.location.currentBank, 1);
  EXPECT_TRUE(used(0, 1));
  nextLine();
  EXPECT_EQ(placeCatchingEnd(), -1);
  EXPECT_EQ(lineDiagnostics(ctx), std::vector<int>{226});
  EXPECT_TRUE(used(1, 1));
  EXPECT_EQ(ctx.store.location.currentAddress, 2);
}

TEST_F(ControlStore, NoBankLeftForcesTheStop) {
  struct Case {
    int rom;
    unsigned bank;
    int address;
    int error;
  };
  const Case cases[] = {
      {2048, 3, 512, 97},         // bank 3 overflows into bank 4
      {512, 3, 512, 226},         // an illegal bank overflows into bank 4
      {2048, 5, 0, 226},          // no such bank at all
      {256, ALL_BANKS, 256, 97},  // ALL_BANKS past a small ROM: bank 7
      {1024, ALL_BANKS, 512, 97}, // ALL_BANKS past the last bank: bank 8
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bank * 1000 + static_cast<unsigned>(c.address));
    ctx.diagnostics = DiagnosticsState{};
    ctx.store.occupancy = OccupancyMap{};
    romOf(c.rom);
    at(c.bank, c.address);
    EXPECT_EQ(placeCatchingEnd(), 3); // without the STOP option
    EXPECT_TRUE(ctx.diagnostics.runErrors.test(static_cast<std::size_t>(c.error)));
    EXPECT_TRUE(ctx.diagnostics.runErrors.test(225));
    for (const auto &row : ctx.store.occupancy.codeUsed)
      for (std::uint8_t flag : row) EXPECT_EQ(flag, 0);
  }
}

TEST_F(ControlStore, SecondStatementOnAWordIsError98) {
  at(0, 5);
  placeStatement(ctx);
  at(0, 5);
  placeStatement(ctx);
  EXPECT_EQ(lineDiagnostics(ctx), std::vector<int>{98});
  EXPECT_TRUE(used(5, 0));
}

TEST_F(ControlStore, AllBanksClaimsTheAddressInEveryBank) {
  romOf(1024);
  at(ALL_BANKS, 5);
  placeStatement(ctx);
  EXPECT_TRUE(used(5, 0));
  EXPECT_TRUE(used(5, 1));
  EXPECT_FALSE(used(5, 2));
  EXPECT_EQ(ctx.store.location.currentBank, ALL_BANKS);
  EXPECT_EQ(ctx.store.location.bankAddress, (std::array<std::int16_t, 4>{6, 6, 6, 6}));
  EXPECT_TRUE(lineDiagnostics(ctx).empty());

  at(ALL_BANKS, 5); // a %ORG back to the same address
  placeStatement(ctx);
  EXPECT_EQ(lineDiagnostics(ctx), std::vector<int>{98}); // once for the line

  nextLine();
  at(1, 9);
  placeStatement(ctx);
  at(ALL_BANKS, 9); // only bank 1 is taken
  placeStatement(ctx);
  EXPECT_EQ(lineDiagnostics(ctx), std::vector<int>{98});
  EXPECT_TRUE(used(9, 0));
}

TEST_F(ControlStore, EntryTableWordIsError99) {
  romOf(1024);
  ctx.store.occupancy.entryUsed[10][0] = 1;
  at(0, 10);
  placeStatement(ctx);
  EXPECT_EQ(lineDiagnostics(ctx), std::vector<int>{99});
  EXPECT_TRUE(used(10, 0));

  nextLine();
  ctx.store.occupancy.entryUsed[3][1] = 1;
  at(ALL_BANKS, 3);
  placeStatement(ctx);
  EXPECT_EQ(lineDiagnostics(ctx), std::vector<int>{99});
  EXPECT_TRUE(used(3, 0));
  EXPECT_TRUE(used(3, 1));
}

TEST_F(ControlStore, DebugPrintsTheBoundsErrorsOnTheConsole) {
  struct Case {
    int rom;
    unsigned bank;
    int address;
    std::string line;
  };
  const Case cases[] = {
      {2048, 0, 512, "CODE EXCEEDS BANK BOUNDARY SIZE !\n"},
      {256, 0, 256, "CODE EXCEEDS INSTRUCTION ROM SIZE !\n"},
      {512, 1, 3, "CODE EXCEEDS INSTRUCTION ROM SIZE (ILLEGAL BANK) !\n"},
  };
  ctx.options.consoleDiagnostics = true;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    console.clear();
    ctx.diagnostics = DiagnosticsState{};
    romOf(c.rom);
    at(c.bank, c.address);
    EXPECT_EQ(placeCatchingEnd(), -1);
    EXPECT_EQ(console, c.line);
  }
}

} // namespace

} // namespace zelkor
