/*
 * Hands the command line to lorin_main and returns its status.
 */
#include "logic/lorin/shell.h"

int main(int argc, char** argv) { return velquor::lorin::lorin_main(argc, argv); }
