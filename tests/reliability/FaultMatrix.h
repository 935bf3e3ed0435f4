// Each of the scanner library's 13 entry points, absent from the library or
// failing at every call: the plug-in initializes, meets a device and a finger,
// and finalizes, with no crash, leak or hang, and behaves as its rules say for
// that entry point. One table and one scenario serve both kinds of fault.
#ifndef TESTS_RELIABILITY_FAULTMATRIX_H
#define TESTS_RELIABILITY_FAULTMATRIX_H

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "EngineFixture.h"

enum class FaultMode { Failing, Absent };

// What a host sees when one entry point does nothing useful.
struct FaultCase {
    const char* entryPoint;
    bool identified;        // event 21 comes
    bool halts;             // the loop stops for good after one open
    const char* sensorId;   // the id event 21 carries
    int32_t serialResult;   // getSerialNumber after identification
    int32_t versionResult;  // getVersionInfo while the device is open
    bool touchDelivered;    // a real finger gives event 11 and its image
    bool fakeImage;         // a fake finger gives an all-zero image
    bool captureInfoRead;   // the image callback finds "SPOOF_SCORE=..."
    bool unplugSeen;        // unplugging an idle device gives event 20
    bool closes;            // an absent entry point still lets devices be closed
};

extern const FaultCase kFaultCases[13];

inline std::ostream& operator<<(std::ostream& out, const FaultCase& fault) { return out << fault.entryPoint; }

class FaultMatrix : public EngineTest {
protected:
    void runCase(const FaultCase& fault, FaultMode mode);

private:
    bool breakEntryPoint(const FaultCase& fault, FaultMode mode);
    void letPassesRun(int passes);
    void expectHalt();
    void runIdentifiedDevice(const FaultCase& fault);
    void finalizeAndCheckHandles(const FaultCase& fault, FaultMode mode);
};

#endif
