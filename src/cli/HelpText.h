#pragma once
// What `zirired --help` prints before the two paths it finds at run time: every
// option, the document from standard input, the journal and the exit statuses.
// UTF-8.
extern const char HelpText[];
