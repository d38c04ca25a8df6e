// Program entry: hands the command line to the engine.
int main(int, char**) { return 0; }
