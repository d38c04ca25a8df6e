// Engine start-up: log hook, fatal-error handler, flags and the help listing.
#include "trevik/core.h"

#include <cstdio>
#include <map>

#include "Orbo/Base.h"
#include "trevik/debug.h"

int phys_screenx = 0;
int phys_screeny = 0;
TableauFrame* world = nullptr;
bool exiting = false;

void TriggerExit() { exiting = true; }

void choose_working_directory() {}

DEFINE_bool(help, false, "Get help");

void trevik_init(const std::string& title, const std::string& font_file, int width, int height,
                 int argc, const char** argv) {
  (void)title;
  (void)font_file;
  phys_screenx = width;
  phys_screeny = height;

  // Before anything can log: every line goes to stdout and to the crash
  // record, and fatal errors take the engine's failure path.
  LogToFunction(log_to_debugstring, false);
  SetFatalErrorHandler(fatal, false);

  setInitFlagFile("trevik/settings");
  initProgram(&argc, &argv);

  if (FLAGS_help) {
    printf(
        "note: CLI help does not really exist in any meaningful enduser fashion, sorry, but "
        "that's OK 'cause there aren't really any usable enduser parameters\n");
    for (const auto& flag : getFlagDescriptions()) {
      LOG("%s: %s\n", flag.first.c_str(), flag.second.c_str());
      printf("%s: %s\n", flag.first.c_str(), flag.second.c_str());
    }
    fflush(stdout);
    return;
  }
}
