// Whatever bytes a source, an include file or the command line holds, a run
// ends with diagnostics and an exit code: never a crash, a sanitizer report
// or an endless loop.
#include "platform/memory_files.h"
#include "support/memory_run.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>

namespace zelkor {
namespace {

const char *const WORDS[] = {
    "NOP",      "AU",        "A",          "SR",     "P",           "DIOB",     "ZERO",
    ":=",       ":=<<",      ":=>>",       ":=R>",   "+",           "-",        "!",
    "1",        "0",         "65535",      "32768",  "#5",          "#300",     "MAX",
    "RAM",      "<-",        "->",         "PRM3",   "BY_DIOB",     "#0",       "(3, 5)",
    "CHAN",     "PIN",       "PAC",        "TBS",    "HIGH",        "IN_M1_C1", "NEG_TDL",
    "NEG_MRL",  "NEG_LSL",   "WRITE_MER",  "CONFIG", "MATCH_EQUAL", "SET",      "CLEAR",
    "FLAG0",    "FLAG2",     "CIR",        "IF",     "C",           "=",        "TRUE",
    "THEN",     "GOTO",      "CALL",       "RETURN", "FLUSH",       "END",      "REPEAT",
    "READ_MER", "SHIFT",     "L:",         "L",      "M:",          "%ORG",     "%TYPE",
    "XRQ1",     "XRQ2",      "1024",       "2048",   "256",         "%ENTRY",   "START_ADDRESS",
    "FUNCTION", "COND",      "HSR1",       "HSR0",   "X",           "NAME",     "BANK",
    "%MACRO",   "MAC",       "'NOP'",      "'@MAC'", "@MAC",        "@NONE",    "%PAGE",
    "%INCLUDE", "'SUB.INC'", "'PROG.ASC'", "(*",     "*)",          ".",        ";",
    ",",        ":",         "#",          "*",      "$FFFF",       "%1010",    "'",
    "''",       "@",         "\n",         "\n",     "\r\n",        "\t",       "511",
    "512",      "#,",        "(",          ")",      "7,",          "ALL",      "\x1A",
};

std::string randomSource(std::mt19937 &rng) {
  std::uniform_int_distribution<int> length(0, 120);
  std::uniform_int_distribution<std::size_t> word(0, std::size(WORDS) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> pick(0, 19);
  std::string source;
  const int n = length(rng);
  for (int i = 0; i < n; ++i) {
    if (pick(rng) == 0) {
      source += static_cast<char>(byte(rng)); // any byte at all, NUL and 0xA0 included
    } else {
      source += WORDS[word(rng)];
      source += pick(rng) < 3 ? "" : " ";
    }
  }
  return source;
}

// Deletes, repeats or replaces a few bytes of a text.
std::string mutate(std::string text, std::mt19937 &rng) {
  std::uniform_int_distribution<int> count(1, 6);
  std::uniform_int_distribution<int> byte(0, 255);
  const int n = count(rng);
  for (int i = 0; i < n && !text.empty(); ++i) {
    std::uniform_int_distribution<std::size_t> at(0, text.size() - 1);
    const std::size_t p = at(rng);
    switch (byte(rng) % 4) {
    case 0: text.erase(p, 1); break;
    case 1: text.insert(p, text.substr(p, 1 + p % 7)); break;
    case 2: text[p] = static_cast<char>(byte(rng)); break;
    default: text.insert(p, 1, static_cast<char>(byte(rng))); break;
    }
  }
  return text;
}

const char *const SEED_PROGRAM = "%TYPE XRQ2, 1024.\n"
                                 "%MACRO MAC 'AU A := P + 1'.\n"
                                 "%INCLUDE 'SUB.INC'; FUNCTION = 3.\n"
                                 "START: AU A := P; RAM P <- PRM3.\n"
                                 "LOOP: IF C = TRUE THEN GOTO LOOP.\n"
                                 "  @MAC; END.\n"
                                 "%ORG 1, 0. CHAN SET FLAG1; GOTO START, FLUSH.\n"
                                 "%ORG #, 20. NOP.\n"
                                 "%ENTRY START_ADDRESS START; COND HSR1 = 1, HSR0 = 0.\n"
                                 "(* a comment *) CHAN PAC := HIGH, TBS := IN_M1_C1.\n";

int exitCodeOf(test::TestRun &run, const std::string &source, const std::string &sub,
               const std::vector<std::string> &options) {
  run.write("SUB.INC", sub);
  return run.assembleSource(source, options);
}

TEST(Robustness, RandomAndMutatedSourcesEndWithAnExitCode) {
  std::mt19937 rng(20261222);
  test::TestRun run;
  const std::vector<std::vector<std::string>> optionSets = {
      {}, {"/nolist"}, {"/debug"}, {"/stop"}, {"/srecwidth", "14", "/srectype", "3"}};
  for (int i = 0; i < 2500; ++i) {
    const bool fromSeed = i % 2 == 0;
    const std::string source = fromSeed ? mutate(SEED_PROGRAM, rng) : randomSource(rng);
    const std::string sub = i % 3 == 0 ? randomSource(rng) : std::string("NOP.\n");
    const auto &options = optionSets[static_cast<std::size_t>(i) % optionSets.size()];
    const int code = exitCodeOf(run, source, sub, options);
    ASSERT_GE(code, 0) << source;
    ASSERT_LE(code, 5) << source;
  }
}

TEST(Robustness, RandomCommandLinesEndWithAnExitCode) {
  std::mt19937 rng(7);
  const char *const pieces[] = {
      "prog",  "PROG.ASC", "/nolist",     "-nosrec",  "/srecwidth", "14",  "99",  "/srecbase",
      "$8000", "/",        "-",           ".",        "a:",         "x/y", "\\z", "%INCLUDE",
      "'q'",   "/inc",     "/debug/stop", "prog.lst", "",           "#",   "$",   "@"};
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> count(0, 6);
  test::TestRun run;
  run.write("PROG.ASC", "NOP.\n");
  for (int i = 0; i < 500; ++i) {
    std::vector<std::string> args;
    const int n = count(rng);
    for (int k = 0; k < n; ++k) args.emplace_back(pieces[piece(rng)]);
    const int code = run.assemble(args);
    ASSERT_GE(code, 0);
    ASSERT_LE(code, 5);
  }
}

// Random and mutated sources on a file system whose output files fail at
// random: refused, full after a random number of bytes, or failing at their
// close. Whatever fails, a run in which any write or close failed never ends
// with exit code 0, and a run that does not end with 0 leaves no object file.
TEST(Robustness, RandomSourcesOnAFailingDiskNeverPassForSuccess) {
  std::mt19937 rng(4711);
  const char *const outputs[] = {"/work/PROG.S19", "/work/PROG.LST", "/work/PROG.TAB",
                                 "/work/PROG.SYM"};
  std::uniform_int_distribution<std::size_t> output(0, std::size(outputs) - 1);
  std::uniform_int_distribution<int> fault(0, 2);
  std::uniform_int_distribution<std::size_t> capacity(0, 3000);
  for (int i = 0; i < 600; ++i) {
    test::MemoryRun run;
    const std::shared_ptr<MemoryFileSystem> &fs = run.fs;
    const std::string source = i % 2 == 0 ? mutate(SEED_PROGRAM, rng) : randomSource(rng);
    fs->files["/work/PROG.ASC"] = source;
    fs->files["/work/SUB.INC"] = "NOP.\n";
    const std::string victim = outputs[output(rng)];
    switch (fault(rng)) {
    case 0: fs->refuseCreate.insert(victim); break;
    case 1: fs->capacity[victim] = capacity(rng); break;
    default: fs->failClose.insert(victim); break;
    }
    // Every failure the file system hands back, whoever meets it.
    auto failures = std::make_shared<int>(0);
    run.configure = [failures](FileHooks &hooks) {
      hooks.create = [create = hooks.create, failures](const std::string &path) {
        const int fd = create(path);
        if (fd < 0) ++*failures;
        return fd;
      };
      hooks.write = [write = hooks.write, failures](int fd, const char *data, std::size_t size) {
        const bool ok = write(fd, data, size);
        if (!ok) ++*failures;
        return ok;
      };
      hooks.close = [close = hooks.close, failures](int fd) {
        const bool ok = close(fd);
        if (!ok) ++*failures;
        return ok;
      };
    };
    const int code = run.assemble({"PROG"});
    ASSERT_GE(code, 0) << source;
    ASSERT_LE(code, 5) << source;
    if (*failures > 0) {
      ASSERT_NE(code, 0) << victim << "\n" << source;
    }
    if (code != 0) {
      ASSERT_EQ(fs->files.count("/work/PROG.S19"), 0u) << code << "\n" << source;
    }
  }
}

// Inputs the fuzzers found, cut down to what shows each fault; every one
// once crashed or hung a run. Each must now end, quickly, with its exit code.
struct Finding {
  const char *what;
  std::string source;
  std::string include; // SUB.INC
  int exitCode;
};

const Finding FINDINGS[] = {
    // %INCLUDE where %MACRO reads its name in line mode: the include's option
    // parser skipped to a full stop that line mode never reached, since the
    // end of the line came back for ever.
    {"%INCLUDE with options as the name of a macro", "%MACRO %INCLUDE 'SUB.INC'; FUNCTION = = P\n",
     "NOP.\n", 5},
    {"%INCLUDE with options after %PAGE", "%PAGE %INCLUDE 'SUB.INC'; FUNCTION = = P\nNOP.\n",
     "NOP.\n", 5},
};

TEST(Robustness, FuzzFindingsEndWithTheirExitCode) {
  for (const Finding &f : FINDINGS) {
    SCOPED_TRACE(f.what);
    test::MemoryRun run;
    run.fs->files["/work/PROG.ASC"] = f.source;
    run.fs->files["/work/SUB.INC"] = f.include;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run.assemble({"PROG"}), f.exitCode);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took.count(), 2.0);
  }
}

} // namespace
} // namespace zelkor
