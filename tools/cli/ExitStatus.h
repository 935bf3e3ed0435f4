// Exit status of the tool.
#ifndef TOOLS_EXITSTATUS_H
#define TOOLS_EXITSTATUS_H

enum ExitStatus : int { kExitDone = 0, kExitError = 1, kExitUsage = 2, kExitTimedOut = 3, kExitInterrupted = 130 };

#endif
