// The one capture object and the one list through which it is handed out.
#ifndef EXPORTS_PLUGINLIST_H
#define EXPORTS_PLUGINLIST_H

#include "ZoCapture.h"

// Creates the object if there is none (guarded against two threads) and
// writes [object, null], or [null, null] when it cannot be created.
ZoCaptureBase** handOutCaptureObject();
// Writes null into the first entry.
ZoCaptureBase** emptyPluginList();

#endif
