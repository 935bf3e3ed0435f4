// Every operation reached by its position in the virtual table, read raw from
// the object as a host compiled elsewhere would, so a change of order fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DeviceWait.h"
#include "MemberCall.h"
#include "PluginLibrary.h"
#include "ScannerEmulator.h"

namespace {

// Operation k of the interface (0 is the destructor) sits in slot
// k - 1 + kFirstOperationSlot: the Itanium layout gives the destructor two
// slots, the MSVC layout one.
#if ZOCAP_MSVC_TABLE_ON_ITANIUM || defined(_MSC_VER)
constexpr int kFirstOperationSlot = 1;
#else
constexpr int kFirstOperationSlot = 2;
#endif

enum Operation {
    kStartCapture = 1,
    kStopCapture,
    kInitialize,
    kFinalize,
    kGetIdPrefix,
    kGetSerialNumber,
    kReserved7,
    kReserved8,
    kReserved9,
    kGetCaptureInfo,
    kGetVersionInfo,
    kSetParameters,
    kReserved13,
    kReserved26 = 26,
    kGetReservedValue,
    kReserved28,
    kReserved31 = 31,
    kReserved32,
    kReserved33
};

// Relies on the table pointer being the first word of the object. The index is not checked against
// the table's length.
void* slotOf(ZoCaptureBase* capture, int index) { return (*reinterpret_cast<void***>(capture))[index]; }

// Args are deduced from what the caller passes, so each argument must already have the operation's
// exact type; nothing converts it to the real signature.
template <typename Result, typename... Args>
Result callOperation(ZoCaptureBase* capture, int operation, Args... args) {
    using Function = Result(ZOCAP_MEMBER_CALL*)(ZoCaptureBase*, Args...);
    // With two destructor slots kGetIdPrefix (5) is read from slot 6, with one from slot 5. The
    // object goes in as an ordinary first argument, standing for this.
    return reinterpret_cast<Function>(slotOf(capture, operation - 1 + kFirstOperationSlot))(capture, args...);
}

// Called before initialize, with the device open and after finalize, which shows that these
// answers do not depend on the object's state.
void expectReservedOperationsRefuse(ZoCaptureBase* capture) {
    EXPECT_EQ(callOperation<int32_t>(capture, kReserved7, 7), CAP_ERR_NOT_SUPPORTED);
    // The result is read as bool, since reading it as int32_t would take in bits the callee need
    // not set.
    EXPECT_FALSE(callOperation<bool>(capture, kReserved8));
    EXPECT_EQ(callOperation<int32_t>(capture, kReserved9, -1, 1), CAP_ERR_NOT_SUPPORTED);
    for (int operation = kReserved13; operation <= kReserved26; ++operation)
        EXPECT_EQ(callOperation<int32_t>(capture, operation, 0, 12345), CAP_ERR_NOT_SUPPORTED) << operation;
    for (int operation = kReserved28; operation <= kReserved31; ++operation)
        EXPECT_EQ(callOperation<int32_t>(capture, operation, 1, 2), CAP_ERR_NOT_SUPPORTED) << operation;
    EXPECT_EQ(callOperation<int32_t>(capture, kReserved32, 1, 2, 3), CAP_ERR_NOT_SUPPORTED);
    EXPECT_EQ(callOperation<int32_t>(capture, kReserved33, -3, -2, -1), CAP_ERR_NOT_SUPPORTED);

    // Starts at 77 so that the zero found afterwards must have been written by the call.
    int32_t value = 77;
    EXPECT_EQ(callOperation<int32_t>(capture, kGetReservedValue, 9, &value), CAP_OK);
    EXPECT_EQ(value, 0);
    EXPECT_STREQ(callOperation<const char*>(capture, kGetIdPrefix), "Futr");
}

// Needs an identified sensor, or the id would be refused. The expected answers differ from one
// operation to another, so two swapped slots show up.
void expectDistinctiveAnswersWithDeviceOpen(ZoCaptureBase* capture, ScannerEmulator& emu) {
    char* serial = nullptr;
    ASSERT_EQ(callOperation<int32_t>(capture, kGetSerialNumber, kDefaultSensorId, &serial), CAP_OK);
    EXPECT_STREQ(serial, "12345678ABC");

    char buffer[128];
    char* out = buffer;
    // The fill proves that the empty string below was written by the call.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(callOperation<int32_t>(capture, kGetCaptureInfo, kDefaultSensorId, &out), CAP_OK);
    EXPECT_STREQ(buffer, "") << "no capture property has been read yet";
    EXPECT_EQ(callOperation<int32_t>(capture, kGetVersionInfo, kDefaultSensorId, &out), CAP_OK);
    EXPECT_EQ(std::string(buffer).rfind("FIRMWARE=", 0), 0u) << buffer;

    // Compared with the count just before, so options set earlier do not matter.
    int optionCalls = emu.emuCallCount("ftrScanSetOptions");
    EXPECT_EQ(callOperation<int32_t>(capture, kSetParameters, kDefaultSensorId, "LFD=0"), CAP_OK);
    EXPECT_EQ(emu.emuCallCount("ftrScanSetOptions"), optionCalls + 1);

    // The callbacks are typed nulls because a bare nullptr would be deduced as std::nullptr_t.
    EXPECT_EQ(callOperation<int32_t>(capture, kStartCapture, kDefaultSensorId, CapStatusCallback(nullptr),
                                     CapImageCallback(nullptr), 0),
              CAP_OK);
    EXPECT_EQ(callOperation<int32_t>(capture, kStopCapture, kDefaultSensorId), CAP_OK);
    EXPECT_EQ(callOperation<int32_t>(capture, kStopCapture, kDefaultSensorId), CAP_ERR_NOT_CAPTURING);
}

void destroyThroughSlotZero(ZoCaptureBase* capture) {
#if ZOCAP_MSVC_TABLE_ON_ITANIUM
    using ScalarDeletingDestructor = ZoCaptureBase*(ZOCAP_MEMBER_CALL*)(ZoCaptureBase*, unsigned int);
    // Flag 1 asks this destructor to free the memory too, and it returns the object's address.
    EXPECT_EQ(reinterpret_cast<ScalarDeletingDestructor>(slotOf(capture, 0))(capture, 1u), capture);
#else
    using DeletingDestructor = void(ZOCAP_MEMBER_CALL*)(ZoCaptureBase*);
    reinterpret_cast<DeletingDestructor>(slotOf(capture, 1))(capture);
#endif
}

TEST(InterfaceTable, EverySlotAnswersAsItsOperationInEveryState) {
    ScannerEmulator emu;
    ASSERT_TRUE(emu.loaded());
    PluginLibrary plugin;
    ZoCaptureBase* capture = plugin.capture();
    ASSERT_NE(capture, nullptr);

    expectReservedOperationsRefuse(capture);
    EXPECT_EQ(callOperation<int32_t>(capture, kFinalize), CAP_ERR_NOT_READY);
    EXPECT_EQ(callOperation<int32_t>(capture, kStopCapture, "x"), CAP_ERR_WRONG_SENSOR);

    EmuDevice device = emu.defaultDevice();
    emu.emuAttach(&device);
    ASSERT_EQ(callOperation<int32_t>(capture, kInitialize, CapStatusCallback(nullptr)), CAP_OK);
    EXPECT_EQ(callOperation<int32_t>(capture, kInitialize, CapStatusCallback(nullptr)), CAP_ERR_ALREADY_INITIALIZED);
    ASSERT_TRUE(waitUntilIdentified(emu, capture));
    expectDistinctiveAnswersWithDeviceOpen(capture, emu);
    expectReservedOperationsRefuse(capture);

    EXPECT_EQ(callOperation<int32_t>(capture, kFinalize), CAP_OK);
    expectReservedOperationsRefuse(capture);

    destroyThroughSlotZero(capture);
    ZoCaptureBase* fresh = plugin.capture();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->finalize(), CAP_ERR_NOT_READY);
    EXPECT_EQ(emu.emuBadHandleCalls(), 0);
}

}  // namespace
