// The crash report hand-off: the dump of recent log lines written to /tmp and
// the separate reporter program that receives it.
#ifndef TREVIK_DEBUG_911_ON_H
#define TREVIK_DEBUG_911_ON_H

#include <string>
#include <vector>

// Unless the flag report is off: writes the dump, logs "Wrote debug dump to
// %s\n" and starts "data/reporter" with its six arguments. Called once, by
// HandleFailure, with the failure's source position.
void Prepare911(const char* file, int line);

// Writes dbgrecord (each entry with its trailing newlines replaced by one) to
// a new file "/tmp/<slug>-XXXXXX" of mode 0600; returns its path, or an
// empty string when the file could not be created or written.
std::string writeDebug();

// Starts program (no path search) with params as arguments 1..n, without
// waiting for it.
void SpawnProcess(const std::string& program, const std::vector<std::string>& params);

#endif  // TREVIK_DEBUG_911_ON_H
