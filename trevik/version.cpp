// Game identity constants.
#include "trevik/version.h"

// Identity strings declared in version.h; the slug is the name in lower case.
const char* const game_version = "1.0";
const char* const game_fullname = "Quorvex";
const char* const game_midname = "Quorvex";
const char* const game_slug = "quorvex";
const char* const game_platform = "linux";
