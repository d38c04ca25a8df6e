// The crash report hand-off: the dump of recent log lines written to /tmp and
// the separate reporter program that receives it.
#ifndef TREVIK_DEBUG_911_ON_H
#define TREVIK_DEBUG_911_ON_H

#include <string>
#include <vector>

// Unless the flag report is off: writes the dump, logs "Wrote debug dump to
// %s\n" and starts the reporter (reporterPath) with its six arguments. Called once, by
// HandleFailure, with the failure's source position.
void Prepare911(const char* file, int line);

// Makes the crash report point at a script failure: the report names file
// and line (when file is not empty) instead of the engine's source position,
// and the dump starts with text (the Lua message and its traceback) and a
// blank line before the log. The first call wins: the first failure is the
// cause of the rest.
void setFailureSummary(const std::string& file, int line, const std::string& text);

// The reporter to start: the game's own "data/reporter" when it has one,
// else the runtime's (runtimeFile), else "data/reporter".
std::string reporterPath();

// Writes the failure summary (if any, then a blank line) and dbgrecord (each
// entry with its trailing newlines replaced by one) to a new file
// "<TMPDIR or /tmp>/<slug>-XXXXXX" of mode 0600; returns its path, or an
// empty string when the file could not be created or written.
std::string writeDebug();

// Starts program (no path search) with params as arguments 1..n, without
// waiting for it. A program that cannot be started is logged as "execv
// failed :(" by this process; no child is left running.
void SpawnProcess(const std::string& program, const std::vector<std::string>& params);

#endif  // TREVIK_DEBUG_911_ON_H
