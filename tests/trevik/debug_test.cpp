// The failure path: the engine check, annotations, the log record, the
// engine's log hook and fatal handler, and the crash dump writer.
#include "trevik/debug.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <regex>
#include <sstream>

#include "tests/support/CheckDeath.h"
#include "tests/support/CrashLogs.h"
#include "tests/support/GameRunner.h"
#include "trevik/args.h"
#include "trevik/debug_911_on.h"
#include "trevik/os.h"

DECLARE_bool(report);

namespace {

using ::testing::KilledBySignal;

// An annotation that fails while the failure path prints it.
class FailingPrinter : public StackPrinter {
 public:
  void Print() const override { CHECK(0); }
};

TEST(FailureDeathTest, CheckLogsInOrderAndDiesBySigkill) {
  EXPECT_EXIT(
      {
        StackString outer("outer annotation");
        StackString inner("inner annotation");
        int handles = 7;
        CHECK(handles == 3, "%d", handles);
      },
      KilledBySignal(SIGKILL),
      "Error at tests/trevik/debug_test.cpp:[0-9]+ - handles == 3\n.*\\] 7\n"
      ".*Stack entry:\n.*  inner annotation\n.*Stack entry:\n.*  outer annotation\n"
      ".*End of stack\n.*Stacktracing \\(inlined\\)\n.*crash1\n");
}

TEST(FailureDeathTest, NoAnnotationsGiveOnlyEndOfStack) {
  EXPECT_EXIT(CHECK(1 + 1 == 3), KilledBySignal(SIGKILL),
              "- 1 \\+ 1 == 3\n\n[^\n]*\\] End of stack\n\n[^\n]*Stacktracing");
}

TEST(FailureDeathTest, AnnotationsDestroyedOutOfOrderStop) {
  EXPECT_CHECK_FAILURE(
      {
        StackString* first = new StackString("a");
        new StackString("b");
        delete first;
      },
      "dbgstack.back() == this");
}

// A death test's child set up as the engine is once its flags are read: it
// logs through the engine's hook (so its crash dump holds the log), knows
// its executable (the report names its size) and writes its dump into dir.
void RunLikeTheEngineWithDumpsIn(const std::string& dir) {
  setenv("TMPDIR", dir.c_str(), 1);
  FLAGS_report = true;
  int argc = 1;
  const char* args[] = {"debug_test", nullptr};
  const char** argv = args;
  set_exename(&argc, &argv);
  LogToFunction(log_to_debugstring, true);
}

// fail must take the whole failure path through the engine check whose
// condition is condition, reported in trevik/debug.cpp: the check line
// (right after the line before, when given), the end of the stack, the dump
// holding the check line, and death by SIGKILL.
void ExpectFailureWithDump(void (*fail)(), const char* before, const char* condition) {
  // Each child starts afresh, so that it can set up logging.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fixed name: a child started afresh must find the same directory.
  const std::string dir = std::string(getenv("TMPDIR")) + "/dumps_" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::create_directories(dir);
  const std::string check = "Error at trevik/debug\\.cpp:[0-9]+ - " + EscapeRegex(condition) + "\n";
  EXPECT_EXIT(
      {
        RunLikeTheEngineWithDumpsIn(dir);
        fail();
      },
      KilledBySignal(SIGKILL),
      (before ? "\\] " + EscapeRegex(before) + "\n+[^\n]*" : std::string()) + "\\] " + check +
          ".*End of stack\n.*Wrote debug dump to " + EscapeRegex(dir) + "/quorvex-.*crash1\n");
  std::vector<std::string> dumps = TakeDumpsIn(dir);
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(std::regex_search(dumps[0], std::regex(check))) << dumps[0];
  EXPECT_NE(dumps[0].find("] End of stack\n"), std::string::npos) << dumps[0];
}

// The failure path's own checks take the whole path like any engine check.
TEST(FailureDeathTest, RunningOutOfMemoryFailsTheCheckWithADump) {
  ExpectFailureWithDump(
      [] {
        install_memory_reserve();
        std::get_new_handler()();  // what a failed allocation calls
      },
      "Out of memory: an allocation failed", "not enough memory");
}

TEST(FailureDeathTest, AnnotationsOutOfOrderFailTheCheckWithADump) {
  ExpectFailureWithDump(
      [] {
        StackString* first = new StackString("a");
        new StackString("b");
        delete first;
      },
      nullptr, "dbgstack.back() == this");
}

TEST(FailureDeathTest, FailureInsideFailureHandlingEndsAbruptly) {
  EXPECT_EXIT(
      {
        FailingPrinter printer;
        CHECK(false);
      },
      KilledBySignal(SIGKILL),
      "Stack entry:\n.*Error at [^\n]* - 0\n.*Error in crash handling somewhere, terminating "
      "extremely abruptly\n.*crash1\n");
}

// An annotation that never finishes printing.
class HangingPrinter : public StackPrinter {
 public:
  void Print() const override {
    while (true) pause();
  }
};

TEST(FailureDeathTest, StuckFailureHandlingIsKilledByTheWatchdog) {
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);  // the watchdog writes to standard output
        setFailureWatchdog(1);
        HangingPrinter printer;
        CHECK(0);
      },
      KilledBySignal(SIGKILL),
      "Stack entry:\n.*Error in crash handling somewhere, terminating extremely abruptly\n");
}

TEST(FailureDeathTest, FatalErrorsTakeTheFailurePath) {
  EXPECT_EXIT(
      {
        SetFatalErrorHandler(fatal, false);
        FatalError("boom");
      },
      KilledBySignal(SIGKILL),
      "FATAL EXPLOSION OF FAILURE: boom\n.*Error at trevik/debug.cpp:[0-9]+ - 0\n.*End of "
      "stack\n.*crash1\n");
  EXPECT_EXIT(
      {
        SetFatalErrorHandler(fatal, false);
        ASSERT(2 < 1);
      },
      KilledBySignal(SIGKILL),
      "FATAL EXPLOSION OF FAILURE: Assertion failed on line #[0-9]+ of file "
      "[^\n]*debug_test.cpp:\n\n2 < 1\\..*- 0\n.*crash1\n");
}

TEST(FailureDeathTest, RawTraceCanBeDisabled) {
  EXPECT_EXIT(
      {
        disableStackTrace();
        CHECK(0);
      },
      KilledBySignal(SIGKILL), "End of stack\n\n[^\n]*\\] crash1\n");
}

TEST(LogRecordTest, HookEchoesToStdoutAndKeepsTheNewest10000Lines) {
  dbgrecord().clear();
  ::testing::internal::CaptureStdout();
  log_to_debugstring("with newline\n");
  log_to_debugstring("without");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "with newline\nwithout\n");
  ASSERT_EQ(dbgrecord().size(), 2u);
  EXPECT_EQ(dbgrecord()[1], "without");

  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 10005; ++i) log_to_debugstring("line " + std::to_string(i) + "\n");
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(dbgrecord().size(), 10000u);
  EXPECT_EQ(dbgrecord().front(), "line 5\n");
  EXPECT_EQ(dbgrecord().back(), "line 10004\n");
  dbgrecord().clear();
}

TEST(CrashDumpTest, WritesOneLinePerRecordEntryInAPrivateFile) {
  dbgrecord().clear();
  dbgrecord().push_back("abc\n\n");
  dbgrecord().push_back("");
  dbgrecord().push_back("last");
  std::string path = writeDebug();
  dbgrecord().clear();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.rfind(DumpPrefix(), 0), 0u);
  EXPECT_EQ(path.size(), DumpPrefix().size() + 6);
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "abc\n\nlast\n");
  unlink(path.c_str());
  std::string second = writeDebug();  // a fresh name every time
  EXPECT_NE(second, path);
  unlink(second.c_str());
}

}  // namespace
