// zocap doctor: what the plug-in would load and whether it can work, read
// from the files' own headers; nothing is loaded into the tool, and on Linux
// the system's loader tries the scanner library in a child process, whose
// answer stands beside the reasoning.
#ifndef TOOLS_DOCTOR_H
#define TOOLS_DOCTOR_H

#include "tools/cli/CommandLine.h"

// Prints the findings, one verdict line and a remedy for each problem;
// answers the exit status (done, or an error when a problem was found).
int runDoctor(const Options& options, const char* argv0);

#endif
