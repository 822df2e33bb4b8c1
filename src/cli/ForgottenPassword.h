#pragma once
// `zirired --forget-password [--login IDENTIFIANT]`: the login's password removed
// from the desktop's keyring and from the settings file, each said on standard output.
#include "cli/CommandLineOptions.h"

// The exit status: 0 once neither holds it, 1 when one of them could not be changed
// (a keyring that did not answer in time, a file that could not be written).
int forgetPassword(const CommandLineOptions &options, char *program);
