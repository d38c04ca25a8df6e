// The captured log lines.
#include "tests/support/LogCapture.h"

#include "Orbo/Base.h"

std::vector<std::string>& Logged() {
  static std::vector<std::string>* lines = new std::vector<std::string>();  // kept for exit
  return *lines;
}

void CaptureLog(bool echo_to_stderr) {
  LogToFunction([](const std::string& line) { Logged().push_back(line); }, echo_to_stderr);
}
