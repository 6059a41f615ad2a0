/*
 * Checks how reported errors and warnings end up in a Context's table for the current source line.
 * Each test sets the pass, column or line state by hand, calls the report functions directly
 * without assembling a source, then reads the table back as plain values. Clearing the line
 * empties that table but leaves the pass's error count and the run's error set alone, and several
 * tests depend on this. Errors set aside in pass 1 reach the table only through a replay in pass
 * 2.
 */
#include "driver/context.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelkor {
namespace {

struct Recorded {
  int number;
  DiagnosticKind kind;
  int column;
  bool operator==(const Recorded &) const = default;
};

// Reads only the first `count` slots, in recording order, so the comparisons check order as well
// as content.
std::vector<Recorded> lineEntries(const Context &ctx) {
  std::vector<Recorded> entries;
  for (std::size_t i = 0; i < ctx.diagnostics.line.count; ++i) {
    const DiagnosticEntry &e = ctx.diagnostics.line.entries[i];
    entries.push_back({e.number, e.kind, e.column});
  }
  return entries;
}

constexpr DiagnosticKind E = DiagnosticKind::ERROR;
constexpr DiagnosticKind W = DiagnosticKind::WARNING;

struct RecordingTest : ::testing::Test {
  Context ctx;
  void SetUp() override {
    // In pass 1 some errors are set aside instead of entering the line table, so the tests start
    // in pass 2.
    ctx.passNumber = 2;
    ctx.token.tokenColumn = 7;
  }
};

TEST_F(RecordingTest, OnlyTwoErrorsAPassUnderTheirOwnNumbers) {
  reportError(ctx, 18);
  reportError(ctx, 18); // once per line
  reportError(ctx, 65);
  // 47 itself is lost: 255 takes its place in the line table and in the run's error set.
  reportError(ctx, 47); // the third of the pass
  EXPECT_EQ(lineEntries(ctx), (std::vector<Recorded>{{18, E, 7}, {65, E, 7}, {255, E, 7}}));
  clearLineDiagnostics(ctx);
  reportError(ctx, 23); // later errors of the pass are dropped entirely
  EXPECT_TRUE(lineEntries(ctx).empty());
  ErrorSet expected;
  expected.set(18).set(65).set(255);
  EXPECT_EQ(ctx.diagnostics.runErrors, expected);
  // The next pass counts from zero again.
  ctx.diagnostics.passErrorCount = 0;
  reportError(ctx, 23);
  EXPECT_EQ(lineEntries(ctx), (std::vector<Recorded>{{23, E, 7}}));
}

TEST_F(RecordingTest, SameErrorOnTwoLinesIsRecordedTwice) {
  reportError(ctx, 47);
  clearLineDiagnostics(ctx);
  reportError(ctx, 47);
  EXPECT_EQ(lineEntries(ctx), (std::vector<Recorded>{{47, E, 7}}));
  EXPECT_EQ(ctx.diagnostics.passErrorCount, 2);
}

TEST_F(RecordingTest, WarningsFillTheLineTable) {
  // Unlike errors, equal warnings on one line are not merged: calls 1 to 9 each store 2 (502 -
  // 500), call 10 stores 255 and call 11 adds nothing.
  for (int i = 0; i < 11; ++i) reportWarning(ctx, 502);
  const std::vector<Recorded> entries = lineEntries(ctx);
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries[8], (Recorded{2, W, 7}));
  EXPECT_EQ(entries[9], (Recorded{255, W, 7}));  // the tenth says the table is full
  EXPECT_TRUE(ctx.diagnostics.runErrors.none()); // warnings never count as errors
  // Switching recording off silences errors only; warning 501 still arrives, stored as 1.
  ctx.diagnostics.recordingEnabled = false;
  clearLineDiagnostics(ctx);
  reportError(ctx, 18);
  reportWarning(ctx, 501);
  EXPECT_EQ(lineEntries(ctx), (std::vector<Recorded>{{1, W, 7}}));
}

TEST_F(RecordingTest, InsideAMacroTheCallColumnIsMarked) {
  ctx.source.expansionDepth = 1;
  ctx.source.expansionColumn = 12;
  reportError(ctx, 18);
  EXPECT_EQ(lineEntries(ctx), (std::vector<Recorded>{{18, E, 12}}));
}

TEST_F(RecordingTest, IncompatibleConstructsOnlyForTheFirstClass) {
  ctx.store.geometry.xrq1Mode = true;
  // The compatibility warning goes in first, then the given error; number 0 adds the warning
  // alone.
  reportIncompatible(ctx, 148);
  reportIncompatible(ctx, 0);
  EXPECT_EQ(lineEntries(ctx), (std::vector<Recorded>{{2, W, 7}, {148, E, 7}, {2, W, 7}}));
  clearLineDiagnostics(ctx);
  ctx.store.geometry.xrq1Mode = false;
  reportIncompatible(ctx, 148);
  EXPECT_TRUE(lineEntries(ctx).empty());
}

TEST_F(RecordingTest, PassOneErrorsAreSetAsideAndReplayedOnTheirLine) {
  ctx.passNumber = 1;
  ctx.source.sourceLineSequence = 40;
  ctx.token.tokenColumn = 3;
  reportError(ctx, 16);
  reportError(ctx, 67); // not set aside: recorded at once
  EXPECT_EQ(lineEntries(ctx), (std::vector<Recorded>{{67, E, 3}}));
  EXPECT_EQ(ctx.diagnostics.passErrorCount, 1); // the set-aside error does not count
  EXPECT_FALSE(ctx.diagnostics.runErrors.test(16));

  ctx.passNumber = 2;
  ctx.diagnostics.passErrorCount = 0;
  clearLineDiagnostics(ctx);
  ctx.token.tokenColumn = 50;
  // The error was set aside at sequence 40, so a replay at 39 must add nothing.
  ctx.source.sourceLineSequence = 39;
  replayPass1Diagnostics(ctx);
  EXPECT_TRUE(lineEntries(ctx).empty());
  ctx.source.sourceLineSequence = 40;
  replayPass1Diagnostics(ctx);
  EXPECT_EQ(lineEntries(ctx), (std::vector<Recorded>{{16, E, 3}}));
  EXPECT_TRUE(ctx.diagnostics.runErrors.test(16));
  EXPECT_EQ(ctx.token.tokenColumn, 50); // the current token keeps its column
  // Found again on the same line in pass 2: printed once.
  reportError(ctx, 16);
  EXPECT_EQ(lineEntries(ctx).size(), 1u);
}

TEST_F(RecordingTest, FourthPassOneErrorReplacesTheThird) {
  ctx.passNumber = 1;
  const int numbers[] = {16, 12, 105, 107};
  // The errors fall on sequences 10 to 13; 105 and 107 both give way to the single 254 in the last
  // slot.
  for (int i = 0; i < 4; ++i) {
    ctx.source.sourceLineSequence = static_cast<std::uint16_t>(10 + i);
    reportError(ctx, numbers[i]);
  }
  const DiagnosticsState &d = ctx.diagnostics;
  ASSERT_EQ(d.pass1Count, 3);
  EXPECT_EQ(d.pass1[2].number, 254);
  EXPECT_EQ(d.pass1[2].lineSequence, 11); // shown on the line of the second
  EXPECT_EQ(d.pass1[1].number, 12);
}

} // namespace
} // namespace zelkor
