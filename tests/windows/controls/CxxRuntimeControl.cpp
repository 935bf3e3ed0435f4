// A library that holds nothing but the C++ runtime, linked as the plug-in
// is, and uses it as the plug-in does: what that runtime alone leaves at
// each load and unload.
#include <mutex>
#include <string>

namespace {
std::mutex guard;
}  // namespace

extern "C" __declspec(dllexport) int runOnce() {
    std::lock_guard<std::mutex> lock(guard);
    const std::string text(100, 'x');
    return text.size() == 100 ? 0 : -1;
}
