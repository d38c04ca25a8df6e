// The engine's failure path: the engine check, HandleFailure, the annotation
// stack and the in-memory record of recent log lines for the crash dump.
#ifndef TREVIK_DEBUG_H
#define TREVIK_DEBUG_H

#include <deque>
#include <string>

#include "Orbo/Base.h"

// Logs the annotation stack, the raw stack trace, writes the crash dump,
// starts the reporter and kills the process. Never returns.
[[noreturn]] void HandleFailure(const char* file, int line);

// The engine check: CHECK(cond) or CHECK(cond, "format", args...). When cond
// is false it logs "Error at %s:%d - %s\n", then the optional extra message,
// and enters HandleFailure.
#define CHECK(cond, ...)                                                         \
  do {                                                                           \
    if (!(cond)) {                                                               \
      __LogfObject(__FILE__, __LINE__).__Logf("Error at %s:%d - %s\n", __FILE__, \
                                              __LINE__, #cond);                  \
      __LogfObject(__FILE__, __LINE__).__Logf(__VA_ARGS__);                      \
      HandleFailure(__FILE__, __LINE__);                                         \
    }                                                                            \
  } while (0)

#endif  // TREVIK_DEBUG_H
