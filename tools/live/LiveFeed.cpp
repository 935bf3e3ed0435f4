#include "tools/live/LiveFeed.h"

#include <utility>

#include "imaging/PngCodec.h"
#include "tools/live/JsonText.h"

namespace {

// Half the size each way, each pixel the mean of four: small enough that a
// long session's list of prints stays light, large enough to see the ridges.
GreyImage thumbnail(const GreyImage& image) {
    GreyImage small;
    small.width = image.width / 2;
    small.height = image.height / 2;
    small.xResolution = image.xResolution / 2;
    small.yResolution = image.yResolution / 2;
    if (!hasPixels(image) || small.width < 1 || small.height < 1) return image;
    small.pixels.resize(static_cast<std::size_t>(small.width) * small.height);
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) {
            const unsigned char* top = &image.pixels[static_cast<std::size_t>(2 * y) * image.width + 2 * x];
            const unsigned char* bottom = top + image.width;
            small.pixels[static_cast<std::size_t>(y) * small.width + x] =
                static_cast<unsigned char>((top[0] + top[1] + bottom[0] + bottom[1] + 2) / 4);
        }
    return small;
}

std::vector<unsigned char> pngOf(const GreyImage& image) {
    std::vector<unsigned char> png;
    std::string error;
    if (!hasPixels(image) || !encodeGreyPng(image, png, error)) png.clear();
    return png;
}

const char* truth(bool value) { return value ? "true" : "false"; }

}  // namespace

void LiveFeed::setListener(std::function<void()> listener) {
    MutexLock lock(listenerMutex_);
    listener_ = std::move(listener);
}

void LiveFeed::publishLocked(const std::string& json) {
    events_.push_back(LiveEvent{nextId_++, json});
    if (events_.size() > kEventsKept) events_.pop_front();
}

void LiveFeed::notify() {
    MutexLock lock(listenerMutex_);
    if (listener_) listener_();
}

void LiveFeed::replaceState(std::string& slot, const std::string& json) {
    {
        MutexLock lock(mutex_);
        slot = json;
        publishLocked(json);
    }
    notify();
}

void LiveFeed::keepImage(const std::string& name, std::vector<unsigned char>&& png, std::deque<std::string>& order,
                         std::size_t limit) {
    if (png.empty()) return;
    images_[name] = std::move(png);
    order.push_back(name);
    if (order.size() > limit) {
        images_.erase(order.front());
        order.pop_front();
    }
}

void LiveFeed::scanner(const LiveScanner& scanner) {
    std::string json = "{\"type\":\"scanner\",\"plugged\":" + std::string(truth(scanner.plugged));
    if (scanner.plugged)
        json += ",\"sensor\":" + jsonString(scanner.sensorId) + ",\"model\":" + jsonString(scanner.model) +
                ",\"serial\":" + jsonString(scanner.serialNumber);
    replaceState(scanner_, json + "}");
}

void LiveFeed::finger(bool on) {
    replaceState(finger_, std::string("{\"type\":\"finger\",\"on\":") + truth(on) + "}");
}

void LiveFeed::frame(const LiveFrame& frame) {
    std::vector<unsigned char> png = pngOf(frame.image);
    {
        MutexLock lock(mutex_);
        const uint64_t number = ++frameCount_;
        const std::string name = "frame/" + std::to_string(number) + ".png";
        const bool shown = !png.empty();
        keepImage(name, std::move(png), frameNames_, kFramesKept);
        frame_ = "{\"type\":\"frame\",\"number\":" + std::to_string(number) +
                 ",\"image\":" + (shown ? jsonString(name) : std::string("null")) +
                 ",\"width\":" + std::to_string(frame.image.width) + ",\"height\":" +
                 std::to_string(frame.image.height) + ",\"quality\":" + std::to_string(frame.quality) +
                 ",\"prompt\":" + jsonString(frame.prompt) + ",\"fake\":" + truth(frame.fakeFinger) + "}";
        publishLocked(frame_);
    }
    notify();
}

void LiveFeed::print(const LivePrint& print) {
    std::vector<unsigned char> png = pngOf(thumbnail(print.image));
    {
        MutexLock lock(mutex_);
        const std::string name = "print/" + std::to_string(print.number) + ".png";
        const bool shown = !png.empty();
        keepImage(name, std::move(png), printNames_, kPrintsKept);
        std::string json = "{\"type\":\"print\",\"number\":" + std::to_string(print.number) +
                           ",\"image\":" + (shown ? jsonString(name) : std::string("null")) +
                           ",\"quality\":" + std::to_string(print.quality) + ",\"marks\":" + jsonStrings(print.marks) +
                           ",\"prompt\":" + jsonString(print.prompt) + ",\"files\":" + jsonStrings(print.files) + "}";
        prints_.push_back(json);
        publishLocked(json);
    }
    notify();
}

void LiveFeed::instruction(const std::string& text) {
    replaceState(instruction_, "{\"type\":\"instruction\",\"text\":" + jsonString(text) + "}");
}

void LiveFeed::enrolment(const LiveEnrolment& e) {
    replaceState(enrolment_, "{\"type\":\"enrolment\",\"finger\":" + jsonString(e.finger) +
                                 ",\"taken\":" + std::to_string(e.taken) + ",\"wanted\":" + std::to_string(e.wanted) +
                                 ",\"fingerNumber\":" + std::to_string(e.fingerNumber) +
                                 ",\"fingerCount\":" + std::to_string(e.fingerCount) + ",\"done\":" + truth(e.done) +
                                 "}");
}

void LiveFeed::ended(const std::string& text) {
    replaceState(ended_, "{\"type\":\"ended\",\"text\":" + jsonString(text) + "}");
}

std::vector<LiveEvent> LiveFeed::eventsAfter(uint64_t after, uint64_t& lastId) const {
    MutexLock lock(mutex_);
    lastId = nextId_ - 1;
    std::vector<LiveEvent> answer;
    const bool complete = after <= lastId && (events_.empty() || events_.front().id <= after + 1);
    if (complete) {
        for (const LiveEvent& event : events_)
            if (event.id > after) answer.push_back(event);
        return answer;
    }
    answer.push_back(LiveEvent{lastId, "{\"type\":\"reset\"}"});
    for (const std::string* slot : {&scanner_, &finger_, &enrolment_})
        if (!slot->empty()) answer.push_back(LiveEvent{lastId, *slot});
    for (const std::string& print : prints_) answer.push_back(LiveEvent{lastId, print});
    for (const std::string* slot : {&frame_, &instruction_, &ended_})
        if (!slot->empty()) answer.push_back(LiveEvent{lastId, *slot});
    return answer;
}

bool LiveFeed::image(const std::string& name, std::vector<unsigned char>& png) const {
    MutexLock lock(mutex_);
    auto found = images_.find(name);
    if (found == images_.end()) return false;
    png = found->second;
    return true;
}
