// The engine's failure path: the engine check, HandleFailure, the annotation
// stack and the in-memory record of recent log lines for the crash dump.
//
// Every unrecoverable failure (a failed engine check, a fatal error from the
// library, an unrecoverable script error, a segmentation fault) ends in
// HandleFailure, which logs what it knows, writes the crash dump, starts the
// reporter and kills the process.
#ifndef TREVIK_DEBUG_H
#define TREVIK_DEBUG_H

#include <deque>
#include <exception>
#include <string>

#include "Orbo/Base.h"

// Logs the annotation stack, the raw stack trace, writes the crash dump,
// starts the reporter and kills the process. Never returns. A second call
// (a failure while handling a failure) logs one line and kills at once.
[[noreturn]] void HandleFailure(const char* file, int line);

// The engine check: CHECK(cond) or CHECK(cond, "format", args...). When cond
// is false it logs the running script's position (logScriptContext), then
// "Error at %s:%d - %s\n", then the optional extra message, and enters
// HandleFailure.
#define CHECK(cond, ...)                           \
  do {                                             \
    if (!(cond)) CHECK_FAILED(#cond, __VA_ARGS__); \
  } while (0)

// Never change: the "Error at" line (crash reports and tests match it).
// The failing half of every engine check, reporting the given file, line
// and text (file relative to the source root: the build maps __FILE__ so).
#define CHECK_FAILED_AT(file, line, text, ...)                                  \
  do {                                                                          \
    logScriptContext(file, line, text);                                         \
    __LogfObject(file, line).__Logf("Error at %s:%d - %s\n", file, line, text); \
    __LogfObject(file, line).__Logf(__VA_ARGS__);                               \
    HandleFailure(file, line);                                                  \
  } while (0)

// The failing half of CHECK, at its own position, with the condition as text.
#define CHECK_FAILED(text, ...) CHECK_FAILED_AT(__FILE__, __LINE__, text, __VA_ARGS__)

// The check of a script's argument (a destroyed b2 handle, a missing sound,
// a texture or text-frame misuse): SCRIPT_CHECK(cond) or SCRIPT_CHECK(cond,
// "format", args...). Normally it is the engine check above. In development
// mode (scriptChecksRaise) it throws ScriptCheckFailure instead, whose text
// is the same "Error at <file>:<line> - <cond>" line; the binding layer
// turns it into a Lua error in the calling script, so pcall catches it and
// the program goes on. Use it only inside functions registered through
// trevik/bind.h (which catch exceptions) and before calling into a library
// that must not be unwound (Box2D); a raw lua_CFunction uses
// SCRIPT_CHECK_L, which raises the Lua error itself.
#define SCRIPT_CHECK(cond, ...)                                                     \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      if (scriptChecksRaise()) throw ScriptCheckFailure(__FILE__, __LINE__, #cond); \
      CHECK_FAILED(#cond, __VA_ARGS__);                                             \
    }                                                                               \
  } while (0)

// SCRIPT_CHECK for a raw lua_CFunction on state Ls: in development mode it
// raises the Lua error (a longjmp) at once, so no object with a destructor
// may be alive in the function at that point.
#define SCRIPT_CHECK_L(Ls, cond, ...)                                           \
  do {                                                                          \
    if (!(cond)) {                                                              \
      if (scriptChecksRaise()) raiseScriptCheck(Ls, __FILE__, __LINE__, #cond); \
      CHECK_FAILED(#cond, __VA_ARGS__);                                         \
    }                                                                           \
  } while (0)

struct lua_State;

// Whether SCRIPT_CHECK raises Lua errors (development mode) instead of
// ending the program.
bool scriptChecksRaise();
void setScriptChecksRaise(bool raise);

// What SCRIPT_CHECK throws in development mode. what() is "Error at
// <file>:<line> - <cond>".
class ScriptCheckFailure : public std::exception {
 public:
  ScriptCheckFailure(const char* file, int line, const char* condition);
  const char* what() const noexcept override { return text_; }

 private:
  char text_[512];
};

// Raises the Lua error "Error at <file>:<line> - <cond>" with the script's
// position in front. Never returns.
[[noreturn]] void raiseScriptCheck(lua_State* L, const char* file, int line, const char* condition);

// Called by the failure path before its "Error at" line: when a script call
// is running (an engine function, method or gl/b2 member called from Lua),
// logs "Script error: <file>:<line>" with the Lua traceback and points the
// crash report at that script line. Logs at most once per run; does nothing
// until the script host installs its hook.
void logScriptContext(const char* file, int line, const char* condition);
void setScriptContextHook(void (*hook)(const char* file, int line, const char* condition));

// An annotation that the failure path prints. The constructor pushes it on
// the process-wide annotation stack, the destructor pops it; annotations
// must die in reverse order of construction (scope objects do), otherwise
// the check "dbgstack.back() == this" fails.
class StackPrinter {
 public:
  StackPrinter();
  StackPrinter(const StackPrinter&) = delete;
  StackPrinter& operator=(const StackPrinter&) = delete;
  // Logs this annotation (called by PrintDebugStack).
  virtual void Print() const = 0;
  virtual ~StackPrinter();
};

// An annotation holding a text; prints it as "  %s".
class StackString : public StackPrinter {
 public:
  explicit StackString(const std::string& text) : text_(text) {}
  void Print() const override;

 private:
  std::string text_;
};

// Logs each annotation, most recent first ("Stack entry:\n" then its Print),
// then "End of stack\n", then the raw stack trace unless it was disabled.
void PrintDebugStack();

// Collects at most 19 return addresses of the callers, nearest first, and
// logs them; with the flag addr2line they are resolved to function names and
// source positions by the addr2line and c++filt tools.
void dumpStackTrace();

// Turns the raw stack trace off for the rest of the run (the signal handler
// does this: no outside tools run from a signal handler).
void disableStackTrace();

// The failure path kills the process with SIGKILL after this many seconds
// (default 30) even if it is stuck, logging the abrupt-termination line.
void setFailureWatchdog(int seconds);

// Logs "crash1\n" and kills the process with SIGKILL. The end of the failure
// path; kept callable on its own as part of this interface (tests call it).
[[noreturn]] void seriouslyCrash();

// The newest 10,000 log lines, oldest first, for the crash dump. Created on
// first use and never destroyed, so logging stays safe during exit.
std::deque<std::string>& dbgrecord();

// The most bytes of one line that dbgrecord keeps, so 10,000 lines stay
// within tens of megabytes however long a game's lines are.
const size_t kMaxRecordedLineBytes = 4096;

// The engine's log hook: writes the line to standard output (adding a newline
// when it has none) and appends it to dbgrecord, keeping the newest 10,000.
// A line longer than kMaxRecordedLineBytes is kept cut, with a marker saying
// so (standard output still gets all of it).
void log_to_debugstring(const std::string& line);

// Sets aside a block of memory and makes every failed C++ allocation end in
// the failure path: the block is given back first, so the failure path has
// room for its log lines, the dump and the reporter. HandleFailure gives the
// block back too (a script that ran out of memory ends there). Start-up
// calls it once.
void install_memory_reserve();

// The engine's fatal-error handler: logs "FATAL EXPLOSION OF FAILURE: %s",
// flushes standard output and fails the engine check "0".
[[noreturn]] void fatal(const std::string& message);

#endif  // TREVIK_DEBUG_H
