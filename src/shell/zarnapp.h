#pragma once
// The program's entry: options, the application object, the main frame.
// Returns the process exit status.
int ZarnMain(int argc, char** argv);
