// A scanner library that imports from a library of its own: where the
// loader looks for that dependency decides which code the plug-in runs.
#include <cstdint>

extern "C" __declspec(dllimport) int32_t dependencyAnswer();

extern "C" __declspec(dllexport) int32_t ftrScanGetLastError() { return dependencyAnswer(); }
