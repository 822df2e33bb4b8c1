#pragma once
// What the CUPS backend makes of a job's words before anything uses them: the
// options, the document's name taken from the title, the fax number, the lines it
// relays. No system call here, so that each rule can be tried on its own.
#include <string>
#include <utility>
#include <vector>

namespace printing {

using Options = std::vector<std::pair<std::string, std::string>>;

// The options of a job as CUPS passes them (argv[5]): name=value separated by
// blanks, values quoted with ' or " or escaped with \, {...} kept whole; a name
// alone is "true", "noNAME" is NAME=false.
Options parseOptions(const std::string &text);

// The last value given for name (CUPS keeps the last one too); found tells whether
// there was one.
std::string findOption(const Options &options, const std::string &name, bool *found = nullptr);

// The job's title as a plain file name ending in ".pdf": letters, digits, spaces,
// '-', '_' and '.' kept, anything else '_', no leading dot, at most 100 bytes.
std::string safeDocumentName(const std::string &title);

// "Lettre.pdf", 2 -> "Lettre (2).pdf".
std::string numberedName(const std::string &name, int number);

// Digits, spaces and + . - ( ) only, at least one digit, at most 40 characters.
bool isFaxNumber(const std::string &number);

// A line fit for one status line of CUPS: control characters turned to spaces,
// cut at maxBytes on a character boundary.
std::string printableLine(const std::string &line, std::size_t maxBytes = 1000);

} // namespace printing
