// The break key at a real terminal: the built program runs in a tmux pane on
// a source that is a FIFO the test feeds slowly, so that the program waits
// inside a read when the user presses Ctrl-C. The read must return, and the
// run must end as a break ends it: error 229 and the forced stop on the
// console, exit code 3, the object file deleted.
#include "support/test_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char *TMUX = "/usr/bin/tmux";

// The output of a shell command.
std::string commandOutput(const std::string &command) {
  std::string out;
  if (FILE *pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

std::string fileText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Fields of /proc/<pid>/stat after the command name: state, parent, ...
std::vector<std::string> statFields(long pid) {
  const std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream rest(stat.substr(std::min(stat.size(), stat.rfind(')') + 1)));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// The process whose parent is `parent`, or 0.
long childOf(long parent) {
  for (const auto &entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::vector<std::string> fields = statFields(std::stol(name));
    if (fields.size() > 1 && std::stol(fields[1]) == parent) return std::stol(name);
  }
  return 0;
}

// A tmux server of the test's own (its socket in the test's directory) with
// one pane that runs the program under /bin/sh. Ctrl-C reaches the whole
// foreground process group, the shell too: the shell's trap keeps it alive
// until the program has ended, and it then writes the exit status to a file.
class TmuxPane {
public:
  explicit TmuxPane(const fs::path &directory) : directory_(directory) {
    socket_ = (directory / "tmux.sock").string();
    std::ofstream(directory / "tmux.conf") << "set -g default-shell /bin/sh\n";
  }
  ~TmuxPane() { tmux("kill-server 2>/dev/null"); }
  TmuxPane(const TmuxPane &) = delete;
  TmuxPane &operator=(const TmuxPane &) = delete;

  bool start(const std::string &arguments) {
    const std::string command = "trap : INT; " + std::string(ZELKOR_BINARY) + " " + arguments +
                                " >console.txt 2>&1; echo $? >status.txt";
    return tmux("-f " + (directory_ / "tmux.conf").string() +
                " new-session -d -s zelkor -x 100 -y 20 -c " + directory_.string() + " '" +
                command + "'") == 0;
  }

  void pressCtrlC() { tmux("send-keys -t zelkor C-c"); }

  // Waits until the program sleeps in a system call (the open or the read of
  // the FIFO), so that the break comes where the test means it to.
  bool waitUntilProgramWaits(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const long shell = std::atol(commandOutput(std::string(TMUX) + " -S " + socket_ +
                                               " display-message -p -t zelkor '#{pane_pid}'")
                                     .c_str());
    int sleeping = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      const long program = shell > 0 ? childOf(shell) : 0;
      const std::vector<std::string> fields =
          program > 0 ? statFields(program) : std::vector<std::string>{};
      sleeping = !fields.empty() && fields[0] == "S" ? sleeping + 1 : 0;
      if (sleeping == 3) return true; // asleep at three looks in a row
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // The program's exit status once it has ended, or -1 when it is still
  // running after the timeout.
  int waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const std::string status = fileText(directory_ / "status.txt");
      if (status.ends_with("\n")) return std::atoi(status.c_str());
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(20ms);
    }
  }

  std::string screen() {
    return commandOutput(std::string(TMUX) + " -S " + socket_ + " capture-pane -p -t zelkor");
  }

private:
  int tmux(const std::string &arguments) {
    return std::system((std::string(TMUX) + " -S " + socket_ + " " + arguments).c_str());
  }

  fs::path directory_;
  std::string socket_;
};

class BreakKey : public ::testing::Test {
protected:
  void SetUp() override {
    if (::access(TMUX, X_OK) != 0) GTEST_SKIP() << "tmux is not installed at " << TMUX;
    std::string pattern = (fs::temp_directory_path() / "zelkor-break-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    ASSERT_EQ(::mkfifo((directory_ / "PROG.ASC").c_str(), 0600), 0);
  }

  void TearDown() override {
    if (writer_ >= 0) ::close(writer_);
    std::error_code ignored;
    if (!directory_.empty()) fs::remove_all(directory_, ignored);
  }

  // Opens the FIFO for writing once the program has opened it for reading.
  bool connectWriter(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      writer_ = ::open((directory_ / "PROG.ASC").c_str(), O_WRONLY | O_NONBLOCK);
      if (writer_ >= 0) return true;
      if (errno != ENXIO) return false; // ENXIO: no reader yet
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  void feed(const std::string &text) {
    ASSERT_EQ(::write(writer_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // True once the program has taken every byte fed so far out of the FIFO.
  bool drained(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int unread = -1;
      if (::ioctl(writer_, FIONREAD, &unread) == 0 && unread == 0) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
  }

  std::vector<std::string> consoleLines() const {
    return test::linesOf(fileText(directory_ / "console.txt"));
  }

  bool exists(const char *name) const { return fs::exists(directory_ / name); }

  fs::path directory_;
  int writer_ = -1;
};

TEST_F(BreakKey, CtrlCWhileTheSourceStallsStopsTheRun) {
  TmuxPane pane(directory_);
  ASSERT_TRUE(pane.start("PROG"));
  ASSERT_TRUE(connectWriter(10s)) << pane.screen();
  // Two lines, slowly; then the source stalls with the FIFO still open, and
  // the program waits in its read for line 3.
  feed("NOP.\n");
  std::this_thread::sleep_for(100ms);
  feed("NOP.\n");
  ASSERT_TRUE(drained(10s));
  ASSERT_TRUE(pane.waitUntilProgramWaits(10s)); // in the read of line 3
  ASSERT_EQ(pane.waitForExit(0ms), -1) << "the program ended before the break";
  EXPECT_TRUE(exists("PROG.S19")); // created at start-up
  pane.pressCtrlC();
  ASSERT_EQ(pane.waitForExit(10s), 3) << pane.screen();
  // The break comes while line 2 is the current line: its diagnostics are
  // error 229 and, from the forced stop, error 225.
  const std::vector<std::string> expected = {
      "ZELKOR Micro Assembler - Revision 3.33 (Beta)",
      "                            NOT FOR PRODUCTION",
      "ERROR in PROG.ASC, line 2, Assembly terminated by user",
      "ERROR in PROG.ASC, line 2, Assembly stopped",
  };
  EXPECT_EQ(consoleLines(), expected);
  EXPECT_FALSE(exists("PROG.S19"));
  EXPECT_TRUE(exists("PROG.LST")); // kept as far as it was written
}

TEST_F(BreakKey, CtrlCWhileTheSourceIsBeingOpened) {
  // Nobody has opened the FIFO for writing yet, so opening the source waits.
  // The break is the user's, not a file that cannot be opened.
  TmuxPane pane(directory_);
  ASSERT_TRUE(pane.start("PROG"));
  ASSERT_TRUE(pane.waitUntilProgramWaits(10s)); // in the open of the FIFO
  ASSERT_EQ(pane.waitForExit(0ms), -1) << "the program ended before the break";
  pane.pressCtrlC();
  ASSERT_EQ(pane.waitForExit(10s), 3) << pane.screen();
  const std::vector<std::string> expected = {
      "ZELKOR Micro Assembler - Revision 3.33 (Beta)",
      "                            NOT FOR PRODUCTION",
      "ERROR in PROG.ASC, Assembly terminated by user",
      "ERROR in PROG.ASC, Assembly stopped",
  };
  EXPECT_EQ(consoleLines(), expected);
  EXPECT_FALSE(exists("PROG.S19"));
}

// The other signal a console can bring: a console that is a pipe whose
// reader has gone (zelkor PROG | head -1). Writing to it must not kill the run
// (by SIGPIPE) after or, with more output, in the middle of writing the files.
TEST(ConsoleSignals, ClosedConsolePipeDoesNotEndTheRun) {
  test::TestRun files;
  files.write("PROG.ASC", "L: NOP.\nGOTO L.\nX Y.\n");
  int console[2];
  ASSERT_EQ(::pipe(console), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(console[1], STDOUT_FILENO);
    ::close(console[0]);
    ::close(console[1]);
    if (::chdir(files.directory.c_str()) == 0)
      ::execl(ZELKOR_BINARY, "zelkor", "PROG", "/debug", static_cast<char *>(nullptr));
    ::_exit(127);
  }
  ::close(console[0]); // nobody reads the console
  ::close(console[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  // The error of line 3 (": expected") fails the run as usual.
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_FALSE(files.exists("PROG.S19"));
  EXPECT_TRUE(files.exists("PROG.LST"));
}

} // namespace
} // namespace zelkor
