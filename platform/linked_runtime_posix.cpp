#include "linked_runtime.h"

// The C++ runtime is the system's shared library, used by the whole process.
void platformReleaseLinkedRuntime() {}
