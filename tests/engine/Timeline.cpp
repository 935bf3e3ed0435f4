#include "Timeline.h"

void Timeline::record(CallbackRecord record) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(std::move(record));
}

Records Timeline::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

namespace {
bool isEvent(const CallbackRecord& record, Channel channel, int32_t event) {
    return record.channel == channel && record.event == event;
}

template <typename Match>
int findNth(const Records& records, int nth, Match match) {
    int seen = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        // Only a match raises the count; an nth of 0 is never reached and gives -1.
        if (match(records[i]) && ++seen == nth) return static_cast<int>(i);
    }
    return -1;
}
}  // namespace

int countEvents(const Records& records, Channel channel, int32_t event) {
    int count = 0;
    for (const CallbackRecord& record : records) count += isEvent(record, channel, event) ? 1 : 0;
    return count;
}

int countImages(const Records& records) {
    int count = 0;
    for (const CallbackRecord& record : records) count += record.channel == Channel::Image ? 1 : 0;
    return count;
}

int findEvent(const Records& records, Channel channel, int32_t event, int nth) {
    return findNth(records, nth, [&](const CallbackRecord& r) { return isEvent(r, channel, event); });
}

int findImage(const Records& records, int nth) {
    return findNth(records, nth, [](const CallbackRecord& r) { return r.channel == Channel::Image; });
}
