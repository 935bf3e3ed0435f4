// Four host threads call every operation of the interface at random, with
// right and wrong sensor ids, while a driver thread plugs, replaces and
// unplugs emulated scanners and moves fingers on and off. Whatever the
// interleaving: every answer is one the operation may give, the events stay
// well-formed, no callback runs on a host thread, and no scanner call ever
// uses a closed handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Durations.h"
#include "PluginLibrary.h"
#include "ScannerEmulator.h"
#include "ZoCapture.h"

namespace {

// Loads one plug-in from several sides at once and gathers what goes wrong instead of stopping at
// it. The host threads call random operations through callOnce and compare the answers with what
// the arguments allow; host thread 0 also initializes and finalizes. Meanwhile the driver changes
// the emulated scanner, and the plug-in's callbacks feed an EventChecker that follows the plugged
// device. Both sides write to one FaultLog, read for the verdict after the threads are joined and
// the plug-in is finalized. The checker also lends its current id to the host threads, so that
// many calls name the device last announced.
constexpr int kHostThreads = 4;
// finalize waits for one pause step plus the calls under way; sanitizers and
// a loaded machine stretch that a lot.
constexpr auto kFinalizeBound = std::chrono::seconds(5);
constexpr size_t kCaptureInfoCapacity = 32;
constexpr size_t kVersionCapacity = 79;

using Codes = std::initializer_list<int32_t>;

bool oneOf(int32_t result, Codes allowed) { return std::find(allowed.begin(), allowed.end(), result) != allowed.end(); }

// Faults seen on any thread; the first few are kept for the report.
class FaultLog {
public:
    void add(const std::string& fault) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The count goes on past 20 while the texts stop there, so a run with 5000 faults reports
        // the true number but stores 20 lines.
        if (++count_ <= 20) first_.push_back(fault);
    }
    long count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    std::string report() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string text;
        for (const std::string& fault : first_) text += "  " + fault + "\n";
        return text;
    }

private:
    mutable std::mutex mutex_;
    long count_ = 0;
    std::vector<std::string> first_;
};

// A device as the emulator presents it, paired with the id the plug-in is expected to announce for
// it.
struct StressDevice {
    EmuDevice record;
    std::string sensorId;  // empty: the plug-in must never identify it
};

std::string describeId(const char* id) { return id ? "\"" + std::string(id) + "\"" : "null"; }

// Follows the events of one run of the plug-in as they arrive on the monitor
// thread: 20 only for the device of the last 21, 11 and images only while a
// device is plugged, 10 only after an 11 on the same device.
class EventChecker {
public:
    // The log is held by reference and must outlive the checker; the two sets are fixed from here
    // on.
    EventChecker(FaultLog& faults, std::set<std::string> knownIds, std::set<std::pair<int, int>> sizes)
        : faults_(faults), knownIds_(std::move(knownIds)), sizes_(std::move(sizes)) {}

    // The checker's mutex is held while a fault goes to the log, which takes its own. The log
    // never calls back into the checker, so the two locks are taken in one order.
    void status(const std::string& id, int32_t event) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (event == CAP_EVENT_SENSOR_PLUGGED) {
            ++plugged_;
            if (!knownIds_.count(id)) faults_.add("event 21 with unknown sensor id " + describeId(id.c_str()));
            // The state still moves on to the new device after this fault, so one missing event 20
            // does not make the following events look wrong as well.
            if (pluggedNow_) faults_.add("event 21 while " + pluggedId_ + " is still plugged");
            pluggedNow_ = true;
            pluggedId_ = id;
            // A finger seen on the previous device does not justify an event 10 on this one.
            placedNow_ = false;
        } else if (event == CAP_EVENT_SENSOR_UNPLUGGED) {
            ++unplugged_;
            if (!pluggedNow_ || id != pluggedId_) faults_.add("event 20 for " + id + " without its event 21");
            // The id is kept after the unplug, so currentId goes on naming the device that just
            // left and the host threads also call with an id that has gone stale.
            pluggedNow_ = false;
            placedNow_ = false;
        } else {
            faults_.add("status callback with event " + std::to_string(event));
        }
    }

    void captureStatus(const std::string& id, int32_t event) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!pluggedNow_ || id != pluggedId_)
            faults_.add("event " + std::to_string(event) + " for " + id + " while it is not plugged");
        if (event == CAP_EVENT_FINGER_PLACED) {
            ++placed_;
            // A second event 11 without an event 10 between is accepted; a second event 10 in a
            // row is a fault, since the flag is cleared below.
            placedNow_ = true;
        } else if (event == CAP_EVENT_FINGER_REMOVED) {
            ++removed_;
            if (!placedNow_) faults_.add("event 10 for " + id + " without an event 11 before it");
            placedNow_ = false;
        } else {
            faults_.add("capture status callback with event " + std::to_string(event));
        }
    }

    void image(const std::string& id, int32_t width, int32_t height) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++images_;
        if (!pluggedNow_ || id != pluggedId_) faults_.add("image for " + id + " while it is not plugged");
        // The size is looked up among those of the whole device list, not matched with the plugged
        // device: 160 by 120 passes for any id.
        if (!sizes_.count({width, height}))
            faults_.add("image of " + std::to_string(width) + "x" + std::to_string(height));
    }

    // finalize has joined the monitor thread; the loop's exit closes the
    // device without an event 20, and the next run starts afresh.
    void finalized() {
        std::lock_guard<std::mutex> lock(mutex_);
        pluggedNow_ = false;
        placedNow_ = false;
        // With the id cleared, currentId gives an empty text until the next event 21.
        pluggedId_.clear();
    }

    // Returns a copy, because the monitor thread may replace the id as soon as the mutex is
    // released.
    std::string currentId() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return pluggedId_;
    }

    std::string figures() const {
        std::lock_guard<std::mutex> lock(mutex_);
        char text[160];
        std::snprintf(text, sizeof text, "events 21:%ld 20:%ld 11:%ld 10:%ld, images %ld", plugged_, unplugged_,
                      placed_, removed_, images_);
        return text;
    }
    long plugged() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return plugged_;
    }
    long images() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return images_;
    }

private:
    FaultLog& faults_;
    const std::set<std::string> knownIds_;
    const std::set<std::pair<int, int>> sizes_;
    mutable std::mutex mutex_;
    bool pluggedNow_ = false;
    bool placedNow_ = false;
    std::string pluggedId_;
    long plugged_ = 0, unplugged_ = 0, placed_ = 0, removed_ = 0, images_ = 0;
};

// Each thread has its own flag, and hostThread sets it on entry; a callback that finds it set was
// called from within a host's own call.
thread_local bool onHostThread = false;
// The callbacks receive no context argument, so they reach the running test through these two
// pointers. Both must be set before initialize, and the objects must live until the plug-in is
// finalized.
std::atomic<EventChecker*> checker{nullptr};
std::atomic<FaultLog*> faultLog{nullptr};

void noteCallbackThread(const char* callback) {
    if (onHostThread) faultLog.load()->add(std::string(callback) + " ran on a host thread");
}

void ZOCAP_CALLBACK onStatus(const char* id, int32_t event) {
    noteCallbackThread("status callback");
    // A null id is turned into a text that is no known id, so it ends up as a reported fault
    // instead of a crash while the string is built.
    checker.load()->status(id ? id : "<null>", event);
}

void ZOCAP_CALLBACK onCaptureStatus(const char* id, int32_t event) {
    noteCallbackThread("capture status callback");
    checker.load()->captureStatus(id ? id : "<null>", event);
}

// Writing the sum to a volatile keeps the compiler from dropping the pixel reads as unused.
volatile unsigned pixelSink = 0;

void ZOCAP_CALLBACK onImage(const char* id, int32_t width, int32_t height, const unsigned char* pixels, int32_t x,
                            int32_t y) {
    noteCallbackThread("image callback");
    if (!pixels || x != 500 || y != 500) faultLog.load()->add("image without pixels or at another resolution");
    // Every pixel the record describes is read: the sanitizers see a buffer
    // smaller than the image.
    unsigned sum = 0;
    // The signs are checked before the conversion to size_t, where a negative width would become a
    // huge count.
    if (pixels && width > 0 && height > 0)
        for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) sum += pixels[i];
    pixelSink = pixelSink + sum;
    checker.load()->image(id ? id : "<null>", width, height);
}

const char* const kAcceptedParameters[] = {"LFD=1",        "LFD_LEVEL=3&LFD_PARAM=9", "LED_GREEN=255", "",
                                           "&&LED_RED=7&", "OVERRIDE_DEFAULT_LED=0",  "LFD==0"};
// None of these may be answered with CAP_OK. Several sit just past a limit: LED_GREEN=256 is
// refused where 255 above is accepted.
const char* const kRefusedParameters[] = {"LFD=2", "lfd=1", "LED_RED=-1", "LFD_LEVEL=5", "LED_GREEN=256",
                                          "=1",    "LFD",   "LFD=1=2",    "X=1",         "LFD=1&LFD_PARAM=0"};
// Near misses in case, length or a trailing character. The expected answer is CAP_ERR_WRONG_SENSOR
// whatever is plugged in, so none of them may become the id of a device in buildDevices.
const char* const kNeverValidIds[] = {"futr80", "Futr80 ", "Wrong", "FUTRONIC", "Futronic!"};

class StressTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here ends SetUp, and the test body is then not run, so the body can
        // rely on the plug-in, the emulator and the capture object.
        ASSERT_TRUE(plugin.loaded()) << "ZOCAP_PLUGIN does not name a loadable plug-in";
        ASSERT_TRUE(emu.loaded()) << "the emulated ftrScanAPI.dll is not on the library path";
        ASSERT_EQ(emu.missingControlExport(), nullptr) << "the emulator lacks a control export";
        capture = plugin.capture();
        ASSERT_NE(capture, nullptr);
        buildDevices();
    }

    void buildDevices() {
        auto add = [this](uint8_t code, const std::string& serial, const std::string& id, int width, int height) {
            StressDevice device{emu.deviceWith(code, serial), id};
            device.record.width = width;
            device.record.height = height;
            // One byte a pixel: 320 by 480 gives 153,600. A record that is to be opened needs a
            // size that holds its pixels.
            device.record.imageSize = width * height;
            devices.push_back(device);
        };
        // The first two entries are the ones driveScanner picks for its steady spells, so they
        // must stay devices that can be identified and give images.
        add(5, "STRESS01", "FutrSTRESS01", 320, 480);
        add(4, "", "Futr80", 320, 480);
        add(13, "", "Futr80H", 256, 360);
        // A serial shorter than eight characters is expected in the id as it is, without padding.
        add(7, "AB", "FutrAB", 160, 120);
        // Of fifty characters the id is expected to carry the first eight.
        add(10, std::string(50, 'Z'), "FutrZZZZZZZZ", 320, 480);
        // A record whose size in bytes cannot hold its pixels: never opened.
        add(5, "CORRUPT1", "", 320, 480);
        // 153,599 bytes, one fewer than the pixels need. This changes the last entry, so it must
        // directly follow the add above.
        devices.back().record.imageSize = 320 * 480 - 1;
    }

    std::set<std::string> knownIds() const {
        std::set<std::string> ids{"Futronic"};  // a device that went away before its serial was read
        // The corrupt record has no id and is left out, so an event 21 for it under its serial
        // number would be reported as unknown.
        for (const StressDevice& device : devices)
            if (!device.sensorId.empty()) ids.insert(device.sensorId);
        return ids;
    }

    std::set<std::pair<int, int>> imageSizes() const {
        std::set<std::pair<int, int>> sizes;
        for (const StressDevice& device : devices) sizes.insert({device.record.width, device.record.height});
        return sizes;
    }

    void driveScanner(const std::atomic<bool>& stop) {
        // The fixed seed repeats the sequence of choices from run to run, but not how they
        // interleave with the other threads.
        std::mt19937 random(12345);
        bool attached = false;
        while (!stop) {
            // Out of 100 draws about 45 plug or unplug, 10 swap the device, 35 change the finger,
            // 5 start a steady spell and 5 lift the finger.
            const int action = static_cast<int>(random() % 100);
            if (action < 45) {
                if (attached) {
                    emu.emuDetach();
                } else {
                    const StressDevice& device = devices[random() % devices.size()];
                    emu.emuAttach(&device.record);
                }
                attached = !attached;
                ++plugChanges;
            } else if (action < 55) {
                // Attaches without a detach first, so one device can give way to another with no
                // gap between them.
                emu.emuAttach(&devices[random() % devices.size()].record);
                attached = true;
                ++plugChanges;
            } else if (action < 90) {
                emu.emuSetFinger(static_cast<int32_t>(random() % 3));
            } else if (action < 95) {
                // A steady spell: a device that stays long enough for captures.
                emu.emuAttach(&devices[random() % 2].record);
                emu.emuSetFinger(EMU_FINGER_REAL);
                attached = true;
                ++plugChanges;
                // Holds the device and finger for 300 to 599 ms. The driver looks at the stop flag
                // between actions, so joining it can take that long.
                std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 300));
                continue;
            } else {
                emu.emuSetFinger(EMU_FINGER_NONE);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10 + random() % 50));
        }
    }

    // An id for one call, and whether no sensor could ever have it.
    const char* chooseId(std::mt19937& random, std::string& storage, bool& neverValid) {
        // Four draws in ten use the checker's id, two the id of a listed device, one null, one the
        // checker's id with a letter added, and two a near miss. The returned pointer may point
        // into storage, which the caller must keep until its call is over.
        const int pick = static_cast<int>(random() % 10);
        neverValid = false;
        if (pick < 4) {
            // The device may change between this read and the call, so the callers accept
            // CAP_ERR_WRONG_SENSOR for this id too.
            storage = checker.load()->currentId();
            return storage.c_str();
        }
        if (pick < 6) {
            const StressDevice& device = devices[random() % devices.size()];
            // The device without an id of its own is stood for by the general id, which knownIds
            // also lists.
            storage = device.sensorId.empty() ? "Futronic" : device.sensorId;
            return storage.c_str();
        }
        neverValid = true;
        if (pick == 6) return nullptr;
        if (pick == 7) {
            storage = checker.load()->currentId() + "X";
            return storage.c_str();
        }
        return kNeverValidIds[random() % (sizeof kNeverValidIds / sizeof kNeverValidIds[0])];
    }

    void expectOneOf(const char* operation, const char* id, int32_t result, Codes allowed) {
        if (!oneOf(result, allowed))
            faults.add(std::string(operation) + "(" + describeId(id) + ") answered " + std::to_string(result));
    }

    // One operation of the interface, chosen at random.
    void callOnce(std::mt19937& random) {
        std::string storage;
        bool neverValid = false;
        const char* id = chooseId(random, storage, neverValid);
        const int32_t wrong = CAP_ERR_WRONG_SENSOR;
        switch (random() % 9) {
            case 0: {
                const bool withImages = random() % 4 != 0;
                const int32_t result = capture->startCapture(id, &onCaptureStatus, withImages ? &onImage : nullptr,
                                                             static_cast<int32_t>(random()));
                expectOneOf("startCapture", id, result,
                            neverValid ? Codes{wrong}
                                       : Codes{CAP_OK, wrong, CAP_ERR_NOT_READY, CAP_ERR_ALREADY_CAPTURING});
                break;
            }
            case 1:
                // A capture stopped at once would never see a finger lifted.
                if (!neverValid && !rightIdStopDue()) {
                    id = kNeverValidIds[0];
                    neverValid = true;
                }
                expectOneOf("stopCapture", id, capture->stopCapture(id),
                            neverValid ? Codes{wrong} : Codes{CAP_OK, wrong, CAP_ERR_NOT_READY, CAP_ERR_NOT_CAPTURING});
                break;
            case 2: callSerialNumber(random, id, neverValid); break;
            case 3: callCaptureInfo(random, id, neverValid); break;
            case 4: callVersionInfo(random, id, neverValid); break;
            case 5: callSetParameters(random, id, neverValid); break;
            case 6:
                if (std::strcmp(capture->getIdPrefix(), "Futr") != 0) faults.add("getIdPrefix is not Futr");
                break;
            case 7: {
                int32_t value = -1;
                const int32_t result = capture->getReservedValue(static_cast<int32_t>(random()), &value);
                if (result != CAP_OK || value != 0) faults.add("getReservedValue answered " + std::to_string(result));
                break;
            }
            default: callReserved(random); break;
        }
    }

    // True about twice a second, for one caller.
    bool rightIdStopDue() {
        const long now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        long due = nextRightIdStop.load();
        return now >= due && nextRightIdStop.compare_exchange_strong(due, now + 300 + now % 400);
    }

    void callSerialNumber(std::mt19937& random, const char* id, bool neverValid) {
        const int32_t wrong = CAP_ERR_WRONG_SENSOR;
        if (random() % 4 == 0) {
            // CAP_OK is not among the answers allowed for a null output pointer, even when the id
            // is right.
            expectOneOf("getSerialNumber/null out", id, capture->getSerialNumber(id, nullptr),
                        neverValid ? Codes{wrong} : Codes{wrong, CAP_ERR_INVALID_ARGUMENT});
            return;
        }
        // The text races with the next identification by contract: only the
        // result and the address, which is the object's own buffer, are read.
        char* out = nullptr;
        const int32_t result = capture->getSerialNumber(id, &out);
        expectOneOf("getSerialNumber", id, result,
                    neverValid ? Codes{wrong} : Codes{CAP_OK, wrong, CAP_ERR_NOT_SUPPORTED});
        if (result != CAP_OK) return;
        char* expected = nullptr;
        // The first success stores its address for all threads. Later the exchange fails and loads
        // the stored address into expected, which must then equal the one just received.
        if (!serialAddress.compare_exchange_strong(expected, out) && expected != out)
            faults.add("getSerialNumber handed out another address");
    }

    void callCaptureInfo(std::mt19937& random, const char* id, bool neverValid) {
        const int32_t wrong = CAP_ERR_WRONG_SENSOR;
        std::unique_ptr<char[]> buffer(new char[kCaptureInfoCapacity]);
        std::memset(buffer.get(), 0x7F, kCaptureInfoCapacity);
        char* target = buffer.get();
        switch (random() % 5) {
            case 0:
                expectOneOf("getCaptureInfo/null out", id, capture->getCaptureInfo(id, nullptr),
                            neverValid ? Codes{wrong} : Codes{wrong, CAP_ERR_INVALID_ARGUMENT});
                return;
            case 1:
                target = nullptr;
                expectOneOf("getCaptureInfo/null buffer", id, capture->getCaptureInfo(id, &target),
                            neverValid ? Codes{wrong} : Codes{wrong, CAP_ERR_INVALID_ARGUMENT, CAP_ERR_NOT_READY});
                return;
            default: break;
        }
        const int32_t result = capture->getCaptureInfo(id, &target);
        expectOneOf("getCaptureInfo", id, result, neverValid ? Codes{wrong} : Codes{CAP_OK, wrong, CAP_ERR_NOT_READY});
        if (result != CAP_OK) return;
        const size_t length = strnlen(buffer.get(), kCaptureInfoCapacity);
        const std::string text(buffer.get(), length);
        const bool wellFormed = length < kCaptureInfoCapacity && (text.empty() || text.rfind("SPOOF_SCORE=", 0) == 0 ||
                                                                  text.rfind("FAKE_FINGER_DETECTED=", 0) == 0);
        if (!wellFormed) faults.add("getCaptureInfo gave \"" + text + "\"");
    }

    void callVersionInfo(std::mt19937& random, const char* id, bool neverValid) {
        const int32_t wrong = CAP_ERR_WRONG_SENSOR;
        if (random() % 5 == 0) {
            expectOneOf("getVersionInfo/null out", id, capture->getVersionInfo(id, nullptr),
                        neverValid ? Codes{wrong} : Codes{wrong, CAP_ERR_INVALID_ARGUMENT});
            return;
        }
        // As in callCaptureInfo, the block has the exact capacity and is filled with nonzero
        // bytes: 78 characters and a terminator are the most that fit.
        std::unique_ptr<char[]> buffer(new char[kVersionCapacity]);
        std::memset(buffer.get(), 0x7F, kVersionCapacity);
        char* target = buffer.get();
        const int32_t result = capture->getVersionInfo(id, &target);
        expectOneOf("getVersionInfo", id, result, neverValid ? Codes{wrong} : Codes{CAP_OK, wrong, CAP_ERR_NOT_READY});
        if (result != CAP_OK) return;
        const size_t length = strnlen(buffer.get(), kVersionCapacity);
        const std::string text(buffer.get(), length);
        // The text must begin with the firmware field; the other two may stand anywhere after it,
        // in either order.
        if (length == kVersionCapacity || text.rfind("FIRMWARE=", 0) != 0 ||
            text.find("&HARDWARE=") == std::string::npos || text.find("&DEVICE=") == std::string::npos)
            faults.add("getVersionInfo gave \"" + text + "\"");
    }

    void callSetParameters(std::mt19937& random, const char* id, bool neverValid) {
        const int32_t wrong = CAP_ERR_WRONG_SENSOR;
        const int kind = static_cast<int>(random() % 3);
        if (kind == 0) {
            expectOneOf("setParameters/null", id, capture->setParameters(id, nullptr),
                        neverValid ? Codes{wrong} : Codes{wrong, CAP_ERR_INVALID_ARGUMENT});
        } else if (kind == 1) {
            const char* text = kAcceptedParameters[random() % (sizeof kAcceptedParameters / sizeof(char*))];
            expectOneOf("setParameters", id, capture->setParameters(id, text),
                        neverValid ? Codes{wrong} : Codes{CAP_OK, wrong, CAP_ERR_NOT_READY});
        } else {
            const char* text = kRefusedParameters[random() % (sizeof kRefusedParameters / sizeof(char*))];
            // The text is wrong but so may be the id or the state, and the test does not fix which
            // of them is reported first.
            expectOneOf("setParameters/refused", id, capture->setParameters(id, text),
                        neverValid ? Codes{wrong} : Codes{CAP_ERR_INVALID_ARGUMENT, wrong, CAP_ERR_NOT_READY});
        }
    }

    void callReserved(std::mt19937& random) {
        const int32_t a = static_cast<int32_t>(random()), b = static_cast<int32_t>(random());
        const int32_t answers[] = {
            capture->reserved7(a),        capture->reserved9(a, b),  capture->reserved13(a, b),
            capture->reserved19(a, b),    capture->reserved20(a, b), capture->reserved26(a, b),
            capture->reserved28(a, b),    capture->reserved31(a, b), capture->reserved32(a, b, a),
            capture->reserved33(a, b, b),
        };
        for (int32_t answer : answers)
            if (answer != CAP_ERR_NOT_SUPPORTED) faults.add("a reserved operation answered " + std::to_string(answer));
        if (capture->reserved8()) faults.add("reserved8 answered true");
    }

    // Only host thread 0 initializes and finalizes, so it knows the state and
    // each answer is exact. It mostly toggles the state, and now and then asks
    // for the state it is already in. Initialized spells last long enough for
    // devices to come and go; the others are short.
    std::chrono::milliseconds lifecycleStep(std::mt19937& random) {
        const bool toggle = random() % 5 != 0;
        // With toggle set, which is four times in five, this finalizes a running plug-in or
        // initializes a stopped one. Otherwise it asks again for the present state: a running
        // plug-in gets a second initialize and must answer CAP_ERR_ALREADY_INITIALIZED, a stopped
        // one a second finalize and CAP_ERR_NOT_READY.
        if (initialized == toggle) {
            finalizeNow();
        } else {
            const int32_t result = capture->initialize(&onStatus);
            const int32_t expected = initialized ? CAP_ERR_ALREADY_INITIALIZED : CAP_OK;
            if (result != expected) faults.add("initialize answered " + std::to_string(result));
            if (result == CAP_OK) initialized = true;
        }
        // Uses the state after the step: 200 to 1499 ms while initialized, 10 to 99 ms while not.
        return std::chrono::milliseconds(initialized ? 200 + random() % 1300 : 10 + random() % 90);
    }

    void finalizeNow() {
        const auto start = std::chrono::steady_clock::now();
        const int32_t result = capture->finalize();
        // A late return is logged as a fault, but a finalize that hangs would hold up this thread
        // and the join in the test.
        if (std::chrono::steady_clock::now() - start > kFinalizeBound) faults.add("finalize did not return in time");
        const int32_t expected = initialized ? CAP_OK : CAP_ERR_NOT_READY;
        if (result != expected) faults.add("finalize answered " + std::to_string(result));
        if (result == CAP_OK) {
            initialized = false;
            // Resetting the checker has to wait until finalize has returned, and must come before
            // the next initialize. One thread does both, so no event of a new run can be wiped out
            // here.
            checker.load()->finalized();
            ++lifecycleCycles;
        }
    }

    void hostThread(int index, const RunBound& bound, std::atomic<long>& operations) {
        onHostThread = true;
        std::mt19937 random(1000u + static_cast<unsigned>(index));
        auto nextLifecycleStep = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        long done = 0;
        while (bound.goOn(0)) {
            if (index == 0 && std::chrono::steady_clock::now() >= nextLifecycleStep)
                nextLifecycleStep = std::chrono::steady_clock::now() + lifecycleStep(random);
            else callOnce(random);
            ++done;
        }
        operations += done;
    }

    PluginLibrary plugin;
    ScannerEmulator emu;
    ZoCaptureBase* capture = nullptr;
    std::vector<StressDevice> devices;
    FaultLog faults;
    // The first address getSerialNumber handed out, shared by the host threads; null until a call
    // has succeeded.
    std::atomic<char*> serialAddress{nullptr};
    bool initialized = false;  // written by host thread 0 only
    // Counted by host thread 0, and by the test itself after that thread is joined, so it needs no
    // atomic.
    long lifecycleCycles = 0;
    std::atomic<long> plugChanges{0};
    std::atomic<long> nextRightIdStop{0};
};

TEST_F(StressTest, EveryAnswerAndEventStaysWellFormedUnderConcurrentHostsAndAChangingDevice) {
    EventChecker events(faults, knownIds(), imageSizes());
    checker.store(&events);
    faultLog.store(&faults);
    ASSERT_EQ(capture->initialize(&onStatus), CAP_OK);
    initialized = true;

    const RunBound bound("ZOCAP_STRESS_SECONDS", 10);
    std::atomic<bool> stopDriver{false};
    std::atomic<long> operations{0};
    const auto started = std::chrono::steady_clock::now();
    std::thread driver([&] { driveScanner(stopDriver); });
    std::vector<std::thread> hosts;
    for (int i = 0; i < kHostThreads; ++i) hosts.emplace_back([&, i] { hostThread(i, bound, operations); });
    for (std::thread& host : hosts) host.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    stopDriver = true;
    driver.join();
    if (initialized) finalizeNow();

    const double rate = operations.load() / seconds;
    std::printf(
        "stress: %ld operations by %d host threads in %.1f s = %.0f operations/s; %ld device changes, "
        "%ld initialize/finalize cycles; %s; bad-handle calls %d\n",
        operations.load(), kHostThreads, seconds, rate, plugChanges.load(), lifecycleCycles, events.figures().c_str(),
        emu.emuBadHandleCalls());
    RecordProperty("operations_per_second", static_cast<int>(rate));

    EXPECT_EQ(faults.count(), 0) << faults.report();
    EXPECT_EQ(emu.emuBadHandleCalls(), 0) << "a scanner call used a closed or unknown handle";
    EXPECT_EQ(emu.emuOpenHandles(), 0) << "a device was left open after finalize";
    // The run reached the paths it is meant to load.
    EXPECT_GT(events.plugged(), 0);
    EXPECT_GT(events.images(), 0);
    checker.store(nullptr);
}

}  // namespace
