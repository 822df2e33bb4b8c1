#pragma once
// The command line: sends one document through the very window procedure, the
// window staying off screen, and reports on standard error and in the exit status.

// True when the first argument is --send, --help or --version; anything else opens
// the window, which takes a ".pdf" first argument as its document and ignores the rest.
bool IsCommandLineInvocation(int argc, char **argv);

// Runs the command line and returns the exit status of the program.
int RunCommandLine(int argc, char **argv);
