// Output files that fail: one that cannot be created, a write that fails
// part-way as on a full disk, a close that fails. Every failure is reported
// on the console with the file's name, the run ends with a non-zero exit
// code, and no object file is left behind that could pass for a result.
#include "driver/context.h"
#include "platform/memory_files.h"
#include "support/memory_run.h"
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zelkor {
namespace {

// A whole run on an in-memory file system whose files can be made to fail.
struct MemoryRun : test::MemoryRun {
  std::size_t size(const std::string &name) const { return file(name).size(); }

  // An error line of the run ("ERROR in NAME, ...") or of the command line
  // ("Can't open file NAME").
  bool consoleHasErrorNaming(const std::string &name) const {
    for (const std::string &line : test::linesOf(console))
      if (!line.starts_with("WARNING") && line.find(name) != std::string::npos) return true;
    return false;
  }

  bool consoleClaimsSuccess() const {
    for (const std::string &line : test::linesOf(console))
      if (line == "NO ERRORS") return true;
    return false;
  }
};

// Labels and a macro for the symbol file, and enough statements in the four
// banks that the listing passes the output buffer (64 KiB) while pass 2 is
// still running.
std::string program() {
  std::string text = "%TYPE XRQ2, 2048.\n"
                     "%MACRO STEP 'AU A := P + 1'.\n"
                     "START: NOP.\n"
                     "LOOP: @STEP.\n"
                     "GOTO LOOP.\n";
  for (int bank = 0; bank < 4; ++bank) {
    text += "%ORG " + std::to_string(bank) + ", 10.\n";
    for (int i = 0; i < 500; ++i) text += "  AU A := P + 1; RAM P <- PRM3.\n";
  }
  return text;
}

const char *const OUTPUTS[] = {"PROG.S19", "PROG.LST", "PROG.TAB", "PROG.SYM"};

// The clean run every fault is measured against: all four files, exit code 0.
std::map<std::string, std::size_t> cleanSizes() {
  MemoryRun run;
  run.fs->files["/work/PROG.ASC"] = program();
  EXPECT_EQ(run.assemble({"PROG"}), 0) << run.console;
  std::map<std::string, std::size_t> sizes;
  for (const char *name : OUTPUTS) {
    EXPECT_TRUE(run.has(name)) << name;
    if (run.has(name)) sizes[name] = run.size(name);
  }
  // The listing must outgrow the output buffer for the full-disk case to
  // fail in the middle of the pass.
  EXPECT_GT(sizes["PROG.LST"], 65536u * 3 / 2);
  return sizes;
}

enum class Fault { CREATE, FULL, CLOSE };

struct Case {
  const char *file;
  Fault fault;
  int exitCode;
};

// A file that cannot be created at start-up refuses the command line (exit 1)
// for the listing and the object file; the two result files written at the
// end have their own errors, 211 and 208, and every later failure is an
// error of the run (exit 5).
// clang-format off
const Case CASES[] = {
  {"PROG.S19", Fault::CREATE, 1}, {"PROG.S19", Fault::FULL, 5}, {"PROG.S19", Fault::CLOSE, 5},
  {"PROG.LST", Fault::CREATE, 1}, {"PROG.LST", Fault::FULL, 5}, {"PROG.LST", Fault::CLOSE, 5},
  {"PROG.TAB", Fault::CREATE, 5}, {"PROG.TAB", Fault::FULL, 5}, {"PROG.TAB", Fault::CLOSE, 5},
  {"PROG.SYM", Fault::CREATE, 5}, {"PROG.SYM", Fault::FULL, 5}, {"PROG.SYM", Fault::CLOSE, 5},
};
// clang-format on

const char *faultName(Fault fault) {
  return fault == Fault::CREATE ? "create refused"
         : fault == Fault::FULL ? "disk full"
                                : "close fails";
}

TEST(FaultInjection, EveryOutputFileFailureIsReportedAndFailsTheRun) {
  const std::map<std::string, std::size_t> sizes = cleanSizes();
  for (const Case &c : CASES) {
    SCOPED_TRACE(std::string(c.file) + ": " + faultName(c.fault));
    MemoryRun run;
    run.fs->files["/work/PROG.ASC"] = program();
    const std::string path = std::string("/work/") + c.file;
    switch (c.fault) {
    case Fault::CREATE: run.fs->refuseCreate.insert(c.file); break;
    case Fault::FULL: run.fs->capacity[path] = sizes.at(c.file) / 2; break;
    case Fault::CLOSE: run.fs->failClose.insert(path); break;
    }
    EXPECT_EQ(run.assemble({"PROG"}), c.exitCode) << run.console;
    EXPECT_TRUE(run.consoleHasErrorNaming(c.file)) << run.console;
    EXPECT_FALSE(run.consoleClaimsSuccess()) << run.console;
    EXPECT_FALSE(run.has("PROG.S19"));
    // The results stand or fall together: no table or symbol file of a failed run.
    EXPECT_FALSE(run.has("PROG.TAB"));
    EXPECT_FALSE(run.has("PROG.SYM"));
  }
}

TEST(FaultInjection, FullDiskForEveryFileAtOnce) {
  MemoryRun run;
  run.fs->files["/work/PROG.ASC"] = program();
  for (const char *name : OUTPUTS) run.fs->capacity[std::string("/work/") + name] = 100;
  EXPECT_EQ(run.assemble({"PROG"}), 5);
  // The listing fills in pass 2 and the object file when it is finished; the
  // two result files are never written, since the run already failed.
  EXPECT_TRUE(run.consoleHasErrorNaming("PROG.LST")) << run.console;
  EXPECT_TRUE(run.consoleHasErrorNaming("PROG.S19")) << run.console;
  EXPECT_FALSE(run.consoleClaimsSuccess());
  EXPECT_FALSE(run.has("PROG.S19"));
  EXPECT_FALSE(run.has("PROG.TAB"));
  EXPECT_FALSE(run.has("PROG.SYM"));
}

TEST(FaultInjection, StaleResultThatCannotBeDeletedFailsTheRun) {
  // A table from an earlier run that stays would pass for this run's result.
  for (const char *stale : {"PROG.TAB", "PROG.SYM"}) {
    SCOPED_TRACE(stale);
    MemoryRun run;
    run.fs->files["/work/PROG.ASC"] = "NOP.\n";
    run.fs->files[std::string("/work/") + stale] = "old";
    run.fs->refuseRemove.insert(stale);
    EXPECT_EQ(run.assemble({"PROG"}), 5);
    EXPECT_TRUE(run.consoleHasErrorNaming(stale)) << run.console;
    EXPECT_FALSE(run.consoleClaimsSuccess());
    EXPECT_FALSE(run.has("PROG.S19"));
  }
}

TEST(FaultInjection, ObjectFileThatCannotBeDeletedIsEmptied) {
  // The listing fills, so the object file must go; when the directory keeps
  // it from being removed, what is left must not pass for a result.
  MemoryRun run;
  run.fs->files["/work/PROG.ASC"] = program();
  run.fs->capacity["/work/PROG.LST"] = 100;
  run.fs->refuseRemove.insert("PROG.S19");
  EXPECT_EQ(run.assemble({"PROG"}), 5);
  EXPECT_TRUE(run.consoleHasErrorNaming("PROG.LST")) << run.console;
  EXPECT_TRUE(run.consoleHasErrorNaming("PROG.S19")) << run.console;
  ASSERT_TRUE(run.has("PROG.S19"));
  EXPECT_TRUE(run.fs->files.at("/work/PROG.S19").empty());
}

TEST(FaultInjection, SymbolFileOfAnIncrementalRunStaysWhenTheObjectFileFails) {
  // The file an incremental run loads is its input, not a result: a failed
  // object file must not cost the user the symbol file.
  MemoryRun run;
  run.fs->files["/work/PROG.ASC"] = "L: NOP.\nGOTO L.\n";
  ASSERT_EQ(run.assemble({"PROG"}), 0) << run.console;
  const std::string symbols = run.fs->files.at("/work/PROG.SYM");
  run.fs->failClose.insert("/work/PROG.S19");
  EXPECT_EQ(run.assemble({"PROG", "/inc"}), 5) << run.console;
  EXPECT_TRUE(run.consoleHasErrorNaming("PROG.S19")) << run.console;
  EXPECT_FALSE(run.has("PROG.S19"));
  ASSERT_TRUE(run.has("PROG.SYM"));
  EXPECT_EQ(run.fs->files.at("/work/PROG.SYM"), symbols);
}

// Input files that fail. A read that fails part-way must not be taken for
// the end of the file: the run would succeed on half a program.

// The reads of the file opened as `path` deliver `first` bytes, then fail.
void failReadsAfter(FileHooks &hooks, const std::string &path, std::size_t first) {
  auto descriptor = std::make_shared<int>(-1);
  auto delivered = std::make_shared<std::size_t>(0);
  hooks.openRead = [open = hooks.openRead, descriptor, path](const std::string &p) {
    const int fd = open(p);
    if (p == path || p.ends_with("/" + path)) *descriptor = fd;
    return fd;
  };
  hooks.read = [read = hooks.read, descriptor, delivered, first](int fd, char *buffer,
                                                                 std::size_t size) -> long {
    if (fd != *descriptor) return read(fd, buffer, size);
    if (*delivered >= first) return READ_FAILED;
    const long got = read(fd, buffer, std::min(size, first - *delivered));
    if (got > 0) *delivered += static_cast<std::size_t>(got);
    return got;
  };
}

TEST(FaultInjection, ReadThatFailsPartWayFailsTheRun) {
  struct ReadCase {
    const char *file;
    const char *reported; // the console line of the failure
  };
  // "NOP.\n" is read, then every read fails, in both passes.
  const ReadCase readCases[] = {
      {"PROG.ASC", "ERROR in PROG.ASC, Can't open file\n"},
      {"SUB.INC", "ERROR in SUB.INC, Can't open file\n"},
  };
  for (const ReadCase &c : readCases) {
    SCOPED_TRACE(c.file);
    MemoryRun run;
    run.fs->files["/work/PROG.ASC"] = c.file == std::string("PROG.ASC")
                                          ? "NOP.\nL: NOP.\nGOTO L.\n"
                                          : "%INCLUDE 'SUB.INC'.\nNOP.\n";
    run.fs->files["/work/SUB.INC"] = "NOP.\nL: NOP.\nGOTO L.\n";
    run.configure = [&c](FileHooks &hooks) { failReadsAfter(hooks, c.file, 5); };
    EXPECT_EQ(run.assemble({"PROG"}), 5) << run.console;
    EXPECT_NE(run.console.find(c.reported), std::string::npos) << run.console;
    EXPECT_FALSE(run.consoleClaimsSuccess());
    EXPECT_FALSE(run.has("PROG.S19"));
  }
}

TEST(FaultInjection, SourceThatCannotBeReadAgainStopsTheRun) {
  // A pipe cannot be rewound for the second pass, which would then read
  // nothing and pass for a clean run of an empty program.
  MemoryRun run;
  run.fs->files["/work/PROG.ASC"] = "L: NOP.\nGOTO L.\n";
  run.configure = [](FileHooks &hooks) { hooks.rewind = [](int) { return false; }; };
  EXPECT_EQ(run.assemble({"PROG"}), 3);
  EXPECT_NE(run.console.find("ERROR in PROG.ASC, Can't open file\n"
                             "ERROR in PROG.ASC, Assembly stopped\n"),
            std::string::npos)
      << run.console;
  EXPECT_FALSE(run.has("PROG.S19"));
}

} // namespace
} // namespace zelkor
