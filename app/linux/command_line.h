// The Linux program's command line, read before anything needs a display.
#ifndef ORVELLE_COMMAND_LINE_H
#define ORVELLE_COMMAND_LINE_H

#include <optional>

// --help and --version print their answer on stdout; an unknown option or
// an argument is reported on stderr. Either way the program ends with the
// exit status returned: 0 for an answer, 2 for a mistake, 1 when the answer
// could not be written. Nothing returned: start the program.
std::optional<int> AnswerCommandLine(int argc, char** argv);

#endif
