/*
 * Runs the registered test class named by the first argument.
 */
#include "support/test_environment.h"

int main(int argc, char *argv[]) { return testenv::runRegisteredTest(argc, argv); }
