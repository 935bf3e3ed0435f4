// A delivered image as the capture report lists it.
#ifndef TOOLS_REPORTENTRY_H
#define TOOLS_REPORTENTRY_H

#include <string>

#include "CaptureReport.h"
#include "EventQueue.h"
#include "QualityGate.h"

ReportImage reportEntry(const ToolEvent& event, unsigned number, bool fakeFinger, const ImageQuality& quality,
                        const std::string& fileName);

#endif
