// The one logger, the fatal-error path and assertion failures.
//
// State is plain process globals: everything runs on the main thread, so
// nothing is locked. The assertions of LogToFile, LogToFunction and the log
// file open report fixed line numbers (68, 74, 83) so that crash reports
// name the same place whatever edits happen around them.
#include "Orbo/Base.h"

#include "Orbo/AssertSites.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

std::string gLogFileName;
FILE* gLogFile = nullptr;
bool gLoggingStarted = false;
bool gEchoToStderr = true;
LogHook gLogHook;
bool gFormatterIsDefault = true;
LogFormatter gLogFormatter = DefaultLogFormatter;

void DefaultFatalErrorHandler(const std::string& message) {
  fprintf(stdout, "%s\n", message.c_str());
  fflush(stdout);
}
bool gHandlerIsDefault = true;
FatalErrorHandler gFatalErrorHandler = DefaultFatalErrorHandler;

// Taken during static initialisation, before main runs.
const time_t gProgramStartTime = time(nullptr);

// Text after the last '/' or '\\'; empty when the path ends with one.
const char* LastPathComponent(const char* path) {
  const char* result = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') result = p + 1;
  }
  return result;
}

}  // namespace

std::string Format(const char* format, va_list args) {
  char buffer[1024];
  va_list copy;
  va_copy(copy, args);
  int length = vsnprintf(buffer, sizeof(buffer), format, args);
  if (length < 0) {
    va_end(copy);
    return std::string();
  }
  if (length < (int)sizeof(buffer)) {
    va_end(copy);
    return std::string(buffer, length);
  }
  std::vector<char> big(length + 1);
  vsnprintf(big.data(), big.size(), format, copy);
  va_end(copy);
  return std::string(big.data(), length);
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string result = Format(format, args);
  va_end(args);
  return result;
}

// Never change: the log line format (tools and tests read it).
std::string DefaultLogFormatter(const char* file, int line, const std::string& message) {
  return Format("[%s:%d] %s\n", file, line, message.c_str());
}

void LogToFile(const std::string& file_name, bool echo_to_stderr) {
  ASSERT_SITE(!gLoggingStarted, assert_site::kLogToFile, "gLoggingStarted == false");
  gLogFileName = file_name;
  gEchoToStderr = echo_to_stderr;
}

void LogToFunction(const LogHook& hook, bool echo_to_stderr) {
  ASSERT_SITE(!gLoggingStarted, assert_site::kLogToFunction, "gLoggingStarted == false");
  gLogHook = hook;
  gEchoToStderr = echo_to_stderr;
}

void SetLogFormatter(const LogFormatter& formatter, bool only_if_default) {
  if (only_if_default && !gFormatterIsDefault) return;
  gLogFormatter = formatter;
  gFormatterIsDefault = false;
}

void SetFatalErrorHandler(const FatalErrorHandler& handler, bool only_if_default) {
  if (only_if_default && !gHandlerIsDefault) return;
  gFatalErrorHandler = handler;
  gHandlerIsDefault = false;
}

void __Log(const char* file, int line, const std::string& message) {
  if (!gLoggingStarted) {
    if (!gLogFileName.empty()) {
      gLogFile = fopen(gLogFileName.c_str(), "w");
      if (gLogFile == nullptr) {
        gLoggingStarted = true;  // the assertion's own log line must not retry the open
        ASSERT_SITE(false, assert_site::kLogFileOpen, "gLogFile != 0");
      }
    }
    std::string header = Format("Program started at: %s", ctime(&gProgramStartTime));
    if (gLogFile) fputs(header.c_str(), gLogFile);
    if (gEchoToStderr) fputs(header.c_str(), stderr);
  }
  gLoggingStarted = true;

  std::string finished = gLogFormatter(LastPathComponent(file), line, message);
  if (gLogFile) fwrite(finished.data(), 1, finished.size(), gLogFile);
  if (gEchoToStderr) fwrite(finished.data(), 1, finished.size(), stderr);
  if (gLogHook) gLogHook(finished);

  if (gLogFile) {
    fflush(gLogFile);
  } else {
    fflush(nullptr);
  }
}

// One runaway message (a game printing a 300 MB string) must not need
// several copies of itself on its way to the log: longer messages are cut,
// with a marker, while they are formatted.
const size_t kMaxLogMessageBytes = 16 << 20;

void __LogfObject::__Logf(const char* format, ...) {
  char buffer[1024];
  va_list args, copy;
  va_start(args, format);
  va_copy(copy, args);
  int length = vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  std::string message;
  if (length >= 0 && length < static_cast<int>(sizeof(buffer))) {
    message.assign(buffer, length);
  } else if (length >= 0) {
    size_t kept = std::min(static_cast<size_t>(length), kMaxLogMessageBytes);
    std::vector<char> big(kept + 1);
    vsnprintf(big.data(), big.size(), format, copy);
    message.assign(big.data(), kept);
    if (kept < static_cast<size_t>(length))
      message += Format(" [... message cut here: %zu of its %d bytes logged]\n", kept, length);
  } else {
    message = "[a message too long to format]\n";
  }
  va_end(copy);
  __Log(file_, line_, message);
}

void FatalError(const std::string& message) {
  gFatalErrorHandler(message);
  exit(-1);
}

void FatalErrorf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = Format(format, args);
  va_end(args);
  FatalError(message);
}

// Never change: the assertion text (crash reports and tests match it).
void __AssertionFailure(const char* file, int line, const char* condition) {
  FatalError(Format("Assertion failed on line #%d of file %s:\n\n%s.", line, file, condition));
}
