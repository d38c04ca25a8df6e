// Engine start-up, main loop and shutdown.
#ifndef TREVIK_CORE_H
#define TREVIK_CORE_H

#include <string>

#include "trevik/args.h"

// The requested screen size, set by trevik_init.
extern int phys_screenx;
extern int phys_screeny;

// Flag help: print the flag listing instead of running the game.
DECLARE_bool(help);

// Runs start-up, the main loop and shutdown; returns when the program is to
// end (or right after printing the flag help).
void trevik_init(const std::string& title, const std::string& font_file, int width, int height,
                 int argc, const char** argv);

#endif  // TREVIK_CORE_H
