// The test program's log lines kept in memory, for tests that check what
// was logged.
#ifndef TESTS_SUPPORT_LOGCAPTURE_H
#define TESTS_SUPPORT_LOGCAPTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every line logged since CaptureLog (or the last clear), oldest first.
std::vector<std::string>& Logged();

// Sends every later log line to Logged(), also echoed to standard error when
// echo_to_stderr. Must run before the program's first log line.
void CaptureLog(bool echo_to_stderr);

// A global test environment that calls CaptureLog when the run starts:
//   ::testing::AddGlobalTestEnvironment(new LogCaptureEnvironment(false));
class LogCaptureEnvironment : public ::testing::Environment {
 public:
  explicit LogCaptureEnvironment(bool echo_to_stderr) : echo_(echo_to_stderr) {}
  void SetUp() override { CaptureLog(echo_); }

 private:
  bool echo_;
};

#endif  // TESTS_SUPPORT_LOGCAPTURE_H
