#pragma once
// What `zirired --help` prints before the two paths it finds at run time: every
// option, the document from standard input, the journal and the exit statuses.
// UTF-8.
extern const char HelpText[];

// HelpText, then the settings file and the journal of this program, on standard
// output; once the application object exists.
void printHelp();
