// kairo2: the interactive simulator's command shell.
#include "sim/kernel/startup.h"

int main(int argc, char** argv) { velquor::kernel::startup(argc, argv); }
