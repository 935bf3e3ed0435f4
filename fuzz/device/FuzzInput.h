// The fuzz input read front to back by whichever thread holds the turn;
// past its end every read gives zeros.
#ifndef FUZZ_DEVICE_FUZZINPUT_H
#define FUZZ_DEVICE_FUZZINPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzInput {
public:
    void reset(const uint8_t* data, size_t size) {
        data_ = data;
        size_ = size;
        used_ = 0;
    }
    bool exhausted() const { return used_ >= size_; }
    uint8_t byte() { return exhausted() ? 0 : data_[used_++]; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
    int32_t i32() {
        uint32_t bits = u32();
        int32_t value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    void bytes(void* out, size_t count) {
        unsigned char* to = static_cast<unsigned char*>(out);
        for (size_t i = 0; i < count; ++i) to[i] = byte();
    }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t used_ = 0;
};

#endif
