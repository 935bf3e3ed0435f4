// A delivered image as the capture report lists it.
#ifndef TOOLS_REPORTENTRY_H
#define TOOLS_REPORTENTRY_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/files/CaptureReport.h"
#include "tools/capture/EventQueue.h"
#include "tools/capture/QualityGate.h"

// "1.234 s": a tick as the report shows it, counted as the timeline counts.
std::string reportTime(uint32_t tick);

ReportImage reportEntry(const ToolEvent& event, unsigned number, bool fakeFinger, const ImageQuality& quality,
                        const std::vector<std::string>& fileNames);

#endif
