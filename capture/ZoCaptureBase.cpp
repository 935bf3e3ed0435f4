/*
 * Supplies the answers a capture object gives for operations its derived class does not override:
 * reserved8 says false, the others refuse with CAP_ERR_NOT_SUPPORTED. Where MSVC's table layout is
 * imitated on an Itanium ABI, it also provides the single destructor slot that MSVC expects.
 */
#include "ZoCapture.h"

#if ZOCAP_MSVC_TABLE_ON_ITANIUM
// The qualified call runs just this class's destructor, without virtual dispatch, and leaves the
// memory alone.
ZoCaptureBase* ZoCaptureBase::scalarDeletingDestructor(unsigned int flags) {
    ZoCaptureBase* self = this;
    this->ZoCaptureBase::~ZoCaptureBase();
    // Bit 0 asks for the memory to be freed too: flags 1 destroys and frees, flags 0 destroys in
    // place.
    if (flags & 1u) ::operator delete(static_cast<void*>(self));
    // The slot answers the object's address, as MSVC's does; nothing reads
    // through it.
    return self;  // NOLINT(clang-analyzer-cplusplus.NewDelete)
}
#endif

ZoCaptureBase::~ZoCaptureBase() {}

bool ZoCaptureBase::reserved8() { return false; }
int32_t ZoCaptureBase::reserved9(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
// The refusal leaves the out pointer unwritten, so a caller must look at the result before reading
// it.
int32_t ZoCaptureBase::getCaptureInfo(const char*, char**) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureBase::getVersionInfo(const char*, char**) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureBase::setParameters(const char*, const char*) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureBase::reserved13(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureBase::reserved14(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureBase::reserved15(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureBase::reserved16(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureBase::reserved17(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureBase::reserved18(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
int32_t ZoCaptureBase::reserved19(int32_t, int32_t) { return CAP_ERR_NOT_SUPPORTED; }
