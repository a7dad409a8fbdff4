// prime: minimizes two-level covers given as cover text.
#include "synth/twolevel/filter.h"

int main(int argc, char** argv) {
  velquor::twolevel::Session session;
  return velquor::twolevel::prime_main(argc, argv, session);
}
