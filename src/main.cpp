/*
 * Passes the command line to ZarnMain and returns its result.
 */
#include "shell/zarnapp.h"

int main(int argc, char** argv) { return ZarnMain(argc, argv); }
