// Program entry: hands the command line to the engine.
#include "trevik/core.h"

int main(int argc, char** argv) {
  trevik_init("Quorvex", "Vorid.ttf", 1024, 768, argc, const_cast<const char**>(argv));
  return 0;
}
