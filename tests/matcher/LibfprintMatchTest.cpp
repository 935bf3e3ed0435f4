// Synthetic fingers through a real matcher: libfprint's virtual image device
// enrols each finger from several impressions and verifies others, with its
// built-in minutiae matcher deciding; genuine impressions must be accepted,
// other fingers refused.
#include <gtest/gtest.h>

#include <fprint.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "emulator/print/Impression.h"
#include "emulator/print/SyntheticFinger.h"

namespace {

const int kWidth = 320;
const int kHeight = 480;
const int kFingers = 20;
const int kGenuinePerFinger = 3;
const uint64_t kImpostorImpressions = 2;

std::vector<unsigned char> impression(uint64_t finger, uint64_t impression) {
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight);
    auto drawn = emu::cachedSyntheticFinger(finger, emu::naturalPatternClass(finger));
    emu::renderImpression(pixels.data(), kWidth, kHeight, pixels.size(), *drawn,
                          emu::drawImpressionPose(finger, impression));
    return pixels;
}

// The matcher's verdicts are logged as "score S/T"; the last one seen.
struct ScoreLog {
    int score = -1, threshold = -1;
};
ScoreLog scoreLog;

GLogWriterOutput captureScores(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    for (gsize i = 0; i < count; ++i)
        if (std::strcmp(fields[i].key, "MESSAGE") == 0) {
            const char* message = static_cast<const char*>(fields[i].value);
            int score = 0, threshold = 0;
            const char* found = std::strstr(message, "score ");
            if (found && std::sscanf(found, "score %d/%d", &score, &threshold) == 2) {
                scoreLog.score = score;
                scoreLog.threshold = threshold;
            }
        }
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
        return g_log_writer_standard_streams(level, fields, count, nullptr);
    return G_LOG_WRITER_HANDLED;
}

// The client end of the device's socket: one touch is a width and a height
// as native 32-bit integers, then the pixels.
class VirtualFinger {
public:
    explicit VirtualFinger(const std::string& path) {
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                connected_ = true;
                return;
            }
            usleep(20000);
        }
    }
    ~VirtualFinger() {
        if (socket_ >= 0) ::close(socket_);
    }
    bool connected() const { return connected_; }
    bool touch(const std::vector<unsigned char>& pixels) {
        int32_t header[2] = {kWidth, kHeight};
        return sendAll(header, sizeof header) && sendAll(pixels.data(), pixels.size());
    }

private:
    bool sendAll(const void* data, size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            ssize_t sent = ::send(socket_, p, size, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            p += sent;
            size -= static_cast<size_t>(sent);
        }
        return true;
    }
    int socket_ = -1;
    bool connected_ = false;
};

// The device takes a touch only while it waits for a finger: the next
// queued touch goes out each time it starts to.
class TouchFeeder {
public:
    TouchFeeder(FpDevice* device, VirtualFinger& finger) : finger_(finger) {
        handler_ = g_signal_connect(device, "notify::finger-status", G_CALLBACK(statusChanged), this);
        device_ = device;
    }
    ~TouchFeeder() { g_signal_handler_disconnect(device_, handler_); }
    void queue(std::vector<std::vector<unsigned char>> touches) {
        touches_ = std::move(touches);
        next_ = 0;
    }
    size_t sent() const { return next_; }

private:
    static void statusChanged(FpDevice* device, GParamSpec*, gpointer data) {
        auto* self = static_cast<TouchFeeder*>(data);
        if (fp_device_get_finger_status(device) == FP_FINGER_STATUS_NEEDED && self->next_ < self->touches_.size())
            g_idle_add(sendNext, self);
    }
    static gboolean sendNext(gpointer data) {
        auto* self = static_cast<TouchFeeder*>(data);
        if (self->next_ < self->touches_.size()) self->finger_.touch(self->touches_[self->next_++]);
        return G_SOURCE_REMOVE;
    }
    FpDevice* device_;
    VirtualFinger& finger_;
    gulong handler_ = 0;
    std::vector<std::vector<unsigned char>> touches_;
    size_t next_ = 0;
};

class LibfprintMatch : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/zocap-fprint-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        socketPath_ = folder_ + "/virtual-image.socket";
        setenv("FP_VIRTUAL_IMAGE", socketPath_.c_str(), 1);
        // GLib takes one writer a process.
        static const bool writerSet = (g_log_set_writer_func(captureScores, nullptr, nullptr), true);
        (void)writerSet;
        context_ = fp_context_new();
        GPtrArray* devices = fp_context_get_devices(context_);
        for (guint i = 0; devices && i < devices->len; ++i) {
            FpDevice* candidate = FP_DEVICE(g_ptr_array_index(devices, i));
            if (std::strcmp(fp_device_get_driver(candidate), "virtual_image") == 0) device_ = candidate;
        }
        ASSERT_NE(device_, nullptr) << "libfprint offers no virtual image device";
        GError* error = nullptr;
        ASSERT_TRUE(fp_device_open_sync(device_, nullptr, &error)) << (error ? error->message : "");
        finger_ = new VirtualFinger(socketPath_);
        ASSERT_TRUE(finger_->connected());
        feeder_ = new TouchFeeder(device_, *finger_);
    }
    void TearDown() override {
        delete feeder_;
        delete finger_;
        if (device_) fp_device_close_sync(device_, nullptr, nullptr);
        if (context_) g_object_unref(context_);
        unlink(socketPath_.c_str());
        rmdir(folder_.c_str());
    }

    static void enrolProgress(FpDevice*, gint, FpPrint*, gpointer data, GError* error) {
        if (error) ++static_cast<LibfprintMatch*>(data)->retries_;
    }

    FpPrint* enrol(uint64_t finger, bool oneImpression = false) {
        std::vector<std::vector<unsigned char>> touches;
        // More impressions than stages, for touches the device asks again for;
        // or the first alone, at every stage, for a print of one touch.
        for (uint64_t k = 0; k < 12; ++k) touches.push_back(impression(finger, oneImpression ? 0 : k));
        feeder_->queue(std::move(touches));
        GError* error = nullptr;
        FpPrint* print = fp_device_enroll_sync(device_, fp_print_new(device_), nullptr, enrolProgress, this, &error);
        if (!print) ADD_FAILURE() << "finger " << finger << " not enrolled: " << (error ? error->message : "");
        enrolledImpressions_[finger] = feeder_->sent();
        feeder_->queue({});
        return print;
    }

    // The matcher's verdict and score on one touch against one enrolled print.
    bool verify(FpPrint* enrolled, const std::vector<unsigned char>& touch, int& score) {
        feeder_->queue({touch});
        gboolean match = FALSE;
        GError* error = nullptr;
        scoreLog = ScoreLog();
        bool done = fp_device_verify_sync(device_, enrolled, nullptr, nullptr, nullptr, &match, nullptr, &error);
        score = scoreLog.score;
        if (scoreLog.threshold >= 0) threshold_ = scoreLog.threshold;
        feeder_->queue({});
        if (!done) {
            ++retries_;
            return false;
        }
        return match;
    }

    static void minutiaeFound(GObject* image, GAsyncResult* result, gpointer loop) {
        fp_image_detect_minutiae_finish(FP_IMAGE(image), result, nullptr);
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
    }

    // The minutiae libfprint's detector finds in one touch; -1 when none.
    int minutiaeIn(const std::vector<unsigned char>& touch) {
        feeder_->queue({touch});
        FpImage* image = fp_device_capture_sync(device_, TRUE, nullptr, nullptr);
        feeder_->queue({});
        if (!image) return -1;
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        fp_image_detect_minutiae(image, nullptr, minutiaeFound, loop);
        g_main_loop_run(loop);
        g_main_loop_unref(loop);
        GPtrArray* minutiae = fp_image_get_minutiae(image);
        int count = minutiae ? static_cast<int>(minutiae->len) : -1;
        g_object_unref(image);
        return count;
    }

    std::string folder_, socketPath_;
    FpContext* context_ = nullptr;
    FpDevice* device_ = nullptr;
    VirtualFinger* finger_ = nullptr;
    TouchFeeder* feeder_ = nullptr;
    int retries_ = 0;
    int threshold_ = -1;
    size_t enrolledImpressions_[kFingers] = {};
};

TEST_F(LibfprintMatch, FindsAsManyMinutiaeAsInRealPlainImpressions) {
    std::vector<int> counts;
    for (uint64_t f = 0; f < kFingers; ++f) counts.push_back(minutiaeIn(impression(100 + f, 0)));
    std::sort(counts.begin(), counts.end());
    std::printf("minutiae per print: %d to %d, median %d\n", counts.front(), counts.back(), counts[counts.size() / 2]);
    EXPECT_GE(counts[counts.size() / 2], 30);
    EXPECT_LE(counts[counts.size() / 2], 70);
}

TEST_F(LibfprintMatch, AcceptsOtherImpressionsOfTheFingerAndRefusesOtherFingers) {
    std::vector<FpPrint*> prints;
    for (uint64_t f = 0; f < kFingers; ++f) prints.push_back(enrol(f));
    for (FpPrint* p : prints) ASSERT_NE(p, nullptr);

    int genuine = 0, genuineAccepted = 0, impostor = 0, impostorAccepted = 0;
    std::vector<int> genuineScores, impostorScores;
    for (uint64_t f = 0; f < kFingers; ++f) {
        for (int k = 0; k < kGenuinePerFinger; ++k) {
            int score = -1;
            bool accepted = verify(prints[f], impression(f, enrolledImpressions_[f] + 20 + k), score);
            ++genuine;
            genuineAccepted += accepted;
            genuineScores.push_back(score);
        }
        for (uint64_t other = 0; other < kFingers; ++other)
            for (uint64_t k = 0; k < kImpostorImpressions && other != f; ++k) {
                int score = -1;
                bool accepted = verify(prints[f], impression(other, k), score);
                ++impostor;
                impostorAccepted += accepted;
                impostorScores.push_back(score);
                if (accepted)
                    std::printf("finger %d (%s) accepted impression %d of finger %d (%s): score %d\n", int(f),
                                emu::patternClassName(emu::naturalPatternClass(f)), int(k), int(other),
                                emu::patternClassName(emu::naturalPatternClass(other)), score);
            }
    }
    std::sort(genuineScores.begin(), genuineScores.end());
    std::sort(impostorScores.begin(), impostorScores.end());
    std::printf(
        "threshold %d; genuine %d of %d accepted, scores %d to %d, median %d; impostor %d of %d accepted, "
        "scores %d to %d, median %d; %d touches asked again\n",
        threshold_, genuineAccepted, genuine, genuineScores.front(), genuineScores.back(),
        genuineScores[genuineScores.size() / 2], impostorAccepted, impostor, impostorScores.front(),
        impostorScores.back(), impostorScores[impostorScores.size() / 2], retries_);
    EXPECT_GE(genuineAccepted * 100, genuine * 95);
    EXPECT_LE(impostorAccepted * 1000, impostor * 5);
    for (FpPrint* p : prints) g_object_unref(p);
}

// One touch against one touch, as a matcher compares two plain impressions:
// the enrolled print is the first impression alone.
TEST_F(LibfprintMatch, SeparatesPairsOfSingleImpressions) {
    const uint64_t kPairFingers = 20;
    std::vector<FpPrint*> prints;
    for (uint64_t f = 0; f < kPairFingers; ++f) prints.push_back(enrol(f, true));
    for (FpPrint* p : prints) ASSERT_NE(p, nullptr);
    int genuine = 0, genuineAccepted = 0, impostor = 0, impostorAccepted = 0;
    std::vector<int> genuineScores, impostorScores;
    for (uint64_t f = 0; f < kPairFingers; ++f)
        for (uint64_t other = 0; other < kPairFingers; ++other)
            for (uint64_t k = other == f ? 1 : 0; k < (other == f ? 4u : 1u); ++k) {
                int score = -1;
                bool accepted = verify(prints[f], impression(other, k), score);
                (other == f ? genuineScores : impostorScores).push_back(score);
                (other == f ? genuine : impostor) += 1;
                (other == f ? genuineAccepted : impostorAccepted) += accepted;
            }
    std::sort(genuineScores.begin(), genuineScores.end());
    std::sort(impostorScores.begin(), impostorScores.end());
    std::printf(
        "pairs: genuine %d of %d above the threshold, scores %d to %d, median %d; impostor %d of %d, "
        "scores %d to %d, median %d\n",
        genuineAccepted, genuine, genuineScores.front(), genuineScores.back(), genuineScores[genuineScores.size() / 2],
        impostorAccepted, impostor, impostorScores.front(), impostorScores.back(),
        impostorScores[impostorScores.size() / 2]);
    EXPECT_GE(genuineAccepted * 100, genuine * 98);
    EXPECT_LE(impostorAccepted * 1000, impostor * 5);
    for (FpPrint* p : prints) g_object_unref(p);
}

}  // namespace
