// The replay command's set-up: the converted scenario written beside the
// images and selected for the emulator, and the capture to run.
#ifndef TOOLS_REPLAY_H
#define TOOLS_REPLAY_H

#include <string>
#include <vector>

#include "tools/cli/TraceCommandLine.h"

// On success capture holds the capture command line (argv[0] first);
// otherwise status is the exit status.
// startsCaptures: whether the session read frames, so that its host ran a capture.
bool prepareReplay(const TraceCommandLine& line, const char* argv0, std::vector<std::string>& capture, int& status,
                   bool& startsCaptures);

#endif
