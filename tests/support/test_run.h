// Runs whole assemblies in-process, in a fresh temporary directory, with a
// captured console, a fixed clock and a scripted break key.
#pragma once

#include "driver/context.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace zelkor::test {

// The fixed clock of every test run: Tuesday 21/Dec/1993 9:5:3.
CalendarTime fixedTime();

class TestRun {
public:
  TestRun();
  ~TestRun();
  TestRun(const TestRun &) = delete;
  TestRun &operator=(const TestRun &) = delete;

  void write(const std::string &name, std::string_view content) const;
  std::string read(const std::string &name) const;
  bool exists(const std::string &name) const;
  std::string path(const std::string &name) const;

  // Runs zelkor with these arguments; returns the exit code.
  int assemble(const std::vector<std::string> &args);
  // Writes SOURCE.ASC (or the given name) and assembles it with the options.
  int assembleSource(std::string_view source, std::vector<std::string> options = {},
                     const std::string &name = "PROG.ASC");

  std::string console;   // everything written to the console
  std::string directory; // the temporary directory (absolute, no final /)
  // Applied to the context after the platform is set and before the run.
  std::function<void(Context &)> configure;
  // The break key counts as pressed once a file of this name (as the run
  // names it) has been opened for reading; empty: never.
  std::string breakWhenOpened;

private:
  volatile std::sig_atomic_t breakFlag_ = 0;
};

// The words of an S-record file, by byte address, with every record's
// checksum and count verified (a failed check throws std::runtime_error).
std::map<std::uint32_t, std::uint32_t> wordsOf(const std::string &srecords);

// The diagnostics of these numbers, as the recording marks them.
inline ErrorSet errorsOf(std::initializer_list<int> numbers) {
  ErrorSet set;
  for (int n : numbers) set.set(static_cast<std::size_t>(n));
  return set;
}

// Console lines of a transcript.
std::vector<std::string> linesOf(const std::string &text);

// The words of a listing's code fields, by location.
std::map<unsigned, std::uint32_t> listedWords(const std::string &listing);

// The console's reports about source lines: those that name a line number.
std::vector<std::string> lineDiagnostics(const std::string &console);

// One source assembled with its object file kept even after errors, to show
// the word that every statement still yields.
struct Assembled {
  int exitCode = 0;
  std::vector<std::string> messages; // console lines after the banner, without
                                     // the warnings about entry points (no line)
  std::vector<std::string> listing;
  std::map<std::uint32_t, std::uint32_t> words; // by byte address
};
Assembled assembleKeepingWords(const std::string &source);

} // namespace zelkor::test
