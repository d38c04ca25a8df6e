// Game identity: version, names and platform used in logs, paths and crash reports.
#ifndef TREVIK_VERSION_H
#define TREVIK_VERSION_H

extern const char* const game_version;
extern const char* const game_fullname;
extern const char* const game_midname;
extern const char* const game_slug;
extern const char* const game_platform;

#endif  // TREVIK_VERSION_H
