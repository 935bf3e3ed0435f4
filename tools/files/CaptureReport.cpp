#include "tools/files/CaptureReport.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "tools/files/ImageFiles.h"
#include "imaging/HalfSize.h"
#include "imaging/PngCodec.h"
#include "platform/diagnostics.h"

namespace {

const int kThumbnailWidth = 160;

// Every text on the page comes from the plug-in or the scanner: escaped, so
// that a serial number cannot become markup.
std::string html(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string base64(const std::vector<unsigned char>& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned value = static_cast<unsigned>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) value |= static_cast<unsigned>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) value |= bytes[i + 2];
        out += kDigits[(value >> 18) & 63];
        out += kDigits[(value >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(value >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[value & 63] : '=';
    }
    return out;
}

// Prints at half size; smaller images as they are.
GreyImage thumbnailOf(const GreyImage& image) {
    return image.width < 2 * kThumbnailWidth ? image : halfSize(image);
}

const char* const kStyle =
    "body{font-family:sans-serif;margin:24px;color:#1b1f23;background:#fff}"
    "h1{font-size:22px}h2{font-size:18px;margin-top:28px}"
    "table{border-collapse:collapse;margin:8px 0 16px}"
    "th{background:#1f3a5f;color:#fff;text-align:left;padding:6px 12px}"
    "td{border-bottom:1px solid #b0b8c0;padding:6px 12px;vertical-align:top}"
    "img.thumb{display:block;border:4px solid #2e7d32}"
    "tr.poor img.thumb{border-color:#e65100}tr.fake img.thumb{border-color:#c62828}"
    ".mark{display:inline-block;font-weight:bold;color:#fff;padding:2px 6px;border-radius:3px}"
    ".mark.fake{background:#c62828}.mark.poor{background:#e65100}"
    ".quality{font-size:20px;font-weight:bold}td.time{white-space:nowrap;font-family:monospace}";

std::string cell(const std::string& text, const char* cls = nullptr) {
    return std::string("<td") + (cls ? std::string(" class=\"") + cls + "\"" : "") + ">" + text + "</td>";
}

}  // namespace

std::pair<std::string, std::string> splitTimelineLine(const std::string& line) {
    size_t close = line.find("] ");
    if (line.empty() || line[0] != '[' || close == std::string::npos) return {"", line};
    std::string time = line.substr(1, close - 1);
    time.erase(0, time.find_first_not_of(' '));
    return {time + " s", line.substr(close + 2)};
}

CaptureReport::CaptureReport(std::string directory, std::string title, int poorBelow)
    : directory_(std::move(directory)), title_(std::move(title)), poorBelow_(poorBelow) {}

void CaptureReport::addSensor(const ReportSensor& sensor) { sensors_.push_back(sensor); }

void CaptureReport::addTimelineLine(const std::string& line) { timeline_.push_back(line); }

void CaptureReport::addImage(const ReportImage& image, const GreyImage& pixels) {
    Entry entry{image, "", 0, 0};
    GreyImage small = thumbnailOf(pixels);
    std::vector<unsigned char> png;
    std::string error;
    if (hasPixels(small) && encodeGreyPng(small, png, error)) {
        entry.thumbnail = "data:image/png;base64," + base64(png);
        entry.thumbnailWidth = kThumbnailWidth;
        entry.thumbnailHeight = static_cast<int>(static_cast<long long>(kThumbnailWidth) * small.height / small.width);
    }
    images_.push_back(std::move(entry));
}

std::string CaptureReport::page() const {
    std::string p = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<title>Capture report</title><style>" +
                    std::string(kStyle) + "</style></head><body>\n";
    p += "<h1>Capture report</h1><p>" + html(title_) + "</p>\n";
    p += "<h2>Sensors</h2><table class=\"sensors\"><tr><th>Plugged at</th><th>Sensor id</th><th>Serial "
         "number</th><th>Version</th></tr>\n";
    for (const ReportSensor& s : sensors_)
        p += "<tr>" + cell(html(s.time), "time") + cell(html(s.sensorId)) + cell(html(s.serialNumber)) +
             cell(html(s.version)) + "</tr>\n";
    p += "</table>\n<h2>Images</h2><p>Quality from 0 (unusable) to 100; a print below " + std::to_string(poorBelow_) +
         " is marked poor, with the features that pulled it down.</p><table class=\"images\"><tr><th>Image</th><th>Number</th><th>Time</th><th>Capture "
         "property</th><th>Quality</th><th>Saved as</th></tr>\n";
    for (const Entry& e : images_) {
        const ReportImage& i = e.image;
        std::string thumb = e.thumbnail.empty()
                                ? std::string("(no pixels)")
                                : "<img class=\"thumb\" src=\"" + e.thumbnail + "\" width=\"" +
                                      std::to_string(e.thumbnailWidth) + "\" height=\"" +
                                      std::to_string(e.thumbnailHeight) + "\" alt=\"image " +
                                      std::to_string(i.number) + "\">";
        std::string quality = "<span class=\"quality\">" + std::to_string(i.quality) + "</span>";
        if (i.fakeFinger) quality += "<br><span class=\"mark fake\">fake finger</span>";
        if (i.poor) quality += "<br><span class=\"mark poor\">poor print</span>";
        if (!i.fakeFinger && !i.shortfall.empty()) quality += "<br>" + html(i.shortfall);
        std::string files;
        for (const std::string& f : i.files) files += "<a href=\"" + html(f) + "\">" + html(f) + "</a><br>";
        p += std::string("<tr class=\"") + (i.fakeFinger ? "fake" : i.poor ? "poor" : "good") + "\">" +
             cell(thumb) + cell(std::to_string(i.number)) + cell(html(i.time) + "<br>" + html(i.wallClock), "time") +
             cell(html(i.captureInfo)) + cell(quality) + cell(files) + "</tr>\n";
    }
    p += "</table>\n<h2>Timeline</h2><table class=\"timeline\"><tr><th>Time</th><th>Event</th></tr>\n";
    for (const std::string& line : timeline_) {
        std::pair<std::string, std::string> parts = splitTimelineLine(line);
        p += "<tr>" + cell(html(parts.first), "time") + cell(html(parts.second)) + "</tr>\n";
    }
    return p + "</table>\n</body></html>\n";
}

bool CaptureReport::write(std::string& error) const {
    return writeWholeFile((std::filesystem::u8path(directory_) / fileName()).u8string(), page(), error);
}
