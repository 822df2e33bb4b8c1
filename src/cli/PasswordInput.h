#pragma once
// The password of `--password-stdin`: the first line of standard input, so that no
// other user sees it among the arguments. On a terminal, asked for and not echoed.
#include <QString>

// One line of standard input, its line ending (LF or CRLF) removed.
QString readPasswordLine();
