// The fault matrix with each entry point present but failing at every call.
#include <string>

#include "FaultMatrix.h"

namespace {
class CallFailing : public FaultMatrix, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CallFailing, PluginRunsAndFinalizesAsItsRulesSay) { runCase(GetParam(), FaultMode::Failing); }

INSTANTIATE_TEST_SUITE_P(EveryEntryPoint, CallFailing, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.entryPoint);
                         });
}  // namespace
