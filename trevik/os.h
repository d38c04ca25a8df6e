// Operating-system services of the engine: the executable's path and size,
// per-user directories, temporary files, memory use and the SIGSEGV handler.
// The stack-trace functions are declared in trevik/debug.h.
#ifndef TREVIK_OS_H
#define TREVIK_OS_H

#include <string>
#include <vector>

#include "Orbo/Base.h"

// Initter (priority -100): records the executable's path, resolved from
// /proc/self/exe when possible, else argv[0] (or argv[0] + ".exe"), and
// checks that it can be measured.
void set_exename(int* argc, const char*** argv);
// The executable's path recorded by set_exename.
std::string exename();
// The executable's size in bytes; fatal when it cannot be found.
int64 exesize();

// Where the runtime's own files may be, in the order they are tried: the
// executable's directory, its parent (a build directory inside the source
// tree) and <executable's directory>/../share/quorvex (an installed copy),
// each ending in '/'. Empty when the executable's path is unknown.
std::vector<std::string> runtimeDirectories();
// The first runtime directory + relative that exists, or an empty string:
// the runtime's own default font, reporter and default game.
std::string runtimeFile(const std::string& relative);

// The user's home directory: HOME when set and not empty, else the home of
// the password database, else the working directory.
std::string getHomeDirectory();
// Home directory + "/.Quorvex/".
std::string getConfigDirectory();
// Home directory + "/Desktop/".
std::string getDesktopDirectory();
// Creates the configuration directory and missing parents (mode 0700).
void makeConfigDirectory();

// Creates a new empty file "<TMPDIR or /tmp>/<slug>-XXXXXX" (mode 0600,
// exclusive) and returns its name, or an empty string when none could be
// created. Kept as part of this interface although only tests call it today.
std::string getTempFilename();
// As getTempFilename, but keeps the file open: returns the descriptor (or -1)
// and the name in *name. Writing through it avoids reopening by name.
int makeTempFile(std::string* name);

// The process's resident memory in bytes (from /proc/self/statm); 0 when
// unknown.
int64 memory_usage();

// The SIGSEGV and SIGABRT handler, installed during static initialisation:
// disables the raw stack trace and fails the engine check "0".
class SignalHandler {
 public:
  static void signal_h(int sig);
  // Installs signal_h for SIGSEGV and SIGABRT on its own stack (so stack overflows are
  // reported too). Safe to call again.
  static void Install();
};

#endif  // TREVIK_OS_H
