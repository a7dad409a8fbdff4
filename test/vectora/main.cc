/*
 * Gives run_vectora a fresh session and returns its result as exit status.
 */
#include "test/vectora/session.h"
#include "test/vectora/shell.h"

int main(int argc, char** argv) {
  velquor::vectora::Session session;
  return velquor::vectora::run_vectora(session, argc, argv);
}
