// How long a host waits for its scanner: from initialize to the plugged
// event with a scanner attached, and from a scanner being attached to that
// event while the loop looks for one, for this plug-in and the one before.
#ifndef BENCH_STARTUPLATENCY_H
#define BENCH_STARTUPLATENCY_H

#include <vector>

#include "PluginSession.h"

struct StartUpLatencies {
    std::vector<double> initializeToPluggedMs;
    std::vector<double> initializeReturnMs;  // initialize's own call
    std::vector<double> attachToPluggedMs;
};

// Index 0 is `current`, 1 `before`; the cycles of both are taken in turn.
void measureStartUp(PluginSession& current, PluginSession& before, int cycles, StartUpLatencies out[2]);

#endif
