// The lines the tool prints: one per event or image, each led by the time
// in seconds since the tool started.
#ifndef TOOLS_EVENTPRINTER_H
#define TOOLS_EVENTPRINTER_H

#include <cstdint>
#include <string>

#include "tools/capture/EventQueue.h"

// Takes the moment the printed times count from.
void startToolClock();

// The time of a tick since startToolClock, in seconds.
double toolSeconds(uint32_t tick);

// "[   1.234]": the time of a tick since startToolClock.
std::string timestamp(uint32_t tick);

// The text with every byte outside printable ASCII written as \xNN, so a
// serial number cannot put control characters on the terminal.
std::string printable(const std::string& text);

// "SPOOF_SCORE=17", "(empty)" or "unavailable: CAP_..." when the device
// would not say.
std::string captureInfoText(const ImageDetails& image);

// "[   0.412] Futr12345678 event 21 sensor plugged, serial 12345678ABC, version ..."
std::string formatStatus(const ToolEvent& event);

// "[   1.360] Futr12345678 image 3 320x480 fingerprint, quality 85, capture info SPOOF_SCORE=17,"
// followed by what became of it (" saved PATH" or a failure); a quality
// below 0 (none computed) is left out.
std::string formatImage(const ToolEvent& event, unsigned sequence, bool allZero, int quality,
                        const std::string& outcome);

// "[   1.360] Futr12345678 image 3: press more firmly": what the person at
// the scanner should do differently, read from that image.
std::string formatPrompt(const ToolEvent& event, unsigned sequence, const std::string& prompt);

#endif
