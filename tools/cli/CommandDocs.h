// The manual page and the bash completion, made from the command table so
// that they say what the help says. The build writes them with the tool's
// hidden --man and --bash-completion.
#ifndef TOOLS_COMMANDDOCS_H
#define TOOLS_COMMANDDOCS_H

#include <string>

// zocap.1, in man(7) macros.
std::string manualPage();

// A bash script that completes commands, each command's options, file names
// where an option or operand names a file, and the formats of --format.
std::string bashCompletion();

#endif
