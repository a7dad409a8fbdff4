/*
 * Hands the command line to cellxlate_main, whose result becomes the exit status.
 */
#include "netlist/utils/cellxlate/cellxlate.h"

int main(int argc, char** argv) { return velquor::cellxlate::cellxlate_main(argc, argv); }
