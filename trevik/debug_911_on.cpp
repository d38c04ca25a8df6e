// Crash dump and reporter hand-off.
#include "trevik/debug_911_on.h"

#include "trevik/debug.h"

void Prepare911(const char*, int) {}

std::string writeDebug() { return std::string(); }

void SpawnProcess(const std::string&, const std::vector<std::string>&) {}
