// Logger, Format and assertion failures.
#include "Orbo/Base.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/CheckDeath.h"

namespace {

// The hooks below are captureless lambdas, so they reach each test's local vector through this
// pointer, which is reset to nullptr before the vector goes out of scope.
std::vector<std::string>* gLines = nullptr;

TEST(FormatTest, LongMessagesAreNotTruncated) {
  std::string big(5000, 'x');
  EXPECT_EQ(Format("%s!", big.c_str()), big + "!");
  EXPECT_EQ(Format("%d-%s", 7, "a"), "7-a");
}

TEST(LogTest, DefaultFormatterUsesLastPathComponent) {
  EXPECT_EQ(DefaultLogFormatter("c.src", 7, "x"), "[c.src:7] x\n");
  std::vector<std::string> lines;
  gLines = &lines;
  LogToFunction([](const std::string& line) { gLines->push_back(line); }, false);
  // Both '/' and '\\' end a path component, so only "c.src" is kept.
  __Log("a/b\\c.src", 7, "x");
  // A trailing separator leaves an empty last component, giving "[:3]".
  __Log("a/b/", 3, "y");
  __Log("plain", 1, std::string(5000, 'z'));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[c.src:7] x\n");
  EXPECT_EQ(lines[1], "[:3] y\n");
  // The 5000-character message stays whole: 11 characters of frame plus 5000 = 5011.
  EXPECT_EQ(lines[2].size(), std::string("[plain:1] \n").size() + 5000);
  gLines = nullptr;
}

// Once a line has been logged, installing a function hook trips the assertion in Base.cpp and
// exits with 255.
TEST(LogDeathTest, LogToFunctionAfterFirstLineFails) {
  EXPECT_EXIT(
      {
        FatalToStderr();
        __Log("f", 1, "first");
        LogToFunction([](const std::string&) {}, false);
      },
      ::testing::ExitedWithCode(255), "Assertion failed on line #74 of file Orbo/Base.cpp:\n\ngLoggingStarted == false.");
}

TEST(LogDeathTest, AssertionFailureMessage) {
  EXPECT_EXIT((FatalToStderr(), __AssertionFailure("x.src", 12, "n > 0")), ::testing::ExitedWithCode(255),
              "Assertion failed on line #12 of file x.src:\n\nn > 0.");
}

TEST(LogDeathTest, StartHeaderGoesToStderrOnceAndNotToHook) {
  EXPECT_EXIT(
      {
        __Log("f.cpp", 1, "one");
        __Log("f.cpp", 2, "two");
        exit(0);
      },
      ::testing::ExitedWithCode(0), "^Program started at: [^\n]*\n\\[f.cpp:1\\] one\n\\[f.cpp:2\\] two\n$");
}

TEST(LogTest, OnlyIfDefaultKeepsInstalledHandler) {
  std::vector<std::string> lines;
  gLines = &lines;
  // The second call is ignored because a non-default formatter is already set; its lines reach the
  // vector through the LogToFunction hook installed by the earlier test.
  SetLogFormatter([](const char*, int, const std::string& m) { return "first:" + m; }, true);
  SetLogFormatter([](const char*, int, const std::string& m) { return "second:" + m; }, true);
  __Log("f", 1, "m");
  EXPECT_EQ(lines.back(), "first:m");
  SetLogFormatter(DefaultLogFormatter, false);
  gLines = nullptr;
}

}  // namespace
