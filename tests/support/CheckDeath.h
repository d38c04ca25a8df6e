// Death-test helpers: for the engine check (a failed check logs "Error at
// <file>:<line> - <condition>" and the process dies by SIGKILL) and for the
// library's fatal errors.
#ifndef TESTS_SUPPORT_CHECKDEATH_H
#define TESTS_SUPPORT_CHECKDEATH_H

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>

#include "Orbo/Base.h"

// For the library's death tests: the default fatal-error handler writes to
// standard output, and death tests read standard error; this one writes there.
inline void FatalToStderr() {
  SetFatalErrorHandler([](const std::string& m) { fprintf(stderr, "%s\n", m.c_str()); }, false);
}

// The text as a POSIX extended regular expression matching it literally.
inline std::string EscapeRegex(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// Matches the check line for condition, exactly, at a path relative to the
// source root.
inline std::string CheckFailureRegex(const std::string& condition) {
  return "Error at (Orbo|trevik|tests)/[^\n:]+\\.(cpp|h):[0-9]+ - " + EscapeRegex(condition) + "\n";
}

// statement must fail the engine check whose condition text is condition.
#define EXPECT_CHECK_FAILURE(statement, condition) \
  EXPECT_EXIT(statement, ::testing::KilledBySignal(SIGKILL), CheckFailureRegex(condition))

#endif  // TESTS_SUPPORT_CHECKDEATH_H
