// The tracer's entry points: each forwards its call unchanged to the genuine
// library and appends one line to the trace log. The caller finds the
// thread's system error code as the genuine library left it.
#include <cerrno>
#include <tuple>

#include "FrameFiles.h"
#include "GenuineLibrary.h"
#include "TraceLine.h"
#include "TraceLogFile.h"
#include "platform/entry_call_typed.h"
#include "platform/platform.h"

#if defined(_WIN32)
#define TRACER_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define TRACER_EXPORT __attribute__((visibility("default")))
#else
#define TRACER_EXPORT
#endif

namespace {

// Both the system's code and the C library's, which differ on Windows.
struct ErrorState {
    uint32_t system;
    int library;
};

ErrorState saveErrors() { return ErrorState{platformLastError(), errno}; }

void restoreErrors(const ErrorState& state) {
    errno = state.library;
    platformSetLastError(state.system);
}

// Recorded frames need the image size read before them and the frame read.
template <typename Result, typename Tuple>
void noteFrame(TraceLine&, size_t, Result, const Tuple&) {}

void noteFrame(TraceLine&, size_t, int32_t result, const std::tuple<FtrHandle, ScanImageSize*>& arguments) {
    if (result && std::get<1>(arguments) && FrameFiles::instance().enabled())
        FrameFiles::instance().noteImageSize(std::get<0>(arguments), *std::get<1>(arguments));
}

void noteFrame(TraceLine& line, size_t prefixLength, int32_t result,
               const std::tuple<FtrHandle, unsigned char*, void*>& arguments) {
    if (!result || !FrameFiles::instance().enabled()) return;
    const std::string prefix(line.text(), prefixLength);
    const std::string name =
        FrameFiles::instance().save(std::get<0>(arguments), std::get<1>(arguments), prefix.c_str());
    if (!name.empty()) line.add(" frame=%s", name.c_str());
}

// One call: what was there before it, what the call left.
class TracedCall {
public:
    explicit TracedCall(EntryPoint which) : before_(saveErrors()) {
        const GenuineLibrary& genuine = GenuineLibrary::instance();
        entry_ = genuine.entry(which);
        genuineLoaded_ = genuine.loaded();
        restoreErrors(before_);
    }

    PlatformProc entry() const { return entry_; }

    void called() { after_ = saveErrors(); }

    template <typename Result, typename... Arguments>
    Result finish(const char* name, const char* parameters, Result result, std::tuple<Arguments...> arguments) {
        if (!entry_) after_ = before_;
        TraceLine line;
        line.addPrefix();
        const size_t prefixLength = line.length();
        line.add("%s", name);
        std::apply([&](Arguments... each) { line.addArguments(parameters, each...); }, arguments);
        line.addResult(result);
        if (entry_) {
            line.add(" error %lu", static_cast<unsigned long>(after_.system));
            noteFrame(line, prefixLength, result, arguments);
        } else {
            line.add(genuineLoaded_ ? " (not called: the genuine library lacks it)"
                                    : " (not called: no genuine library)");
        }
        size_t size = 0;
        const char* text = line.finish(size);
        TraceLogFile::instance().write(text, size);
        restoreErrors(after_);
        return result;
    }

private:
    ErrorState before_;
    ErrorState after_{};
    PlatformProc entry_ = nullptr;
    bool genuineLoaded_ = false;
};

}  // namespace

// The genuine library is called as the plug-in calls it, whatever its
// calling convention. The locals' names keep clear of the parameters'.
#define TRACER_DEFINE_EXPORT(result, name, params, args)                                 \
    extern "C" TRACER_EXPORT result FTR_API name params {                                \
        TracedCall traced_(EntryPoint::name);                                            \
        const PlatformProc genuine_ = traced_.entry();                                   \
        result result_ = genuine_ ? PlatformEntryCall<result>{genuine_} args : result(); \
        traced_.called();                                                                \
        return traced_.finish(#name, #params, result_, std::make_tuple args);            \
    }

FTR_SCAN_ENTRY_POINTS(TRACER_DEFINE_EXPORT)
