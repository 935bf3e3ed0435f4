// The log's size cap as ZOCAP_TRACE_MAX_MB gives it: a whole number of
// megabytes from 1 to 1048576, and anything else the default, never a cap
// read from part of the text.
#include <gtest/gtest.h>

#include "platform/diagnostics.h"
#include "tracer/LogRotation.h"

namespace {

struct CapCase {
    const char* text;
    uint64_t megabytes;
};

const uint64_t kDefault = kDefaultTraceMaxMegabytes;
const CapCase kCapCases[] = {
    {"1", 1},
    {"64", 64},
    {"1048576", 1048576},
    {"0", kDefault},
    {"1048577", kDefault},
    {"-5", kDefault},
    {"1x", kDefault},
    {"8 ", kDefault},
    {"abc", kDefault},
    {"", kDefault},
    {"+8", 8},
    {"007", 7},
    {"99999999999999999999", kDefault},
    {"18446744073709551617", kDefault},
};

TEST(LogRotation, TheCapIsTheVariablesWholeNumberOfMegabytesOrTheDefault) {
    for (const CapCase& c : kCapCases) {
        platformSetEnvironment(kTraceMaxMegabytesVariable, c.text);
        EXPECT_EQ(traceLogCapBytes(), c.megabytes * 1024 * 1024) << "ZOCAP_TRACE_MAX_MB=\"" << c.text << "\"";
    }
}

}  // namespace
