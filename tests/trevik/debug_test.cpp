// The failure path: the engine check, annotations, the log record, the
// engine's log hook and fatal handler, and the crash dump writer.
#include "trevik/debug.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/CheckDeath.h"
#include "tests/support/GameRunner.h"
#include "trevik/debug_911_on.h"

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
