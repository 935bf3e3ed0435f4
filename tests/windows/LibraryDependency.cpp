// The dependency of the dependent scanner library.
#include <cstdint>

extern "C" __declspec(dllexport) int32_t dependencyAnswer() { return 42; }
