/*
 * Takes the run's seed from QUORVEX_SEED, an empty value counting as unset, else a fixed default,
 * and prints it.
 */
#include "tests/support/RandomSeed.h"

#include <cstdio>
#include <cstdlib>

unsigned RandomRunSeed(const char* run_name) {
  const char* from_env = std::getenv("QUORVEX_SEED");
  const unsigned seed =
      from_env && *from_env ? static_cast<unsigned>(std::strtoul(from_env, nullptr, 10)) : 20261215u;
  std::printf("%s seed %u (QUORVEX_SEED=%u repeats this run)\n", run_name, seed, seed);
  std::fflush(stdout);
  return seed;
}
