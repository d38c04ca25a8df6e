// The failure path: HandleFailure, the annotation stack, the log record kept
// for the crash dump, and the engine's log hook and fatal-error handler.
//
// Everything here may run while the process is already broken (from a
// signal handler, or from inside another failure), so each step is short and
// a second entry into HandleFailure skips straight to the kill.
#include "trevik/debug.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "trevik/debug_911_on.h"

namespace {

const size_t kMaxRecordedLines = 10000;

bool gStackTraceEnabled = true;
bool gInFailure = false;
int gWatchdogSeconds = 30;

const char kAbruptLine[] = "Error in crash handling somewhere, terminating extremely abruptly";

// Room for the failure path once memory has run out; 8 MB is far more than
// it needs (its log lines, the dump's names, the reporter's arguments).
const size_t kReserveBytes = 8 << 20;
void* gReserve = nullptr;

void ReleaseReserve() {
  free(gReserve);
  gReserve = nullptr;
}

// Without the reserve nothing is left to try: ends the process with only
// calls that need no memory.
[[noreturn]] void DieWithoutMemory() {
  const char line[] = "Out of memory in the failure path, terminating extremely abruptly\n";
  ssize_t ignored = write(STDOUT_FILENO, line, sizeof(line) - 1);
  (void)ignored;
  kill(getpid(), SIGKILL);
  _exit(-1);
}

// The new-handler: a C++ allocation failed.
void OutOfMemory() {
  if (gReserve == nullptr || gInFailure) DieWithoutMemory();
  ReleaseReserve();
  LOG("Out of memory: an allocation failed\n");
  CHECK_FAILED("not enough memory");
}

// The failure path may run where nothing is safe (a signal handler that
// interrupted malloc, say) and could block on a lock forever. The watchdog
// ends the process with only async-signal-safe calls.
void WatchdogExpired(int) {
  ssize_t ignored = write(STDOUT_FILENO, kAbruptLine, sizeof(kAbruptLine) - 1);
  ignored = write(STDOUT_FILENO, "\n", 1);
  (void)ignored;
  kill(getpid(), SIGKILL);
}

void StartWatchdog() {
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = &WatchdogExpired;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  alarm(gWatchdogSeconds);
}

// Leaked on purpose: annotations and log lines may appear during exit, after
// ordinary statics are gone.
std::vector<const StackPrinter*>& AnnotationStack() {
  static std::vector<const StackPrinter*>* stack = new std::vector<const StackPrinter*>();
  return *stack;
}

}  // namespace

StackPrinter::StackPrinter() { AnnotationStack().push_back(this); }

StackPrinter::~StackPrinter() {
  std::vector<const StackPrinter*>& dbgstack = AnnotationStack();
  if (!dbgstack.empty() && dbgstack.back() == this) {
    dbgstack.pop_back();
    return;
  }
  // Out of order. This object is already half destroyed and cannot print
  // itself, so it leaves the stack before the failure path prints it.
  for (size_t i = dbgstack.size(); i-- > 0;) {
    if (dbgstack[i] == this) {
      dbgstack.erase(dbgstack.begin() + i);
      break;
    }
  }
  CHECK_FAILED("dbgstack.back() == this");
}

void StackString::Print() const { LOG("  %s", text_.c_str()); }

void PrintDebugStack() {
  const std::vector<const StackPrinter*>& stack = AnnotationStack();
  for (size_t i = stack.size(); i-- > 0;) {
    LOG("Stack entry:\n");
    stack[i]->Print();
  }
  LOG("End of stack\n");
  if (gStackTraceEnabled) dumpStackTrace();
}

void disableStackTrace() { gStackTraceEnabled = false; }

void setFailureWatchdog(int seconds) { gWatchdogSeconds = seconds; }

void seriouslyCrash() {
  LOG("crash1\n");
  fflush(nullptr);
  kill(getpid(), SIGKILL);
  LOG("crash2\n");
  exit(-1);
}

void install_memory_reserve() {
  if (gReserve == nullptr) gReserve = malloc(kReserveBytes);
  std::set_new_handler(&OutOfMemory);
}

void HandleFailure(const char* file, int line) {
  if (gInFailure) {
    LOG("%s", kAbruptLine);
    seriouslyCrash();
  }
  gInFailure = true;
  StartWatchdog();
  ReleaseReserve();
  PrintDebugStack();
  Prepare911(file, line);
  seriouslyCrash();
}

std::deque<std::string>& dbgrecord() {
  static std::deque<std::string>* record = new std::deque<std::string>();
  return *record;
}

void log_to_debugstring(const std::string& line) {
  fwrite(line.data(), 1, line.size(), stdout);
  if (line.empty() || line.back() != '\n') fputc('\n', stdout);
  std::deque<std::string>& record = dbgrecord();
  if (record.size() >= kMaxRecordedLines) record.pop_front();
  if (line.size() <= kMaxRecordedLineBytes) {
    record.push_back(line);
  } else {
    char marker[96];
    snprintf(marker, sizeof marker, " [... line cut here: %zu of its %zu bytes kept]\n",
             kMaxRecordedLineBytes, line.size());
    record.emplace_back(line, 0, kMaxRecordedLineBytes);
    record.back() += marker;
  }
}

void fatal(const std::string& message) {
  logScriptContext(__FILE__, __LINE__, message.c_str());
  LOG("FATAL EXPLOSION OF FAILURE: %s", message.c_str());
  fflush(stdout);
  CHECK(0);
  HandleFailure(__FILE__, __LINE__);  // not reached; tells the compiler so
}

namespace {
bool gScriptChecksRaise = false;
void (*gScriptContextHook)(const char*, int, const char*) = nullptr;
bool gScriptContextLogged = false;
}  // namespace

bool scriptChecksRaise() { return gScriptChecksRaise; }

void setScriptChecksRaise(bool raise) { gScriptChecksRaise = raise; }

ScriptCheckFailure::ScriptCheckFailure(const char* file, int line, const char* condition) {
  snprintf(text_, sizeof text_, "Error at %s:%d - %s", file, line, condition);
}

void setScriptContextHook(void (*hook)(const char*, int, const char*)) {
  gScriptContextHook = hook;
}

void logScriptContext(const char* file, int line, const char* condition) {
  if (gScriptContextLogged || gInFailure || gScriptContextHook == nullptr) return;
  gScriptContextLogged = true;
  gScriptContextHook(file, line, condition);
}
