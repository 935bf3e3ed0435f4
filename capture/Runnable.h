// Something a thread runs.
#ifndef CAPTURE_RUNNABLE_H
#define CAPTURE_RUNNABLE_H

#include <cstdint>

class Runnable {
public:
    virtual ~Runnable();
    virtual int32_t run() = 0;
};

#endif
