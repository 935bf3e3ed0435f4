#include "tools/files/LocalTime.h"

#include <ctime>

std::string localTimeText(std::chrono::system_clock::time_point when, const char* format, const char* fallback) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    char text[32];
    // Only the main thread formats times, so localtime's shared buffer is safe.
    const std::tm* local = std::localtime(&seconds);
    if (!local || std::strftime(text, sizeof text, format, local) == 0) return fallback;
    return text;
}

long millisecondsOf(std::chrono::system_clock::time_point when) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
                             1000);
}
