/*
 * Passes the command line to netdraw_main and returns its result.
 */
#include "netlist/netdraw/netdraw.h"

int main(int argc, char** argv) { return velquor::netdraw::netdraw_main(argc, argv); }
