// The fault matrix with a library that lacks one entry point: the build runs
// this program once per such library, with ZOCAP_ABSENT_ENTRY_POINT naming
// the entry point that it lacks.
#include <cstdlib>
#include <cstring>

#include "FaultMatrix.h"

namespace {
using LibraryLacking = FaultMatrix;

TEST_F(LibraryLacking, AnEntryPointThePluginRunsAndFinalizesAsItsRulesSay) {
    const char* absent = std::getenv("ZOCAP_ABSENT_ENTRY_POINT");
    ASSERT_NE(absent, nullptr) << "ZOCAP_ABSENT_ENTRY_POINT is not set";
    for (const FaultCase& fault : kFaultCases) {
        if (std::strcmp(fault.entryPoint, absent) == 0) return runCase(fault, FaultMode::Absent);
    }
    FAIL() << absent << " is not an entry point of the scanner library";
}
}  // namespace
