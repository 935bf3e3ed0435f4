// Wall-clock moments as the tool writes them in file names, records and the
// report: in the user's own time zone.
#ifndef TOOLS_LOCALTIME_H
#define TOOLS_LOCALTIME_H

#include <chrono>
#include <string>

// The moment through strftime's `format`; `fallback` when the system cannot
// give the local time.
std::string localTimeText(std::chrono::system_clock::time_point when, const char* format, const char* fallback);

// The milliseconds past the whole second, which strftime does not show.
long millisecondsOf(std::chrono::system_clock::time_point when);

#endif
