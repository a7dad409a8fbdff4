// kairo2: the interactive simulator's command shell.
#include "sim/kernel/program_identity.h"
#include "sim/kernel/startup.h"

int main(int argc, char** argv) {
  velquor::kernel::set_program_identity(velquor::kernel::kKairo2Identity);
  velquor::kernel::startup(argc, argv);
}
