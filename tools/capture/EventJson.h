// The --json objects of a session's events, beside the lines EventPrinter
// makes of the same events (fields in docs/INTEGRATION.md).
#ifndef TOOLS_EVENTJSON_H
#define TOOLS_EVENTJSON_H

#include <string>
#include <vector>

#include "ZoCapture.h"
#include "tools/capture/EventQueue.h"
#include "tools/capture/QualityGate.h"
#include "tools/cli/JsonLines.h"

// A session's object of that type, timed at the event: "sensor" and, from
// the tool's clock, "seconds" since it started.
JsonObject eventObject(const std::string& type, const ToolEvent& event);

// {"type":"event","code":21,"name":"sensor plugged","serial":...,"version":...}
JsonObject statusJson(const ToolEvent& event);

// {"type":"image","number":3,"width":320,...,"fake":false,"quality":85,"files":[...]}
JsonObject imageJson(const ToolEvent& event, unsigned number, bool allZero, const ImageQuality* quality,
                     const std::vector<std::string>& files);

// An answer of the plug-in: its text, or null and the result code's name.
JsonObject answerJson(int32_t result, const std::string& answer);

// The sensor table's rows: {"type":"sensor","vendorId":4779,"productId":...,"flag":...}
std::vector<JsonObject> sensorTableJson(SensorInfo** table);

#endif
