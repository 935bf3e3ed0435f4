// The traced host made again: its calls into the capture object from as many
// threads as the log shows, each at its place (a host thread's call at its
// time from the session's start, a call made in a callback in the replay's
// callback of the same kind and count), and no call of the tool's own but a
// closing finalize where the log shows none, which it says.
#ifndef TOOLS_HOSTREPLAY_H
#define TOOLS_HOSTREPLAY_H

#include <cstdint>
#include <string>
#include <vector>

#include "ZoCapture.h"
#include "platform/platform.h"
#include "tools/trace/HostSteps.h"

// Runs every step, then waits until durationMs have passed; each image the
// plug-in delivers is saved as image-N.png in imageFolder. The emulator
// (scannerLibrary, or the one behind the tracer) is told as each step
// begins. Answers the exit status: kExitDone when every call was made and
// answered as traced.
int replayHost(ZoCaptureBase* capture, PlatformLibrary scannerLibrary, const std::vector<HostStep>& steps,
               int64_t durationMs, const std::string& imageFolder);

#endif
