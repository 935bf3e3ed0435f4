#include "tools/files/CaptureReport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "tools/files/ImageFiles.h"
#include "tools/files/LocalTime.h"
#include "imaging/PngCodec.h"

// Every piece is a child of the page's body, and the body a column whose
// items the stylesheet orders by section: so each piece can be appended
// when it comes, sensors, prints and timeline lines mixed, and still show in
// its own section, and the outcome, known last, shows at the top.

namespace {

// Thumbnails about this size: a print of 320 x 480 at a third, 106 x 160.
const int kThumbnailMaxWidth = 120, kThumbnailMaxHeight = 180;
// Grey levels in a thumbnail: few enough that it compresses to a few
// kilobytes (150 prints stay well under 2 MB), enough to show the ridges.
const int kThumbnailLevels = 8;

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

// Each thumbnail pixel the mean of a square of the image's, in steps of
// kThumbnailLevels grey levels.
GreyImage thumbnailOf(const GreyImage& image) {
    const int factor = std::max({1, (image.width + kThumbnailMaxWidth - 1) / kThumbnailMaxWidth,
                                 (image.height + kThumbnailMaxHeight - 1) / kThumbnailMaxHeight});
    GreyImage small;
    small.width = std::max(1, image.width / factor);
    small.height = std::max(1, image.height / factor);
    small.xResolution = std::max(1, image.xResolution / factor);
    small.yResolution = std::max(1, image.yResolution / factor);
    small.pixels.resize(static_cast<size_t>(small.width) * static_cast<size_t>(small.height));
    const int step = 256 / kThumbnailLevels;
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) {
            int sum = 0, count = 0;
            for (int j = y * factor; j < std::min(image.height, (y + 1) * factor); ++j)
                for (int i = x * factor; i < std::min(image.width, (x + 1) * factor); ++i) {
                    sum +=
                        image
                            .pixels[static_cast<size_t>(j) * static_cast<size_t>(image.width) + static_cast<size_t>(i)];
                    ++count;
                }
            const int mean = count ? (sum + count / 2) / count : 0;
            // Black stays black: a fake finger's all-zero image must look it.
            small.pixels[static_cast<size_t>(y) * static_cast<size_t>(small.width) + static_cast<size_t>(x)] =
                static_cast<unsigned char>(mean == 0 ? 0 : std::min(255, mean / step * step + step / 2));
        }
    return small;
}

const char* const kStyle =
    "body{font-family:sans-serif;margin:24px;color:#1b1f23;background:#fff;display:flex;flex-direction:column;"
    "align-items:flex-start}"
    ".top{order:1}.settings{order:2}.sensors{order:3}.prints{order:4}.timeline{order:5}"
    "h1{font-size:22px}h2{font-size:18px;margin:28px 0 8px}p{margin:4px 0}"
    ".outcome{font-size:20px;font-weight:bold;margin:8px 0}.running{color:#555}"
    ".row{display:grid;border-bottom:1px solid #b0b8c0}.row>div{padding:6px 12px;overflow-wrap:anywhere}"
    ".head{background:#1f3a5f;color:#fff;font-weight:bold;border-bottom:none}"
    ".settings.row{grid-template-columns:220px 760px}"
    ".sensors.row{grid-template-columns:140px 220px 240px 400px}"
    ".prints.row{grid-template-columns:140px 100px 170px 150px 180px 250px 300px}"
    ".timeline.row{grid-template-columns:120px 1160px}"
    ".prints.more{border-bottom:1px dotted #b0b8c0}.prints.more>div{padding-top:0}"
    "img.thumb{display:block;border:4px solid #2e7d32}"
    ".poor img.thumb{border-color:#e65100}.fake img.thumb{border-color:#c62828}"
    ".mark{display:inline-block;font-weight:bold;color:#fff;padding:2px 6px;border-radius:3px}"
    ".mark.fake{background:#c62828}.mark.poor{background:#e65100}.prompt{font-weight:bold}"
    ".quality{font-size:20px;font-weight:bold}.time{white-space:nowrap;font-family:monospace}";

std::string cell(const std::string& content, const char* cls = nullptr) {
    return std::string("<div") + (cls ? std::string(" class=\"") + cls + "\"" : "") + ">" + content + "</div>";
}

std::string row(const std::string& section, const std::string& cells, const std::string& extra = "") {
    return "<div class=\"" + section + " row" + (extra.empty() ? "" : " " + extra) + "\">" + cells + "</div>\n";
}

std::string counted(unsigned n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string joinedWithAnd(const std::vector<std::string>& parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

std::string dateText(std::chrono::system_clock::time_point when) {
    return localTimeText(when, "%Y-%m-%d %H:%M:%S %z", "(unknown)");
}

std::string thumbnailCell(const ReportImage& image, const GreyImage& pixels) {
    GreyImage small = hasPixels(pixels) ? thumbnailOf(pixels) : GreyImage();
    std::vector<unsigned char> png;
    std::string error;
    if (!hasPixels(small) || !encodeGreyPng(small, png, error)) return cell("(no pixels)");
    return cell("<img class=\"thumb\" src=\"data:image/png;base64," + base64(png) + "\" width=\"" +
                std::to_string(small.width) + "\" height=\"" + std::to_string(small.height) + "\" alt=\"image " +
                std::to_string(image.number) + "\">");
}

std::string qualityCell(const ReportImage& i) {
    std::string quality = "<span class=\"quality\">" + std::to_string(i.quality) + "</span>";
    if (i.fakeFinger) quality += "<br><span class=\"mark fake\">fake finger</span>";
    if (i.poor)
        quality += "<br><span class=\"mark poor\">" +
                   std::string(i.turnedAway ? "poor print, touched again" : "poor print") + "</span>";
    if (!i.prompt.empty()) quality += "<br><span class=\"prompt\">" + html(i.prompt) + "</span>";
    if (!i.fakeFinger && !i.shortfall.empty()) quality += "<br>" + html(i.shortfall);
    return cell(quality);
}

std::string filesCell(const ReportImage& i) {
    std::string files;
    for (const std::string& f : i.files) files += "<a href=\"" + html(f) + "\">" + html(f) + "</a><br>";
    return cell(files);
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

CaptureReport::~CaptureReport() {
    if (file_ != kPlatformNoFile) platformCloseFile(file_);
}

bool CaptureReport::start(std::chrono::system_clock::time_point when, const std::vector<ReportSetting>& settings,
                          std::string& error) {
    std::string head =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<title>Capture report</title><style>" +
        std::string(kStyle) + "</style></head><body>\n";
    head += "<h1 class=\"top\">Capture report</h1>\n<p class=\"top\">" + html(title_) + "</p>\n";
    head += "<p class=\"top running\">The session is still running: reload the page to see what has come since.</p>\n";
    head += "<h2 class=\"settings\">Session</h2>\n" + row("settings", cell("Started") + cell(html(dateText(when))));
    for (const ReportSetting& s : settings) head += row("settings", cell(html(s.first)) + cell(html(s.second)));
    const std::filesystem::path final = platformFileSystemPath(directory_) / fileName();
    std::filesystem::path partial = final;
    partial += ".partial";
    const bool written = writeWholeFile(partial.u8string(), head, error);
    std::error_code failed;
    if (written) std::filesystem::rename(partial, final, failed);
    if (written && !failed) file_ = platformOpenForAppend(final.u8string().c_str());
    if (!written || failed || file_ == kPlatformNoFile) {
        if (written) error = "cannot write " + final.u8string() + (failed ? ": " + failed.message() : std::string());
        std::filesystem::remove(partial, failed);
        return false;
    }
    size_ = head.size();
    return true;
}

// After the first failure the page grows no more, so that it never names an
// image past one it lost; the failed part is cut off.
void CaptureReport::append(const std::string& text, bool afterFailure) {
    if (file_ == kPlatformNoFile || (!appendError_.empty() && !afterFailure)) return;
    std::string reason;
    if (platformAppendWhole(file_, text.data(), text.size(), reason)) {
        size_ += text.size();
        return;
    }
    const std::filesystem::path page = platformFileSystemPath(directory_) / fileName();
    std::error_code ignored;
    std::filesystem::resize_file(page, size_, ignored);
    if (appendError_.empty()) appendError_ = "cannot add to " + page.u8string() + ": " + reason;
}

void CaptureReport::addSensor(const ReportSensor& sensor) {
    if (!appendError_.empty()) return;
    std::string text;
    if (!sensorsShown_) {
        sensorsShown_ = true;
        text +=
            "<h2 class=\"sensors\">Sensors</h2>\n" +
            row("sensors", cell("Plugged at") + cell("Sensor id") + cell("Serial number") + cell("Version"), "head");
    }
    text += row("sensors", cell(html(sensor.time), "time") + cell(html(sensor.sensorId)) +
                               cell(html(sensor.serialNumber)) + cell(html(sensor.version)));
    append(text);
    if (appendError_.empty()) ++sensors_;
}

void CaptureReport::addTimelineLine(const std::string& line) {
    std::string text;
    if (!timelineShown_) {
        timelineShown_ = true;
        text += "<h2 class=\"timeline\">Timeline</h2>\n" + row("timeline", cell("Time") + cell("Event"), "head");
    }
    std::pair<std::string, std::string> parts = splitTimelineLine(line);
    append(text + row("timeline", cell(html(parts.first), "time") + cell(html(parts.second))));
}

void CaptureReport::printsHeader() {
    if (printsShown_) return;
    printsShown_ = true;
    append("<h2 class=\"prints\">Prints</h2>\n<p class=\"prints\">Quality from 0 (unusable) to 100; a print below " +
           std::to_string(poorBelow_) +
           " is marked poor, with what to do about it and the features that pulled it down.</p>\n" +
           row("prints",
               cell("Image") + cell("Number") + cell("Time") + cell("Sensor") + cell("Capture property") +
                   cell("Quality") + cell("Saved as"),
               "head"));
}

void CaptureReport::addImage(const ReportImage& i, const GreyImage& pixels) {
    if (!appendError_.empty()) return;
    appendImageRow(i, pixels);
    // A row cut off is no print of the page's outcome either.
    if (!appendError_.empty()) return;
    ++images_;
    if (i.fakeFinger) {
        fakeTouches_.insert(i.touch);
    } else if (i.turnedAway) {
        ++turnedAway_;
    } else {
        ++prints_;
        if (i.poor) ++poorKept_;
        printScanners_.insert(i.sensorId);
    }
}

void CaptureReport::appendImageRow(const ReportImage& i, const GreyImage& pixels) {
    printsHeader();
    const bool sameTouch = i.touch != 0 && i.touch == lastTouch_ && i.sensorId == lastTouchSensor_;
    lastTouch_ = i.touch;
    lastTouchSensor_ = i.sensorId;
    const std::string verdict = i.fakeFinger ? "fake" : i.poor ? "poor" : "good";
    const std::string times = cell(html(i.time) + "<br>" + html(i.wallClock), "time");
    // Later images of one touch (a fake finger lying there) go under the
    // first, without a picture of their own.
    if (sameTouch) {
        append(row("prints",
                   cell("") + cell(std::to_string(i.number)) + times + cell("") + cell(html(i.captureInfo)) +
                       cell(std::to_string(i.quality)) + filesCell(i),
                   verdict + " more"));
        return;
    }
    append(row("prints",
               thumbnailCell(i, pixels) + cell(std::to_string(i.number)) + times + cell(html(i.sensorId)) +
                   cell(html(i.captureInfo)) + qualityCell(i) + filesCell(i),
               verdict));
}

std::string CaptureReport::outcome() const {
    std::vector<std::string> away;
    if (turnedAway_ > 0) away.push_back(counted(turnedAway_, "poor print", "poor prints"));
    const unsigned fakes = static_cast<unsigned>(fakeTouches_.size());
    if (fakes > 0) away.push_back(counted(fakes, "fake finger", "fake fingers"));
    const std::string turned = away.empty() ? "" : joinedWithAnd(away) + " turned away";
    if (prints_ > 0) {
        std::string text = counted(prints_, "print", "prints") + " of " +
                           counted(static_cast<unsigned>(printScanners_.size()), "scanner", "scanners");
        if (poorKept_ > 0) text += " (" + std::to_string(poorKept_) + " poor)";
        return turned.empty() ? text : text + ", " + turned;
    }
    if (sensors_ == 0) return "No prints: no scanner was plugged in.";
    if (images_ == 0)
        return sensors_ == 1
                   ? "No prints: no finger was placed on the scanner."
                   : "No prints: no finger was placed on any of the " + std::to_string(sensors_) + " scanners.";
    return "No prints kept: " + turned + ".";
}

bool CaptureReport::finish(std::chrono::system_clock::time_point when, const std::string& ended, std::string& error) {
    if (file_ == kPlatformNoFile) return appendError_.empty();
    append("<style>.running{display:none}</style>\n<p class=\"top outcome\">" + html(outcome()) +
               "</p>\n<p class=\"top\">Ended " + html(dateText(when)) + (ended.empty() ? "" : ": " + html(ended)) +
               ".</p>\n</body></html>\n",
           true);
    platformCloseFile(file_);
    file_ = kPlatformNoFile;
    if (appendError_.empty()) return true;
    error = appendError_;
    return false;
}
