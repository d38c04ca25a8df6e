// Logging, assertions and fatal errors for the whole program.
//
// One logger: every call site passes its source file and line with a
// printf-style message. The finished line goes through a replaceable
// formatter to up to three sinks (a log file, standard error, one hook).
// Fatal errors go through a replaceable handler and then exit(-1).
#ifndef ORBO_BASE_H
#define ORBO_BASE_H

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>

typedef int64_t int64;

// printf-style formatting into a string; never truncates.
std::string Format(const char* format, va_list args);
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs one message: formatter, then the log file, stderr (when echoing) and
// the hook, in that order. The first line also writes the start header.
void __Log(const char* file, int line, const std::string& message);

// The record a logging call site builds.
struct __LogfObject {
  __LogfObject(const char* file, int line) : file_(file), line_(line) {}
  void __Logf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void __Logf() {}  // check macros without an extra message call this
  const char* file_;
  int line_;
};

#define LOG(...) __LogfObject(__FILE__, __LINE__).__Logf(__VA_ARGS__)

typedef std::function<void(const std::string&)> LogHook;
typedef std::function<std::string(const char* file, int line, const std::string& message)>
    LogFormatter;
typedef std::function<void(const std::string&)> FatalErrorHandler;

// Both must be called before the first line is logged; they share the echo flag.
void LogToFile(const std::string& file_name, bool echo_to_stderr);
void LogToFunction(const LogHook& hook, bool echo_to_stderr);

// With only_if_default set, nothing changes once a non-default one is installed.
void SetLogFormatter(const LogFormatter& formatter, bool only_if_default);
void SetFatalErrorHandler(const FatalErrorHandler& handler, bool only_if_default);

// The library's default formatter: "[%s:%d] %s\n".
std::string DefaultLogFormatter(const char* file, int line, const std::string& message);

// Calls the fatal-error handler, then exits with status -1.
[[noreturn]] void FatalError(const std::string& message);
[[noreturn]] void FatalErrorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "Assertion failed on line #%d of file %s:\n\n%s." through FatalError.
[[noreturn]] void __AssertionFailure(const char* file, int line, const char* condition);

// The library's one assertion: when cond is false, reports file, line and
// text through __AssertionFailure. ASSERT reports its own position and
// condition; pinned checks report a fixed site (Orbo/AssertSites.h). Paths
// are relative to the source root (the build maps __FILE__ so).
#define ASSERT_AT(cond, file, line, text)                 \
  do {                                                    \
    if (!(cond)) __AssertionFailure(file, line, text);    \
  } while (0)
#define ASSERT(cond) ASSERT_AT(cond, __FILE__, __LINE__, #cond)

#endif  // ORBO_BASE_H
