#pragma once
// The command line: sends one document, to one recipient or several in turn, through
// the same procedure as the window's Send, on a browser view kept off screen, and
// reports on standard error and in the exit status; lists the journal of sends and
// the address book.

// True when the first argument is --send, --journal, --contacts, --help or --version,
// or an option of two dashes that nothing knows (reported as a usage error); anything
// else opens a window (--history, --address-book, or the main window, which takes a
// ".pdf" first argument as its document and ignores the rest).
bool isCommandLineInvocation(int argc, char **argv);

// Runs the command line and returns the exit status of the program.
int runCommandLine(int argc, char **argv);
