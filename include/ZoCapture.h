// Public interface of the fingerprint-capture plug-in: what a host compiles
// against. The binary interface is fixed here and nowhere else.
//
// Loading: the host loads the plug-in library, calls getSensorInfoList() to
// learn the USB sensors served, and getCapPlugins() (or getCapPluginsEx()) to
// obtain a null-terminated list holding the one capture object.
//
// Threads: the host may call the interface from any of its threads, also
// from several at once; initialize, finalize and destruction are serialised
// with one another. The plug-in creates one thread of its own per
// initialized object, the monitor thread, and every callback runs on it. No
// lock that a callback's calls need is held while it runs, so a callback may
// call startCapture, stopCapture and the information operations; finalize
// called from a callback is refused with CAP_ERR_CALLER_IS_MONITOR (or
// CAP_ERR_NOT_READY once another thread's finalize is under way), initialize
// with CAP_ERR_ALREADY_INITIALIZED. A callback may destroy the object; while
// another thread's finalize is under way, that finalize completes it.
//
// Stopping: stopCapture and finalize called on a host thread return only
// once no callback of that capture runs or will run (finalize: no callback at
// all), so the host may free what its callbacks use as soon as they return.
// They wait for the callback under way: never call them while holding a lock
// that your callbacks take. Called from a callback they return at once.
//
// Unloading: the library may be unloaded once finalize has returned, and
// also as soon as a callback has destroyed the object: the monitor thread
// keeps the library loaded until it has left the plug-in's code (on Windows
// it holds a reference to the DLL that it gives up as it exits; elsewhere the
// library then stays loaded until the process ends).
//
// Buffers: the sensor id given to a callback and the pixels given to the
// image callback belong to the plug-in and are valid only during the call.
// getIdPrefix and getSerialNumber hand out addresses of the object's own
// buffers: valid for the life of the object; the serial number text changes
// at the next identification of a scanner. getCaptureInfo and getVersionInfo
// copy into the caller's buffer *out, which must hold at least 32 and 79 bytes.
#ifndef ZOCAPTURE_H
#define ZOCAPTURE_H

#include <cstdint>

// Calling convention of the host callbacks. x86-64 has one convention; a
// 32-bit host that uses another changes this one line.
#if defined(_WIN32) && !defined(_WIN64)
#define ZOCAP_CALLBACK __cdecl
#else
#define ZOCAP_CALLBACK
#endif

#if defined(_WIN32)
#define ZOCAP_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define ZOCAP_EXPORT __attribute__((visibility("default")))
#else
#define ZOCAP_EXPORT
#endif

// Result codes. -2, -3, -5 and -13 are never answered.
enum : int32_t {
    CAP_OK = 0,
    CAP_ERR_LIBRARY = -1,
    CAP_ERR_WRONG_SENSOR = -4,
    CAP_ERR_NOT_SUPPORTED = -6,
    CAP_ERR_ALREADY_INITIALIZED = -7,
    CAP_ERR_THREAD = -8,
    CAP_ERR_NOT_READY = -9,
    CAP_ERR_CALLER_IS_MONITOR = -10,
    CAP_ERR_ALREADY_CAPTURING = -11,
    CAP_ERR_NOT_CAPTURING = -12,
    CAP_ERR_INVALID_ARGUMENT = -14
};

// Event codes: the second argument of a CapStatusCallback.
enum : int32_t {
    CAP_EVENT_FINGER_REMOVED = 10,
    CAP_EVENT_FINGER_PLACED = 11,
    CAP_EVENT_SENSOR_UNPLUGGED = 20,
    CAP_EVENT_SENSOR_PLUGGED = 21
};

typedef void(ZOCAP_CALLBACK* CapStatusCallback)(const char* sensorId, int32_t event);
typedef void(ZOCAP_CALLBACK* CapImageCallback)(const char* sensorId, int32_t width, int32_t height,
                                               const unsigned char* pixels, int32_t xResolution, int32_t yResolution);

// Slot 0 of the table. A Windows host expects MSVC's layout: one slot, the
// scalar deleting destructor (flags bit 0: also free the memory; answers the
// object's address). Compilers using the Itanium ABI emit two slots for a
// virtual destructor, so when such a compiler targets Windows slot 0 is
// declared as that one function instead, and the destructor is not virtual.
#if defined(_WIN32) && !defined(_MSC_VER)
#define ZOCAP_MSVC_TABLE_ON_ITANIUM 1
#define ZOCAP_DESTRUCTOR_SLOT(Class)                             \
public:                                                          \
    virtual Class* scalarDeletingDestructor(unsigned int flags); \
                                                                 \
protected:                                                       \
    ~Class();                                                    \
                                                                 \
public:
#else
#define ZOCAP_MSVC_TABLE_ON_ITANIUM 0
#define ZOCAP_DESTRUCTOR_SLOT(Class) \
public:                              \
    virtual ~Class();
#endif

// The capture interface. The host reaches each operation by its position, so
// neither the order nor the arguments of any operation may change.
class ZoCaptureBase {
    ZOCAP_DESTRUCTOR_SLOT(ZoCaptureBase)
    virtual int32_t startCapture(const char* sensorId, CapStatusCallback captureStatusCallback,
                                 CapImageCallback imageCallback, int32_t context) = 0;
    virtual int32_t stopCapture(const char* sensorId) = 0;
    virtual int32_t initialize(CapStatusCallback statusCallback) = 0;
    virtual int32_t finalize() = 0;
    virtual const char* getIdPrefix() = 0;
    virtual int32_t getSerialNumber(const char* sensorId, char** out) = 0;
    virtual int32_t reserved7(int32_t) = 0;
    virtual bool reserved8();
    virtual int32_t reserved9(int32_t, int32_t);
    virtual int32_t getCaptureInfo(const char* sensorId, char** out);
    virtual int32_t getVersionInfo(const char* sensorId, char** out);
    virtual int32_t setParameters(const char* sensorId, const char* parameters);
    virtual int32_t reserved13(int32_t, int32_t);
    virtual int32_t reserved14(int32_t, int32_t);
    virtual int32_t reserved15(int32_t, int32_t);
    virtual int32_t reserved16(int32_t, int32_t);
    virtual int32_t reserved17(int32_t, int32_t);
    virtual int32_t reserved18(int32_t, int32_t);
    virtual int32_t reserved19(int32_t, int32_t);
    virtual int32_t reserved20(int32_t, int32_t) = 0;
    virtual int32_t reserved21(int32_t, int32_t) = 0;
    virtual int32_t reserved22(int32_t, int32_t) = 0;
    virtual int32_t reserved23(int32_t, int32_t) = 0;
    virtual int32_t reserved24(int32_t, int32_t) = 0;
    virtual int32_t reserved25(int32_t, int32_t) = 0;
    virtual int32_t reserved26(int32_t, int32_t) = 0;
    virtual int32_t getReservedValue(int32_t, int32_t* out) = 0;
    virtual int32_t reserved28(int32_t, int32_t) = 0;
    virtual int32_t reserved29(int32_t, int32_t) = 0;
    virtual int32_t reserved30(int32_t, int32_t) = 0;
    virtual int32_t reserved31(int32_t, int32_t) = 0;
    virtual int32_t reserved32(int32_t, int32_t, int32_t) = 0;
    virtual int32_t reserved33(int32_t, int32_t, int32_t) = 0;
};

// Destroys a capture object whichever table layout the compiler produced.
inline void zoCaptureDestroy(ZoCaptureBase* capture) {
#if ZOCAP_MSVC_TABLE_ON_ITANIUM
    if (capture) capture->scalarDeletingDestructor(1u);
#else
    delete capture;
#endif
}

struct SensorInfo {
    int32_t vendorId;
    int32_t productId;
    uint8_t flag;
};

extern "C" {
// Null-terminated table of the supported sensors; the same address always.
ZOCAP_EXPORT SensorInfo** getSensorInfoList();
// The one null-terminated list [capture object, null]; the same array always.
ZOCAP_EXPORT ZoCaptureBase** getCapPlugins();
// As getCapPlugins for a served pair (-1, -1 meaning any); otherwise the list
// is emptied. vendorId 0x1491 with productId 0x0020 or 0x0088 is served.
ZOCAP_EXPORT ZoCaptureBase** getCapPluginsEx(int32_t vendorId, int32_t productId);
}

typedef SensorInfo** (*GetSensorInfoListFunction)();
typedef ZoCaptureBase** (*GetCapPluginsFunction)();
typedef ZoCaptureBase** (*GetCapPluginsExFunction)(int32_t vendorId, int32_t productId);

#endif
