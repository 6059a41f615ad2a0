// Inputs built to find the program's limits: recursion, deep or circular
// include files, huge lines and files, counters that wrap, a full symbol
// table, code far past the ROM and %ORG at and beyond every bound. Each one
// must end quickly, with the exit code its diagnostics call for.
#include "driver/context.h"
#include "platform/memory_files.h"
#include "support/memory_run.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace zelkor {
namespace {

struct MemoryRun : test::MemoryRun {
  std::size_t words() const {
    return has("PROG.S19") ? test::wordsOf(fs->files.at("/work/PROG.S19")).size() : 0;
  }
};

std::string repeated(const std::string &text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Bytes of every value, the reader's own marks among them: NUL (the end of
// the text in the reader), 0xA0 (the end of a line in line mode) and 0x9C
// (a name character).
std::string randomBytes(std::size_t size) {
  std::mt19937 rng(1993);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string out("\0\x9C\xA0\n", 4);
  while (out.size() < size) {
    out += static_cast<char>(byte(rng));
    if (out.size() % 97 == 0) out += std::string("\0\xA0\x9C", 3);
  }
  return out;
}

std::string nestedIncludes(MemoryRun &run, int depth) {
  for (int i = 0; i < depth; ++i) {
    std::string text = "NOP.\n";
    if (i + 1 < depth) text += "%INCLUDE 'F" + std::to_string(i + 1) + ".INC'.\n";
    run.fs->files["/work/F" + std::to_string(i) + ".INC"] = text;
  }
  return "%INCLUDE 'F0.INC'.\nNOP.\n";
}

// Distinct labels without statements: more than the table's 541 slots.
std::string manyLabels(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "L" + std::to_string(i) + ":\n";
  return text + "NOP.\n";
}

struct Case {
  const char *name;
  // Writes the files the case needs and returns the main source.
  std::function<std::string(MemoryRun &)> setUp;
  std::vector<std::string> options;
  int exitCode;
  std::function<void(const MemoryRun &)> check;
};

const std::vector<Case> &cases() {
  static const std::vector<Case> table = {
      // Each body calls the other: the 1,025th open expansion is refused as
      // exhausted memory, error 202 and the forced stop.
      {"mutual macro recursion",
       [](MemoryRun &) { return "%MACRO PING '@PONG'.\n%MACRO PONG '@PING'.\nNOP.\n@PING.\n"; },
       {},
       3,
       [](const MemoryRun &r) {
         EXPECT_TRUE(r.consoleHas("Can't allocate macro memory"));
         EXPECT_TRUE(r.consoleHas("Assembly stopped"));
         EXPECT_FALSE(r.has("PROG.S19"));
       }},
      // Read in line mode, each body closes before the call of its last name
      // is opened, so no more than one expansion is ever open; the budget of
      // expansions on one line ends the run all the same.
      {"macros calling each other in line mode",
       [](MemoryRun &) { return "%MACRO T1 '@T2'.\n%MACRO T2 '@T1'.\n%MACRO W ''@T2\nNOP.\n"; },
       {},
       3,
       [](const MemoryRun &r) {
         EXPECT_TRUE(r.consoleHas("Can't allocate macro memory"));
         EXPECT_FALSE(r.has("PROG.S19"));
       }},
      // The main file enters the registry only when it is included: read
      // twice (2 words), the third time refused with warning 501.
      {"main file includes itself",
       [](MemoryRun &) { return "NOP.\n%INCLUDE 'PROG.ASC'.\n"; },
       {},
       0,
       [](const MemoryRun &r) {
         EXPECT_TRUE(r.consoleHas("Duplicate Include File Found"));
         EXPECT_EQ(r.words(), 2u);
       }},
      {"include file includes itself",
       [](MemoryRun &r) {
         r.fs->files["/work/SELF.INC"] = "NOP.\n%INCLUDE 'SELF.INC'.\nNOP.\n";
         return "%INCLUDE 'SELF.INC'.\nNOP.\n";
       },
       {},
       0,
       [](const MemoryRun &r) {
         EXPECT_TRUE(r.consoleHas("Duplicate Include File Found"));
         EXPECT_EQ(r.words(), 3u); // SELF.INC once (2 words) and the main file's NOP
       }},
      {"cycle of two include files",
       [](MemoryRun &r) {
         r.fs->files["/work/A.INC"] = "NOP.\n%INCLUDE 'B.INC'.\n";
         r.fs->files["/work/B.INC"] = "NOP.\n%INCLUDE 'A.INC'.\n";
         return "%INCLUDE 'A.INC'.\n";
       },
       {},
       0,
       [](const MemoryRun &r) {
         EXPECT_TRUE(r.consoleHas("Duplicate Include File Found"));
         EXPECT_EQ(r.words(), 2u);
       }},
      // F0 includes F1 ... includes F199: a word from each and the main file's.
      {"200 nested include files",
       [](MemoryRun &r) { return nestedIncludes(r, 200); },
       {},
       0,
       [](const MemoryRun &r) { EXPECT_EQ(r.words(), 201u); }},
      // 120 characters are kept and 100 scanned: error 227, pass 1 only.
      {"1 MB line",
       [](MemoryRun &) { return "NOP.\nNOP. (*" + std::string(1 << 20, 'x') + "*)\nNOP.\n"; },
       {},
       5,
       [](const MemoryRun &r) {
         EXPECT_TRUE(r.consoleHas("ERROR in PROG.ASC, line 2, Line length exceeds 100 characters"));
       }},
      {"1 MB without a line end",
       [](MemoryRun &) { return "NOP.\n" + repeated("AU A := P + 1. ", 70000); },
       {},
       5,
       [](const MemoryRun &r) { EXPECT_TRUE(r.consoleHas("line 2, Line length exceeds")); }},
      // The NUL in column 1 is an illegal symbol; nothing of it ends the file.
      {"random bytes with NUL, 0x9C and 0xA0",
       [](MemoryRun &) { return randomBytes(200000); },
       {},
       5,
       [](const MemoryRun &r) {
         EXPECT_TRUE(r.consoleHas("ERROR in PROG.ASC, line 1,"));
         EXPECT_FALSE(r.has("PROG.S19"));
       }},
      // In a comment these bytes are text: two words, no error.
      {"NUL, 0xA0 and UTF-8 in a comment",
       [](MemoryRun &) {
         using namespace std::string_literals;
         return "(* \0 \xA0 \xC3\xA0 \xC2\xA0 \x9C *) NOP.\nNOP. (* \0 *)\n"s;
       },
       {},
       0,
       [](const MemoryRun &r) { EXPECT_EQ(r.words(), 2u); }},
      // Line counters go past 65,535 without wrapping: the statements after
      // line 65,536 are assembled and listed under their own numbers (70,000
      // empty lines and 3 words). The lines are empty and the second case
      // writes no listing, so that even a sanitizer build stays well inside
      // the time limit.
      {"70,000 lines",
       [](MemoryRun &) { return "NOP.\n" + std::string(70000, '\n') + "NOP.\nNOP.\n"; },
       {},
       0,
       [](const MemoryRun &r) {
         EXPECT_EQ(r.words(), 3u);
         // The last line is line 70,003; line 65,536 is listed, not dropped.
         const std::string &listing = r.fs->files.at("/work/PROG.LST");
         EXPECT_NE(listing.find(" 70003 NOP.\r\n"), std::string::npos);
         EXPECT_NE(listing.find(" 65536  \r\n"), std::string::npos);
       }},
      // A comment runs past line 65,536; the error is reported on line 70,003.
      {"70,000 lines, error after the wrap",
       [](MemoryRun &) { return "NOP.\n(* comment\n" + std::string(70000, '\n') + "*) X NOP.\n"; },
       {"/nolist"},
       5,
       [](const MemoryRun &r) { EXPECT_TRUE(r.consoleHas("line 70003, : expected")); }},
      // An error only pass 1 finds is shown once, on its own line, also past
      // line 65,536 (a 16-bit sequence would match line 6 as well).
      {"70,000 lines, pass-1 error after line 65,536",
       [](MemoryRun &) {
         return "L: NOP.\n" + std::string(4, '\n') + "NOP.\n" + std::string(65535, '\n') +
                "L: NOP.\n";
       },
       {"/nolist"},
       5,
       [](const MemoryRun &r) {
         EXPECT_TRUE(r.consoleHas("ERROR in PROG.ASC, line 65542, Duplicate label\n"));
         EXPECT_FALSE(r.consoleHas("line 6, "));
       }},
      // Some probe sequence meets 541 occupied slots before every label is in.
      {"symbol table full",
       [](MemoryRun &) { return manyLabels(700); },
       {},
       4,
       [](const MemoryRun &r) {
         EXPECT_TRUE(r.consoleHas("FATAL ERROR ("));
         EXPECT_TRUE(r.consoleHas("). Symbol table is full\nNOTIFY XRQ SUPPORT\n"));
         EXPECT_FALSE(r.has("PROG.S19"));
       }},
      {"comment opened and never closed",
       [](MemoryRun &) { return "NOP.\n(* open\nNOP.\n" + repeated("more text\n", 100); },
       {},
       5,
       [](const MemoryRun &r) { EXPECT_TRUE(r.consoleHas("Unexpected end of file")); }},
      {"comment opened in an include file and never closed",
       [](MemoryRun &r) {
         r.fs->files["/work/OPEN.INC"] = "NOP.\n(* open\n";
         return "%INCLUDE 'OPEN.INC'.\nNOP.\n";
       },
       {},
       5,
       [](const MemoryRun &r) { EXPECT_TRUE(r.consoleHas("Unexpected end of file")); }},
      // Banks 0 to 2 end with error 129 and go on in the next bank; address
      // 512 of bank 3 is past the last bank: error 97 and the forced stop.
      // The third error of the pass already filled the error table, so
      // neither 97 nor 225 is shown.
      {"3,000 statements past the end of a 2048-word ROM",
       [](MemoryRun &) { return "%TYPE XRQ2, 2048.\n" + repeated("NOP.\n", 2048 + 3000); },
       {},
       3,
       [](const MemoryRun &r) {
         EXPECT_TRUE(r.consoleHas("Micro Code exceeds bank boundary"));
         EXPECT_TRUE(r.consoleHas("Error/Warning table is full"));
         EXPECT_FALSE(r.has("PROG.S19"));
       }},
      // Past 256 words error 97 goes on; from address 512 banks 1 to 3 give
      // error 226 and bank 4 stops: 256 + 256 + 3 * 512 = 2048 words reach it.
      {"3,000 statements past the end of a 256-word ROM",
       [](MemoryRun &) { return "%TYPE XRQ1, 256.\n" + repeated("NOP.\n", 256 + 3000); },
       {},
       3,
       [](const MemoryRun &r) { EXPECT_FALSE(r.has("PROG.S19")); }},
      // Pass 1 counts words without a bound: its 16-bit location counter
      // passes 32,767 and wraps. Pass 2 stops at the end of the ROM as above.
      {"40,000 statements",
       [](MemoryRun &) { return repeated("NOP.\n", 40000) + "L: NOP.\nGOTO L.\n"; },
       {},
       3,
       [](const MemoryRun &r) { EXPECT_FALSE(r.has("PROG.S19")); }},
      {"one statement past the end with /stop",
       [](MemoryRun &) { return "%TYPE XRQ1, 256.\n" + repeated("NOP.\n", 257); },
       {"/stop"},
       3,
       [](const MemoryRun &r) { EXPECT_FALSE(r.has("PROG.S19")); }},
  };
  return table;
}

// Runs `work` on a thread of its own whose stack holds `bytes`, and waits
// for it.
void runOnStackOf(std::size_t bytes, const std::function<void()> &work) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
  pthread_t thread;
  auto *const arg = const_cast<std::function<void()> *>(&work);
  const auto start = [](void *w) -> void * {
    (*static_cast<std::function<void()> *>(w))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, start, arg), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// On a stack of 1 MiB, a sixth of the usual: the recursion of macros and
// include files, as deep as the run's limits let it go, must not grow the
// stack with each level (a build whose calls are not made into jumps would
// run out of it).
TEST(Pathological, EachEndsQuicklyWithItsExitCode) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.name);
    runOnStackOf(std::size_t{1} << 20, [&c] {
      MemoryRun run;
      run.fs->files["/work/PROG.ASC"] = c.setUp(run);
      std::vector<std::string> args{"PROG"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const auto start = std::chrono::steady_clock::now();
      const int code = run.assemble(args);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      EXPECT_LT(took.count(), 2.0);
      EXPECT_EQ(code, c.exitCode) << run.console.substr(0, 2000);
      if (c.check) c.check(run);
    });
  }
}

// %ORG with numbers, banks and address variables at and beyond their limits,
// in a four-bank XRQ2 ROM unless the case says otherwise. A directive that
// fails changes nothing; a statement outside the ROM is an error of
// placement.
struct OrgCase {
  const char *source;
  int exitCode;
};

// clang-format off
const OrgCase ORG_CASES[] = {
  {"%ORG 511. NOP.",                        0},  // last address of bank 0
  {"%ORG 512. NOP.",                        0},  // 512 = bank 1, address 0
  {"%ORG 2047. NOP.",                       0},  // bank 3, address 511
  {"%ORG 2048. NOP.",                       5},  // bank 4: error 134
  {"%ORG 32767. NOP.",                      5},  // bank 63
  {"%ORG 65535. NOP.",                      5},  // read as 65535: bank 127
  {"%ORG 3, 511. NOP.",                     0},
  {"%ORG 3, 512. NOP.",                     5},  // address of the long form: error 124
  {"%ORG 3, 65535. NOP.",                   5},
  {"%ORG 4, 0. NOP.",                       5},  // error 134
  {"%ORG 7, 0. NOP.",                       5},  // 7 is no bank one can name
  {"%ORG 65535, 65535. NOP.",               5},
  {"%ORG 3, *. NOP.",                       0},  // resume bank 3 (address 0)
  {"%ORG 4, *. NOP.",                       5},
  {"%ORG 511, *. NOP.",                     5},
  {"%ORG #, 511. NOP.",                     0},  // every bank at once
  {"%ORG #, 512. NOP.",                     5},  // error 131
  {"%ORG #, 65535. NOP.",                   5},
  {"%ORG #. NOP.",                          5},  // error 132
  {"%ORG #, *. NOP.",                       5},  // error 131
  {"%ORG * := 2047. NOP.",                  0},
  {"%ORG * := 4, 0. NOP.",                  5},
  {"%ORG * := 3, *. NOP.",                  5},  // "*" resumes only in the plain form
  {"%ORG X := 3, 511. %ORG 3, 0. %ORG X. NOP.", 0},
  // After ":=" a "#" starts an immediate number: "#," is a bad number.
  {"%ORG X := #, 100. %ORG #, 0. %ORG X. NOP.", 5},
  {"%ORG X := 65535. NOP.",                 5},
  {"L: NOP. %ORG L := 5. NOP.",             5},  // a label is no variable: error 112
  {"%ORG 511 + 1. NOP.",                    5},  // address 512 of bank 0: error 129
  {"%ORG 0 - 1. NOP.",                      5},  // error 114
  {"%ORG 1000 + 600. NOP.",                 5},  // term of 512 or more: error 125
  {"%ORG 10 + #, 3. NOP.",                  5},  // "#," read as a bad immediate number
  {"%ORG 10 + 1, 0. NOP.",                  5},  // a term names no bank: error 125
  {"%ORG 3, 511. NOP. NOP.",                3},  // the second word is past the ROM
  {"%ORG 3, 510. NOP. %ORG * := *. NOP. NOP.", 3},
};
// clang-format on

TEST(Pathological, OrgAtAndBeyondEveryLimit) {
  for (const OrgCase &c : ORG_CASES) {
    SCOPED_TRACE(c.source);
    MemoryRun run;
    run.fs->files["/work/PROG.ASC"] = std::string("%TYPE XRQ2, 2048.\n") + c.source + "\n";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run.assemble({"PROG"}), c.exitCode) << run.console;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took.count(), 2.0);
  }
}

TEST(Pathological, OrgSumsWrapAtSixteenBits) {
  // 64 terms of 511 sum to 32,704 + 100 = 32,804, past 32,767: the 16-bit
  // sum is negative, error 114, and nothing moves. The terms run over lines.
  MemoryRun run;
  run.fs->files["/work/PROG.ASC"] = "%ORG 100\n" + repeated("+ 511\n", 64) + ". NOP.\n";
  EXPECT_EQ(run.assemble({"PROG"}), 5);
  EXPECT_TRUE(run.consoleHas("Result less than 0")) << run.console;
}

TEST(Pathological, BanksBeyondAOneBankRom) {
  // In a one-bank XRQ2 ROM the banks 1 to 3 exist for %ORG but not for code:
  // error 226, and the assembly goes on.
  struct BankCase {
    const char *source;
    int exitCode;
  };
  const BankCase oneBank[] = {
      {"%ORG 1, 0. NOP.", 5},
      {"%ORG 3, 511. NOP.", 5},
      {"%ORG #, 0. NOP.", 0},        // every bank there is: bank 0 only
      {"%ORG 3, 511. NOP. NOP.", 3}, // address 512 of bank 3: bank 4 stops the run
  };
  for (const BankCase &c : oneBank) {
    SCOPED_TRACE(c.source);
    MemoryRun run;
    run.fs->files["/work/PROG.ASC"] = std::string("%TYPE XRQ2, 512.\n") + c.source + "\n";
    EXPECT_EQ(run.assemble({"PROG"}), c.exitCode) << run.console;
  }
}

} // namespace
} // namespace zelkor
