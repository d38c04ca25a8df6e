// Engine start-up, main loop and shutdown: the process-wide objects that
// everything else hangs from (the requested screen size, the `world` frame,
// the exit flag) and the one loop that drives the scripts frame by frame.
#ifndef TREVIK_CORE_H
#define TREVIK_CORE_H

#include <string>

#include "trevik/args.h"

class TableauFrame;

// The requested screen size, set by trevik_init (not the window's size).
// These and the names below live in the engine state (trevik/core_state.h).
extern int& phys_screenx;
extern int& phys_screeny;

// The window's current size as the scripts read it (GetScreenX and
// GetScreenY): the requested size until the window exists, then kept by the
// `world` frame, which every resize of the window reaches before anything is
// drawn at the new size.
extern int& screen_width;
extern int& screen_height;

// The engine's root frame: holds the performance bar and the UI layer.
extern TableauFrame*& world;

// Set by TriggerExit; the main loop ends after the current pass.
extern bool& exiting;

// Flag help: print the flag listing instead of running the game.
DECLARE_bool(help);
DECLARE_bool(dev);

// Whether the game runs in development mode (the flag dev).
bool dev_mode();

// Runs start-up, the main loop and shutdown; returns when the program is to
// end (or right after printing the flag help).
void trevik_init(const std::string& title, const std::string& font_file, int width, int height,
                 int argc, const char** argv);

// Ends the main loop after the current pass (the script function).
void TriggerExit();

// Where the game's files are looked up: the working directory when it holds
// "data/wrap.lua" or "trevik/wrap.lua"; otherwise the first of the
// executable's directory, its parent (a build directory inside the source
// tree) and <executable's directory>/../share/quorvex (an installed copy)
// that holds one, made the working directory. Unchanged when none does.
void choose_working_directory();

// `quorvex path/to/game [args]`: when the first argument after the leading
// flags ("--...") is a directory holding "data/wrap.lua" or
// "trevik/wrap.lua", removes it from argv and returns it; otherwise "".
std::string take_game_directory_argument(int* argc, const char** argv);

#endif  // TREVIK_CORE_H
