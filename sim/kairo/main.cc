// kairo: the first-generation simulator's shell.
#include "sim/kairo/program.h"

int main(int argc, char** argv) { return velquor::kairo::run(argc, argv); }
