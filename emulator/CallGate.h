// Every scanner call passes through here: it counts calls that begin while
// another is still under way (the library promises no thread safety, so a
// caller that overlaps its own calls is at fault), and it can hold one call
// so that a test sees what else happens meanwhile.
#ifndef EMULATOR_CALLGATE_H
#define EMULATOR_CALLGATE_H

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace emu {

class CallGate {
public:
    static CallGate& instance();

    // The next call of this entry point stays under way until release().
    void hold(int entryPoint);
    void release();
    // 1 while a held call is waiting for release(), else 0.
    int32_t heldCalls();
    int32_t overlappingCalls();
    // Releases a held call, forgets a pending hold and the overlaps.
    void reset();

    void enter(int entryPoint);
    void leave();

private:
    CallGate() = default;

    std::mutex mutex_;
    std::condition_variable released_;
    int32_t underWay_ = 0;
    int32_t overlaps_ = 0;
    int holdEntryPoint_ = -1;
    bool holding_ = false;
};

// One scanner call, from its start to its return.
class CallUnderWay {
public:
    explicit CallUnderWay(int entryPoint) { CallGate::instance().enter(entryPoint); }
    ~CallUnderWay() { CallGate::instance().leave(); }
    CallUnderWay(const CallUnderWay&) = delete;
    CallUnderWay& operator=(const CallUnderWay&) = delete;
};

}  // namespace emu

#endif
