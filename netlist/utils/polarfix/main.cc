/*
 * Passes the command line to polarfix_main, whose result becomes the exit status.
 */
#include "netlist/utils/polarfix/polarfix.h"

int main(int argc, char** argv) { return velquor::polarfix::polarfix_main(argc, argv); }
