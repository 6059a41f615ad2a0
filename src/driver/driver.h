// Driver and command line: the run with its two passes and end-of-run
// sequence, the fatal stop and the exit codes; the options of the command
// line and the names of all files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelkor {

struct Context;

struct Options {
  bool incremental = false;
  bool listingEnabled = true;
  bool srecEnabled = true;
  bool tablesEnabled = true;
  bool consoleDiagnostics = false;
  bool stopOnError = false;
  std::uint8_t srecRecordLimit = 64;
  std::uint32_t srecBase = 0;
  std::uint8_t srecMinType = 0;
  std::uint8_t pageLength = 58;
};

struct FileNames {
  std::string baseName; // directory (of a path argument) and name, no extension
  std::string sourceExtension = "ASC";
  std::string sourceFileName;
  std::string listingFileName;
  std::string objectFileName;
  std::string sourcePath; // the main source file as found on disk
};

std::string interfaceTableFileName(const Context &ctx);
std::string symbolFileName(const Context &ctx);

// Ends a run from anywhere: thrown by terminate, caught only by runZelkor.
// Deliberately not a std::exception, so that no generic handler swallows it.
struct RunEnded {
  int exitCode;
};

// Runs one whole assembly with the given arguments (not including the
// program name) and returns the exit code. runAssembly returns when the run
// is complete (its exit code in ctx.exitCode) and throws RunEnded when it
// ends before.
int runZelkor(Context &ctx, std::span<const std::string> args);
void runAssembly(Context &ctx, std::span<const std::string> args);
void runPass(Context &ctx, int passNumber);
[[noreturn]] void terminate(Context &ctx, int exitCode);
// What terminate does before it throws: closes the files and flushes the
// console. Returns the exit code, 5 in place of 0 when a file failed only
// as it was closed.
int closeRun(Context &ctx, int exitCode);
// Ends the run with exit code 3 when forced or when the STOP option is given;
// otherwise returns and the assembly goes on.
void fatalStop(Context &ctx, bool force);

// Reads the command line: options, the source name, the output files.
bool readCommandLine(Context &ctx, std::span<const std::string> args);
// The arguments joined into the one line that the scanner reads.
std::string joinArguments(Context &ctx, std::span<const std::string> args, std::string &directory);

} // namespace zelkor

namespace zelkor {
// One line of console output.
void consoleLine(Context &ctx, std::string_view text);
} // namespace zelkor
