// The example programs: each one is assembled in a fresh directory and every
// file it writes is compared with the checked-in result under
// tests/data/examples, which was checked by hand against the language's rules
// (docs/examples-review.md). The object files are also read back with the
// srecord tools when they are installed.
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace zelkor {
namespace {

namespace fs = std::filesystem;

struct Example {
  std::string name;                  // the base name given on the command line
  std::vector<std::string> files;    // the source first, then its include files
  std::vector<std::string> warnings; // console lines between the banner and the verdict
};

// Names the example in the test's messages.
void PrintTo(const Example &example, std::ostream *out) { *out << example.name; }

const std::string UNDEFINED_ENTRIES = "Undefined entry points found";

const std::vector<Example> &examples() {
  static const std::vector<Example> list = {
      {"PWM", {"PWM.ASC"}, {}},
      // One function per bank with only the entry points it serves.
      {"BANKS",
       {"BANKS.ASC"},
       {"WARNING in BANKS.ASC, " + UNDEFINED_ENTRIES, "WARNING in BANKS.ASC, " + UNDEFINED_ENTRIES,
        "WARNING in BANKS.ASC, " + UNDEFINED_ENTRIES,
        "WARNING in BANKS.ASC, " + UNDEFINED_ENTRIES}},
      // DISCRETE.INC defines the host requests of function 1 only.
      {"CHANNELS",
       {"CHANNELS.ASC", "COMMON.INC", "DISCRETE.INC", "COUNTER.INC", "SQUARE.INC", "DELAY.INC"},
       {"WARNING in CHANNELS.ASC, " + UNDEFINED_ENTRIES}},
      {"SCALE", {"SCALE.ASC"}, {}},
      {"SELFTEST", {"SELFTEST.ASC"}, {}},
  };
  return list;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string expectedFile(const std::string &name) {
  return readFile(std::string(ZELKOR_TEST_DATA) + "/examples/" + name);
}

// Text files are compared line by line, so that a failure names the line.
void expectSameLines(const std::string &actual, const std::string &expected,
                     const std::string &file) {
  const std::vector<std::string> got = test::linesOf(actual);
  const std::vector<std::string> want = test::linesOf(expected);
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    if (got[i] != want[i]) {
      ADD_FAILURE() << file << " line " << i + 1 << "\n   got: " << got[i]
                    << "\n  want: " << want[i];
      return;
    }
  }
  EXPECT_EQ(got.size(), want.size()) << file << ": number of lines";
  EXPECT_EQ(actual, expected) << file << ": line ends or final bytes differ";
}

void expectSameBytes(const std::string &actual, const std::string &expected,
                     const std::string &file) {
  const std::size_t n = std::min(actual.size(), expected.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (actual[i] != expected[i]) {
      ADD_FAILURE() << file << ": first difference at byte " << i << " of " << expected.size();
      return;
    }
  }
  EXPECT_EQ(actual.size(), expected.size()) << file << ": length";
}

// The interface table names the directory a source file was read from. That
// is the run's temporary directory, so each directory field is checked
// against it and then blanked, as in the expected files.
std::string withBlankDirectories(std::string table, const std::string &directory) {
  constexpr std::size_t HEADER = 41, STATEMENT = 14, FILE_RECORD = 92, NAME = 12, DIRECTORY = 80;
  if (table.size() < HEADER) {
    ADD_FAILURE() << "interface table of " << table.size() << " bytes";
    return table;
  }
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(table[i]); };
  const std::size_t statements = byte(0) | (byte(1) << 8);
  const std::size_t files = byte(2) | (byte(3) << 8);
  std::string want = (directory + "/").substr(0, DIRECTORY);
  want.resize(DIRECTORY, ' ');
  for (std::size_t f = 0; f < files; ++f) {
    const std::size_t at = HEADER + STATEMENT * statements + FILE_RECORD * f + NAME;
    if (at + DIRECTORY > table.size()) {
      ADD_FAILURE() << "interface table cut short in file record " << f + 1;
      break;
    }
    EXPECT_EQ(table.substr(at, DIRECTORY), want) << "directory of file record " << f + 1;
    table.replace(at, DIRECTORY, std::string(DIRECTORY, ' '));
  }
  return table;
}

// The address ranges of the data, as srec_info prints them: "0000 - 004F".
std::vector<std::string> dataRanges(const std::map<std::uint32_t, std::uint32_t> &words) {
  std::vector<std::string> ranges;
  std::uint32_t first = 0, next = 0;
  bool open = false;
  const auto close = [&] {
    char text[32];
    std::snprintf(text, sizeof text, "%04X - %04X", first, next - 1);
    ranges.emplace_back(text);
  };
  for (const auto &[address, word] : words) {
    if (open && address == next) {
      next += 4;
      continue;
    }
    if (open) close();
    first = address;
    next = address + 4;
    open = true;
  }
  if (open) close();
  return ranges;
}

// Runs srec_info on the file; returns its exit status and the data ranges it
// reports (the lines after "Data:").
int srecInfo(const std::string &path, std::vector<std::string> &ranges) {
  const std::string command = "/usr/bin/srec_info '" + path + "' 2>/dev/null";
  FILE *pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = ::pclose(pipe);
  bool inData = false;
  for (std::string line : test::linesOf(output)) {
    if (line.rfind("Data:", 0) == 0) {
      inData = true;
      line = line.substr(5);
    }
    if (!inData) continue;
    const std::size_t start = line.find_first_not_of(" \t");
    if (start != std::string::npos) ranges.push_back(line.substr(start));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ExampleProgram : public testing::TestWithParam<Example> {};

TEST_P(ExampleProgram, AssemblesToTheReviewedFiles) {
  const Example &example = GetParam();
  test::TestRun run;
  for (const std::string &file : example.files)
    run.write(file, readFile(std::string(ZELKOR_EXAMPLES) + "/" + file));
  ASSERT_EQ(run.assemble({example.name}), 0) << run.console;

  std::string console = "ZELKOR Micro Assembler - Revision 3.33 (Beta)\n"
                        "                            NOT FOR PRODUCTION\n";
  for (const std::string &line : example.warnings) console += line + "\n";
  EXPECT_EQ(run.console, console + "NO ERRORS\n");

  const std::string base = example.name;
  expectSameLines(run.read(base + ".S19"), expectedFile(base + ".S19"), base + ".S19");
  expectSameLines(run.read(base + ".LST"), expectedFile(base + ".LST"), base + ".LST");
  expectSameBytes(withBlankDirectories(run.read(base + ".TAB"), run.directory),
                  expectedFile(base + ".TAB"), base + ".TAB");
  expectSameBytes(run.read(base + ".SYM"), expectedFile(base + ".SYM"), base + ".SYM");
}

TEST_P(ExampleProgram, ObjectFileReadsBackWithTheSrecordTools) {
  if (!fs::exists("/usr/bin/srec_info")) GTEST_SKIP() << "srec_info is not installed";
  // The reviewed object file, which the test above holds the run's to.
  const Example &example = GetParam();
  test::TestRun run;
  const std::string file = example.name + ".S19";
  run.write(file, expectedFile(file));
  // Every record's count and checksum, then the ranges another reader sees.
  const auto words = test::wordsOf(run.read(file));
  std::vector<std::string> ranges;
  EXPECT_EQ(srecInfo(run.path(file), ranges), 0);
  EXPECT_EQ(ranges, dataRanges(words));
}

std::string exampleName(const testing::TestParamInfo<Example> &example) {
  return example.param.name;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleProgram, testing::ValuesIn(examples()), exampleName);

// A program added to examples/ without a case here would go unchecked.
TEST(ExamplePrograms, EveryFileOfTheDirectoryIsChecked) {
  std::set<std::string> listed;
  for (const Example &example : examples())
    listed.insert(example.files.begin(), example.files.end());
  for (const auto &entry : fs::directory_iterator(ZELKOR_EXAMPLES)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(listed.count(name) == 1) << name << " is assembled by no example test";
  }
}

} // namespace
} // namespace zelkor
