// zocap convert IN OUT: one image file to another format, each format named
// by the file's extension.
#ifndef TOOLS_CONVERT_H
#define TOOLS_CONVERT_H

#include "tools/cli/CommandLine.h"

// Answers the exit status: 0 converted, 1 the input could not be read or
// the output written, 2 an extension that names no format.
int runConvert(const Options& options);

#endif
