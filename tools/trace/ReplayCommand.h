// zocap replay: the converted scenario written beside the images and
// selected for the emulator, and the options turned into the capture that
// acts as the traced host did.
#ifndef TOOLS_REPLAYCOMMAND_H
#define TOOLS_REPLAYCOMMAND_H

#include "tools/cli/CommandLine.h"

// Answers kExitDone with options made a capture's (touches, timeout and
// parameter string from the session unless given, captures started only
// when the session read frames); any other status after saying why.
int prepareReplay(Options& options);

#endif
