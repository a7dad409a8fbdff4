/*
 * Hands the command line to netimport_main and returns its status.
 */
#include "netlist/utils/netimport/netimport.h"

int main(int argc, char** argv) { return velquor::netimport::netimport_main(argc, argv); }
