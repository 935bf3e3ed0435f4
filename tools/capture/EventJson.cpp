#include "tools/capture/EventJson.h"

#include "imaging/quality/Quality.h"
#include "tools/capture/EventPrinter.h"
#include "tools/capture/PluginHost.h"
#include "tools/cli/ResultNames.h"

JsonObject eventObject(const std::string& type, const ToolEvent& event) {
    JsonObject object(type, event.wallTime);
    object.field("seconds", toolSeconds(event.tick));
    return event.sensorId.empty() ? object.null("sensor") : object.field("sensor", event.sensorId);
}

JsonObject answerJson(int32_t result, const std::string& answer) {
    JsonObject object;
    if (result == CAP_OK) return object.field("value", answer);
    return object.null("value").field("result", resultName(result));
}

JsonObject statusJson(const ToolEvent& event) {
    JsonObject object = eventObject("event", event).field("code", event.event).field("name", eventName(event.event));
    if (event.event == CAP_EVENT_SENSOR_PLUGGED)
        object.field("serial", answerJson(event.plugged.serialResult, event.plugged.serialNumber))
            .field("version", answerJson(event.plugged.versionResult, event.plugged.version));
    return object;
}

JsonObject imageJson(const ToolEvent& event, unsigned number, bool allZero, const ImageQuality* quality,
                     const std::vector<std::string>& files) {
    const ImageDetails& image = event.image;
    JsonObject object = eventObject("image", event)
                            .field("number", number)
                            .field("width", image.width)
                            .field("height", image.height)
                            .field("xResolution", image.xResolution)
                            .field("yResolution", image.yResolution)
                            .field("fake", allZero)
                            .field("captureInfo", answerJson(image.captureInfoResult, image.captureInfo));
    if (quality) {
        JsonObject features;
        for (int i = 0; i < kQualityFeatureCount; ++i)
            features.field(qualityFeatureName(static_cast<QualityFeature>(i)), quality->assessment.feature[i]);
        object.field("quality", quality->assessment.score).field("features", features).field("poor", quality->poor);
    } else {
        object.null("quality");
    }
    return object.field("saved", !files.empty()).field("files", files);
}

std::vector<JsonObject> sensorTableJson(SensorInfo** table) {
    std::vector<JsonObject> rows;
    for (int i = 0; table && i < kMaxSensorEntries && table[i]; ++i)
        rows.push_back(JsonObject("sensor")
                           .field("vendorId", table[i]->vendorId)
                           .field("productId", table[i]->productId)
                           .field("flag", table[i]->flag));
    return rows;
}
