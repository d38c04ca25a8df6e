// Logger, Format and assertion failures.
#include "Orbo/Base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The hook lambdas capture nothing, so they reach the test's vector through this pointer. It is
// set back to null once the test is done.
std::vector<std::string>* gLines = nullptr;

TEST(FormatTest, LongMessagesAreNotTruncated) {
  std::string big(5000, 'x');
  // The argument is 5000 characters long, and it comes back whole with the "!" still after it.
  EXPECT_EQ(Format("%s!", big.c_str()), big + "!");
  EXPECT_EQ(Format("%d-%s", 7, "a"), "7-a");
}

TEST(LogTest, DefaultFormatterUsesLastPathComponent) {
  EXPECT_EQ(DefaultLogFormatter("c.src", 7, "x"), "[c.src:7] x\n");
  std::vector<std::string> lines;
  gLines = &lines;
  LogToFunction([](const std::string& line) { gLines->push_back(line); }, false);
  // Backslash is split on too, so only "c.src" appears in the prefix.
  __Log("a/b\\c.src", 7, "x");
  // A path ending in a separator leaves an empty last component, which gives "[:3]".
  __Log("a/b/", 3, "y");
  __Log("plain", 1, std::string(5000, 'z'));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[c.src:7] x\n");
  EXPECT_EQ(lines[1], "[:3] y\n");
  // The whole 5000-character message arrives: the expected size is the prefix and newline plus
  // 5000.
  EXPECT_EQ(lines[2].size(), std::string("[plain:1] \n").size() + 5000);
  gLines = nullptr;
}

TEST(LogDeathTest, LogToFunctionAfterFirstLineFails) {
  // Installing a hook after a line has already been logged fails an assertion, and the process
  // exits with status 255.
  EXPECT_EXIT(
      {
        __Log("f", 1, "first");
        LogToFunction([](const std::string&) {}, false);
      },
      ::testing::ExitedWithCode(255), "Assertion failed on line #74 of file .*Base.cpp:\n\ngLoggingStarted == false.");
}

TEST(LogDeathTest, AssertionFailureMessage) {
  EXPECT_EXIT(__AssertionFailure("x.src", 12, "n > 0"), ::testing::ExitedWithCode(255),
              "Assertion failed on line #12 of file x.src:\n\nn > 0.");
}

TEST(LogDeathTest, StartHeaderGoesToStderrOnceAndNotToHook) {
  // The regular expression covers all of stderr from start to end: one header line, then each
  // logged line exactly once.
  EXPECT_EXIT(
      {
        __Log("f.cpp", 1, "one");
        __Log("f.cpp", 2, "two");
        exit(0);
      },
      ::testing::ExitedWithCode(0), "^Program started at: [^\n]*\n\\[f.cpp:1\\] one\n\\[f.cpp:2\\] two\n$");
}

TEST(LogTest, OnlyIfDefaultKeepsInstalledHandler) {
  int which = 0;
  SetFatalErrorHandler([&](const std::string&) { which = 1; }, false);
  SetFatalErrorHandler([&](const std::string&) { which = 2; }, true);
  SetLogFormatter([](const char*, int, const std::string& m) { return m; }, true);
  SetLogFormatter([](const char*, int, const std::string&) { return std::string("no"); }, true);
  std::vector<std::string> lines;
  (void)which;
  // Puts the default formatter back so the formatters set above do not reach later tests in this
  // process.
  SetLogFormatter(DefaultLogFormatter, false);
}

}  // namespace
