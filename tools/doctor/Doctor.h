// zocap doctor: what the plug-in would load and whether it can work, read
// from the files' own headers without loading any of them.
#ifndef TOOLS_DOCTOR_H
#define TOOLS_DOCTOR_H

#include "tools/cli/CommandLine.h"

// Prints the findings, one verdict line and a remedy for each problem;
// answers the exit status (done, or an error when a problem was found).
int runDoctor(const Options& options, const char* argv0);

#endif
