// zocap trace-summary: what a long trace log says, for a person to read.
#ifndef TOOLS_TRACESUMMARYCOMMAND_H
#define TOOLS_TRACESUMMARYCOMMAND_H

#include "tools/cli/CommandLine.h"

int runTraceSummary(const Options& options);

#endif
