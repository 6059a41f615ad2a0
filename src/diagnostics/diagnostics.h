// Diagnostics: recording errors and warnings by number with their limits, the
// message catalogue with its word dictionary, and the reports on the console
// and in the listing with the closing summary.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelkor {

struct Context;

enum class DiagnosticKind : std::uint8_t { ERROR = 0, WARNING = 1 };

struct DiagnosticEntry {
  std::uint8_t column = 1;
  std::uint8_t number = 0; // warnings are stored as their number minus 500
  DiagnosticKind kind = DiagnosticKind::ERROR;
};

constexpr std::size_t LINE_DIAGNOSTICS_LIMIT = 10;
constexpr std::size_t PASS1_DIAGNOSTICS_LIMIT = 3;
constexpr int ERRORS_PER_PASS = 3;
constexpr int TABLE_FULL_ERROR = 255;
constexpr int PASS1_TABLE_FULL_ERROR = 254;
// Raised by this program itself for a failed write or close of an output file.
constexpr int WRITE_FAILED_ERROR = 235;

struct LineDiagnostics {
  std::uint8_t count = 0;
  std::array<DiagnosticEntry, LINE_DIAGNOSTICS_LIMIT> entries{};
};

using ErrorSet = std::bitset<256>;

struct Pass1Entry {
  std::uint32_t lineSequence = 0;
  std::uint8_t column = 1;
  std::uint8_t number = 0;
  DiagnosticKind kind = DiagnosticKind::ERROR;
};

struct DiagnosticsState {
  LineDiagnostics line;
  ErrorSet lineErrors;
  ErrorSet runErrors;
  int passErrorCount = 0;
  std::uint8_t pass1Count = 0;
  std::array<Pass1Entry, PASS1_DIAGNOSTICS_LIMIT> pass1{};
  bool recordingEnabled = true;
};

// --- Recording ------------------------------------------------------------

void resetDiagnostics(Context &ctx);
void clearLineDiagnostics(Context &ctx);
void reportError(Context &ctx, int number);
void reportWarning(Context &ctx, int number);
void reportIncompatible(Context &ctx, int number);
void replayPass1Diagnostics(Context &ctx);
bool isPass1OnlyError(int number);

// --- Message catalogue ----------------------------------------------------

// The stored template of a number, or nullptr when it has none (227 included).
const char *messageTemplate(int number);
std::string expandTemplate(std::string_view text);
std::string messageText(int number, int fieldWidth);
// The text printMessage writes for a stored entry number and kind.
std::string printedMessage(int storedNumber, DiagnosticKind kind, int fieldWidth);

// --- Reports --------------------------------------------------------------

void finishSourceLine(Context &ctx);
// The reader's step to the next line, which finishes most lines: the line
// finished as finishSourceLine does, then the next taken by the reader's step
// (takeFirstOfNextLineNarrow or Wide), in code made for the widest copies this
// machine has (see wideLineBlocks), chosen once.
extern void (*const finishLineAndTakeNext)(Context &ctx);
// The summary at the end of the listing; sets the exit code of a run with errors.
void writeSummary(Context &ctx);
// The console's closing line: "NO ERRORS" after a run without errors. It comes
// after the listing is closed, so that no failure can follow it.
void printVerdict(Context &ctx);
// An option error of the command line: straight to the console, not recorded.
void reportOptionError(Context &ctx, int number, std::string_view text);
// A write or close of an output file failed: one console line, an error of the run.
void reportWriteFailure(Context &ctx, const std::string &fileName);

} // namespace zelkor
