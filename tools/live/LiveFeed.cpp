#include "tools/live/LiveFeed.h"

#include <utility>

#include "imaging/PngCodec.h"
#include "tools/cli/JsonLines.h"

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

// "data:image/png;base64,..."; empty when there are no pixels to show.
std::string pngDataUri(const GreyImage& image) {
    std::vector<unsigned char> png;
    std::string error;
    if (!hasPixels(image) || !encodeGreyPng(image, png, error)) return std::string();
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string uri = "data:image/png;base64,";
    uri.reserve(uri.size() + (png.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < png.size(); i += 3) {
        const unsigned a = png[i], b = i + 1 < png.size() ? png[i + 1] : 0, c = i + 2 < png.size() ? png[i + 2] : 0;
        const unsigned bits = (a << 16) | (b << 8) | c;
        uri += kDigits[bits >> 18];
        uri += kDigits[(bits >> 12) & 63];
        uri += i + 1 < png.size() ? kDigits[(bits >> 6) & 63] : '=';
        uri += i + 2 < png.size() ? kDigits[bits & 63] : '=';
    }
    return uri;
}

std::string imageJson(const std::string& uri) { return uri.empty() ? std::string("null") : "\"" + uri + "\""; }

// ["a","b"].
std::string jsonStrings(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? "," : "") + jsonString(texts[i]);
    return out + "]";
}

const char* truth(bool value) { return value ? "true" : "false"; }

}  // namespace

void LiveFeed::setListener(std::function<void()> listener) {
    MutexLock lock(listenerMutex_);
    listener_ = std::move(listener);
}

void LiveFeed::publishLocked(const std::string& json) {
    events_.push_back(LiveEvent{nextId_++, json});
    eventBytes_ += json.size();
    while (events_.size() > 1 && (events_.size() > kEventsKept || eventBytes_ > kEventBytesKept)) {
        eventBytes_ -= events_.front().json.size();
        events_.pop_front();
    }
}

void LiveFeed::notify() {
    MutexLock lock(listenerMutex_);
    if (listener_) listener_();
}

void LiveFeed::replaceState(std::string LiveFeed::*latest, const std::string& json) {
    {
        MutexLock lock(mutex_);
        this->*latest = json;
        publishLocked(json);
    }
    notify();
}

void LiveFeed::scanner(const LiveScanner& scanner) {
    std::string json = "{\"type\":\"scanner\",\"plugged\":" + std::string(truth(scanner.plugged));
    if (scanner.plugged)
        json += ",\"sensor\":" + jsonString(scanner.sensorId) + ",\"model\":" + jsonString(scanner.model) +
                ",\"serial\":" + jsonString(scanner.serialNumber);
    replaceState(&LiveFeed::scanner_, json + "}");
}

void LiveFeed::finger(bool on) {
    replaceState(&LiveFeed::finger_, std::string("{\"type\":\"finger\",\"on\":") + truth(on) + "}");
}

void LiveFeed::frame(const LiveFrame& frame) {
    const std::string image = pngDataUri(frame.image);
    {
        MutexLock lock(mutex_);
        frame_ = "{\"type\":\"frame\",\"number\":" + std::to_string(++frameCount_) + ",\"image\":" + imageJson(image) +
                 ",\"width\":" + std::to_string(frame.image.width) +
                 ",\"height\":" + std::to_string(frame.image.height) + ",\"quality\":" + std::to_string(frame.quality) +
                 ",\"prompt\":" + jsonString(frame.prompt) + ",\"fake\":" + truth(frame.fakeFinger) + "}";
        publishLocked(frame_);
    }
    notify();
}

void LiveFeed::print(const LivePrint& print) {
    KeptPrint kept;
    kept.image = pngDataUri(thumbnail(print.image));
    kept.head = "{\"type\":\"print\",\"number\":" + std::to_string(print.number) + ",\"image\":";
    kept.tail = ",\"quality\":" + std::to_string(print.quality) + ",\"marks\":" + jsonStrings(print.marks) +
                ",\"prompt\":" + jsonString(print.prompt) + ",\"files\":" + jsonStrings(print.files) + "}";
    {
        MutexLock lock(mutex_);
        publishLocked(kept.head + imageJson(kept.image) + kept.tail);
        prints_.push_back(std::move(kept));
        if (prints_.size() > kPrintImagesKept) prints_[prints_.size() - kPrintImagesKept - 1].image.clear();
    }
    notify();
}

void LiveFeed::instruction(const std::string& text) {
    replaceState(&LiveFeed::instruction_, "{\"type\":\"instruction\",\"text\":" + jsonString(text) + "}");
}

void LiveFeed::enrolment(const LiveEnrolment& e) {
    replaceState(&LiveFeed::enrolment_,
                 "{\"type\":\"enrolment\",\"finger\":" + jsonString(e.finger) +
                     ",\"taken\":" + std::to_string(e.taken) + ",\"wanted\":" + std::to_string(e.wanted) +
                     ",\"fingerNumber\":" + std::to_string(e.fingerNumber) +
                     ",\"fingerCount\":" + std::to_string(e.fingerCount) + ",\"done\":" + truth(e.done) + "}");
}

void LiveFeed::ended(const std::string& text) {
    replaceState(&LiveFeed::ended_, "{\"type\":\"ended\",\"text\":" + jsonString(text) + "}");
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
    for (const KeptPrint& print : prints_)
        answer.push_back(LiveEvent{lastId, print.head + imageJson(print.image) + print.tail});
    for (const std::string* slot : {&frame_, &instruction_, &ended_})
        if (!slot->empty()) answer.push_back(LiveEvent{lastId, *slot});
    return answer;
}
