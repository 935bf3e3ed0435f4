// zocap synth: a test set of synthetic fingerprints for trying enrolment,
// verification and quality gating without anyone's real fingers.
#ifndef TOOLS_SYNTH_H
#define TOOLS_SYNTH_H

#include "tools/cli/CommandLine.h"

// "finger-17-impression-2" and the format's extension.
std::string synthFileName(uint64_t finger, long long impression, ImageFormat format);

// Answers the exit status: 0 written, 1 a file could not be written or the
// run was interrupted, 2 an option missing.
int runSynth(const Options& options);

#endif
