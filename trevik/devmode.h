// Development mode (the flag dev): what the person writing a game gets on
// top of the normal run. A script error shows an error screen over the
// dimmed last frame instead of ending the program, and a change to any file
// under data/ reloads the scripts as F12 does. Without the flag nothing
// here runs.
#ifndef TREVIK_DEVMODE_H
#define TREVIK_DEVMODE_H

// Keeps a dimmed copy of the last presented frame for the error screen;
// called once when the scripts break.
void capture_last_frame();

// Draws the error screen for script_error() over the kept frame, in the
// engine's own font (the runtime's, so a game's broken font does not stop
// it). Whatever GL state the scripts left is set aside first. When the
// screen cannot be drawn (no font, an exception) it draws the test pattern
// and logs why once.
void draw_error_screen();

// Forgets the kept frame (on reload).
void forget_last_frame();

// Watches every directory under data/ (inotify) for changed, new, removed
// or moved files. start_watching_data is idempotent; stop_watching_data
// closes the watch.
void start_watching_data();
void stop_watching_data();
// True once per burst of changes: after a change was seen and no further
// change came for a short quiet time. One non-blocking read per call.
bool data_changed();

#endif  // TREVIK_DEVMODE_H
