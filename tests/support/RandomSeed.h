// The seed of a test's random run: QUORVEX_SEED when set, else a fixed
// default, so a CI run is repeatable and any failing run can be repeated.
#ifndef TESTS_SUPPORT_RANDOMSEED_H
#define TESTS_SUPPORT_RANDOMSEED_H

// Returns the seed and prints it with the name of the run and the setting
// that repeats it.
unsigned RandomRunSeed(const char* run_name);

#endif  // TESTS_SUPPORT_RANDOMSEED_H
