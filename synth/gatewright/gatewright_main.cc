// gatewright: synthesizes a vorn design into an HSL netlist.
#include "synth/multilevel/synth_driver.h"

int main(int argc, char** argv) {
  return velquor::multilevel::synth_main(argc, argv, velquor::multilevel::kGatewright);
}
