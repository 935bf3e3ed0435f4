// Unpredictable bytes from the operating system, for secrets such as the
// live page's token. The plug-in itself links none of this.
#ifndef PLATFORM_RANDOM_H
#define PLATFORM_RANDOM_H

#include <cstddef>

// Fills the buffer from the system's cryptographic source (getrandom on
// Linux, BCryptGenRandom on Windows); false, with the buffer's contents not
// to be used, when the system gives fewer bytes. Safe from any thread.
bool platformRandomBytes(void* buffer, std::size_t size);

#endif
