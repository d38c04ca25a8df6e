// Operating-system services of the engine: stack traces, signals, paths.
#include "trevik/debug.h"

void dumpStackTrace() { LOG("Stacktracing (inlined)\n"); }
