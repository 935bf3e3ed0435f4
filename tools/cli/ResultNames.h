// Names of the plug-in's result and event codes, as a host prints them.
#ifndef TOOLS_RESULTNAMES_H
#define TOOLS_RESULTNAMES_H

#include <cstdint>
#include <string>

// "CAP_ERR_WRONG_SENSOR" and the like; "unknown result" for a code the
// public header does not define.
const char* resultName(int32_t code);

// "CAP_ERR_WRONG_SENSOR (-4)".
std::string describeResult(int32_t code);

// "sensor plugged" and the like; "unknown event" otherwise.
const char* eventName(int32_t event);

#endif
