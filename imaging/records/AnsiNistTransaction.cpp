#include "imaging/records/AnsiNistTransaction.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "imaging/records/AnsiNistRecord.h"
#include "imaging/Failure.h"
#include "imaging/PngCodec.h"
#include "imaging/wsq/WsqCodec.h"

using imaging::fail;

namespace {

using an2k::Field;
using an2k::Record;

const char kVersion2011[] = "0500";
const char kNoFixedResolution[] = "00.00";
const int kLargestLineLength = 99999;
const int kLargestScale = 99999;
const int kImageRecordType = 14;
const int kQualityField = 24;
// No vendor of quality algorithms is registered for us: the unassigned code,
// and our figure's product code.
const char* const kQualityVendor = "0000";
const char* const kQualityProduct = "1";
// Quality values beside a figure: none computed, computing it failed.
const int kQualityValueNotComputed = 254, kQualityValueFailed = 255;
const char kWsqLabel[] = "WSQ20";
const char kPngLabel[] = "PNG";
const char kUncompressedLabel[] = "NONE";

std::string withUnits(const std::string& a, const std::string& b) { return a + an2k::kUnitSeparator + b; }

bool isDigits(const std::string& text, std::size_t smallest, std::size_t largest) {
    return text.size() >= smallest && text.size() <= largest &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number written with digits only, as every numeric field is.
bool readNumber(const std::string& text, std::size_t largestDigits, int& value) {
    if (!isDigits(text, 1, largestDigits)) return false;
    value = std::stoi(text);
    return true;
}

bool isDate(const std::string& text) {
    if (!isDigits(text, 8, 8)) return false;
    const int year = std::stoi(text.substr(0, 4)), month = std::stoi(text.substr(4, 2)),
              day = std::stoi(text.substr(6, 2));
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return !(month == 2 && day == 29 && !leap);
}

// Text a receiver accepts in an identifier: printable 7-bit, no separator.
bool isPlainText(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

bool isTransactionType(const std::string& text) {
    return !text.empty() && text.size() <= 16 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

std::string writingProblem(const GreyImage& image, const AnsiNistOptions& o) {
    if (!hasPixels(image)) return "no pixels to save";
    if (image.width < kSmallestAnsiNistSide || image.height < kSmallestAnsiNistSide ||
        image.width > kLargestLineLength || image.height > kLargestLineLength)
        return "the image is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
               " pixels; a Type-14 record takes 10 to 99999 each way";
    if (image.xResolution <= 0 || image.yResolution <= 0 || image.xResolution > kLargestScale ||
        image.yResolution > kLargestScale)
        return "no resolution to record";
    if (o.finger.fingerPosition < kFingerUnknown || o.finger.fingerPosition > kLargestFingerCode)
        return "finger position " + std::to_string(o.finger.fingerPosition) + " is not 0 to 10";
    if (!isDate(o.date)) return "the date '" + o.date + "' is not YYYYMMDD";
    if (!isTransactionType(o.parties.transactionType))
        return "the transaction type (1.004) '" + o.parties.transactionType + "' is not 1 to 16 letters";
    const struct {
        const char* what;
        const std::string& value;
    } identifiers[] = {{"destination agency (1.007)", o.parties.destinationAgency},
                       {"originating agency (1.008)", o.parties.originatingAgency},
                       {"transaction control number (1.009)", o.controlNumber}};
    for (const auto& id : identifiers)
        if (!isPlainText(id.value))
            return std::string("the ") + id.what + " must be printable ASCII, at least one character";
    return std::string();
}

std::string idcText(int idc) { return (idc < 10 ? "0" : "") + std::to_string(idc); }

Record transactionRecord(const AnsiNistOptions& o, int imageCount) {
    std::string content = withUnits("1", std::to_string(imageCount));
    for (int idc = 1; idc <= imageCount; ++idc) content += an2k::kRecordSeparator + withUnits("14", idcText(idc));
    return Record{1,
                  {{2, kVersion2011},
                   {3, content},
                   {4, o.parties.transactionType},
                   {5, o.date},
                   {7, o.parties.destinationAgency},
                   {8, o.parties.originatingAgency},
                   {9, o.controlNumber},
                   {11, kNoFixedResolution},
                   {12, kNoFixedResolution}}};
}

// 14.024, the quality metric: position, figure, the algorithm's vendor and
// its product code.
std::string qualityMetric(const FingerDescription& finger) {
    return std::to_string(finger.fingerPosition) + an2k::kUnitSeparator + std::to_string(finger.quality) +
           an2k::kUnitSeparator + kQualityVendor + an2k::kUnitSeparator + kQualityProduct;
}

Record imageRecord(const GreyImage& image, const AnsiNistOptions& o, int idc, const std::vector<unsigned char>& data) {
    const bool wsq = o.coding == AnsiNistImageCoding::Wsq;
    Record record{kImageRecordType,
                  {{2, idcText(idc)},
                   {3, "0"},  // live-scan plain
                   {4, o.parties.originatingAgency},
                   {5, o.date},
                   {6, std::to_string(image.width)},
                   {7, std::to_string(image.height)},
                   {8, "1"},  // pixels per inch
                   {9, std::to_string(image.xResolution)},
                   {10, std::to_string(image.yResolution)},
                   {11, wsq ? kWsqLabel : kPngLabel},
                   {12, "8"},
                   {13, std::to_string(o.finger.fingerPosition)},
                   {an2k::kDataField, std::string(data.begin(), data.end())}}};
    if (o.finger.quality >= 0 && o.finger.quality <= 100 && o.finger.fingerPosition != kFingerUnknown)
        record.fields.insert(record.fields.end() - 1, Field{kQualityField, qualityMetric(o.finger)});
    return record;
}

}  // namespace

std::string controlNumberFrom(const std::string& text) {
    const std::size_t kLongest = 40;
    std::string number;
    for (std::size_t at = 0; at < text.size() && number.size() < kLongest;) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.';
        number.push_back(kept ? static_cast<char>(c) : '_');
        // A UTF-8 sequence is one character: its continuation bytes go with it.
        for (++at; c >= 0xC0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;) ++at;
    }
    return number.empty() ? std::string("1") : number;
}

bool encodeAnsiNistImage(const GreyImage& image, const AnsiNistOptions& options, std::vector<unsigned char>& file,
                         std::string& error) {
    return encodeAnsiNistTransaction({AnsiNistFingerImage{image, options.finger}}, options, file, error);
}

bool encodeAnsiNistTransaction(const std::vector<AnsiNistFingerImage>& images, const AnsiNistOptions& options,
                               std::vector<unsigned char>& file, std::string& error) {
    file.clear();
    if (images.empty() || images.size() > kMostAnsiNistImages) {
        error = "a transaction holds 1 to " + std::to_string(kMostAnsiNistImages) + " images, not " +
                std::to_string(images.size());
        return false;
    }
    std::string out;
    an2k::appendRecord(transactionRecord(options, static_cast<int>(images.size())), out);
    for (std::size_t i = 0; i < images.size(); ++i) {
        AnsiNistOptions each = options;
        each.finger = images[i].finger;
        error = writingProblem(images[i].image, each);
        if (!error.empty()) return false;
        std::vector<unsigned char> data;
        WsqOptions wsq;
        wsq.bitsPerPixel = options.wsqBitsPerPixel;
        const bool encoded = options.coding == AnsiNistImageCoding::Wsq ? encodeWsq(images[i].image, data, error, wsq)
                                                                        : encodeGreyPng(images[i].image, data, error);
        if (!encoded) return false;
        an2k::appendRecord(imageRecord(images[i].image, each, static_cast<int>(i) + 1, data), out);
    }
    file.assign(out.begin(), out.end());
    return true;
}

namespace {

class TransactionChecker {
public:
    explicit TransactionChecker(AnsiNistFile& out) : out_(out) {}

    bool check(const std::vector<Record>& records, std::string& error) {
        if (records.front().type != 1)
            return fail("the first record is of type " + std::to_string(records.front().type) + ", not 1", error);
        if (!checkTransaction(records.front(), error)) return false;
        if (listed_.size() != records.size() - 1)
            return fail("the Type-1 record lists " + std::to_string(listed_.size()) + " records, the file holds " +
                            std::to_string(records.size() - 1),
                        error);
        for (std::size_t i = 1; i < records.size(); ++i)
            if (!checkListed(records[i], i, listed_[i - 1], error)) return false;
        return true;
    }

private:
    struct Listed {
        int type, idc;
    };

    // Each field at most once; the mandatory ones present.
    static bool checkFieldSet(const Record& r, const std::vector<int>& mandatory, std::string& error) {
        std::set<int> seen;
        for (const Field& f : r.fields)
            if (!seen.insert(f.number).second)
                return fail("field " + std::to_string(r.type) + "." + std::to_string(f.number) + " appears twice",
                            error);
        for (int number : mandatory)
            if (!seen.count(number) || (number != an2k::kDataField && r.find(number)->value.empty()))
                return fail("mandatory field " + std::to_string(r.type) + "." + std::to_string(number) +
                                " is missing or empty",
                            error);
        return true;
    }

    bool checkTransaction(const Record& r, std::string& error) {
        if (!checkFieldSet(r, {1, 2, 3, 4, 5, 7, 8, 9, 11, 12}, error)) return false;
        for (const Field& f : r.fields)
            for (char c : f.value)
                if (static_cast<unsigned char>(c) > 0x7F)
                    return fail("the Type-1 record holds a byte above 7 bits", error);
        out_.version = r.find(2)->value;
        static const char* const kKnown[] = {"0300", "0400", "0500", "0501", "0502"};
        if (std::none_of(std::begin(kKnown), std::end(kKnown), [&](const char* v) { return out_.version == v; }))
            return fail("version '" + out_.version + "' is not a known ANSI/NIST-ITL version", error);
        out_.transactionType = r.find(4)->value;
        if (!isTransactionType(out_.transactionType)) return fail("the transaction type is not 1 to 16 letters", error);
        out_.date = r.find(5)->value;
        if (!isDate(out_.date))
            return fail("the transaction date '" + out_.date + "' is not a valid YYYYMMDD date", error);
        out_.destinationAgency = r.find(7)->value;
        out_.originatingAgency = r.find(8)->value;
        out_.controlNumber = r.find(9)->value;
        for (int n : {11, 12}) {
            const std::string& v = r.find(n)->value;
            if (v.size() != 5 || !isDigits(v.substr(0, 2), 2, 2) || v[2] != '.' || !isDigits(v.substr(3), 2, 2))
                return fail("field 1.0" + std::to_string(n) + " is not nn.nn", error);
        }
        return readContent(r.find(3)->value, error);
    }

    bool readContent(const std::string& value, std::string& error) {
        const std::vector<std::string> subfields = an2k::split(value, an2k::kRecordSeparator);
        const std::vector<std::string> first = an2k::split(subfields.front(), an2k::kUnitSeparator);
        int count = 0, type = 0;
        if (first.size() != 2 || !readNumber(first[0], 2, type) || type != 1 || !readNumber(first[1], 3, count))
            return fail("field 1.003 does not begin with 1 and the record count", error);
        if (static_cast<std::size_t>(count) != subfields.size() - 1)
            return fail("field 1.003 counts " + std::to_string(count) + " records but lists " +
                            std::to_string(subfields.size() - 1),
                        error);
        for (std::size_t i = 1; i < subfields.size(); ++i) {
            const std::vector<std::string> items = an2k::split(subfields[i], an2k::kUnitSeparator);
            Listed listed{};
            if (items.size() != 2 || !readNumber(items[0], 2, listed.type) || !readNumber(items[1], 2, listed.idc))
                return fail("field 1.003 lists a record without its type and IDC", error);
            listed_.push_back(listed);
        }
        return true;
    }

    static bool inList(int value, std::initializer_list<int> list) {
        return std::find(list.begin(), list.end(), value) != list.end();
    }

    // Records of other tagged types (user-defined text, minutiae, ...) are
    // kept to their length and tags only: they carry no image for us.
    bool checkListed(const Record& r, std::size_t index, const Listed& listed, std::string& error) {
        if (r.type != listed.type)
            return fail("record " + std::to_string(index + 1) + " is of type " + std::to_string(r.type) +
                            " where field 1.003 lists type " + std::to_string(listed.type),
                        error);
        return r.type != kImageRecordType || checkImage(r, listed, error);
    }

    bool checkImage(const Record& r, const Listed& listed, std::string& error) {
        const std::string name = "the Type-14 record " + std::to_string(out_.images.size() + 1);
        if (r.fields.size() < 3 || r.fields[1].number != 2 || r.fields.back().number != an2k::kDataField)
            return fail(name + " does not have field 14.002 second and 14.999 last", error);
        if (!checkFieldSet(r, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, an2k::kDataField}, error)) return false;
        AnsiNistImage image;
        auto number = [&](int field, std::size_t digits, int& value) {
            return readNumber(r.find(field)->value, digits, value) ||
                   fail(name + ": field 14." + std::to_string(field) + " is not a number of at most " +
                            std::to_string(digits) + " digits",
                        error);
        };
        if (!number(2, 2, image.idc) || !number(3, 2, image.impression) || !number(6, 5, image.width) ||
            !number(7, 5, image.height) || !number(8, 1, image.scaleUnits) || !number(9, 5, image.horizontalScale) ||
            !number(10, 5, image.verticalScale) || !number(12, 2, image.bitsPerPixel))
            return false;
        if (image.idc != listed.idc)
            return fail(name + " has IDC " + std::to_string(image.idc) + " where field 1.003 lists " +
                            std::to_string(listed.idc),
                        error);
        if (!inList(image.impression, {0, 1, 2, 3, 8, 20, 21, 22, 23}))
            return fail(name + ": impression type " + std::to_string(image.impression) +
                            " is not one of a finger image",
                        error);
        if (image.scaleUnits > 2)
            return fail(name + ": scale units " + std::to_string(image.scaleUnits) + " are not 0, 1 or 2", error);
        if (image.width < 1 || image.height < 1 || image.horizontalScale < 1 || image.verticalScale < 1 ||
            image.bitsPerPixel < 1)
            return fail(name + ": a size, scale or pixel depth is zero", error);
        if (!isDate(r.find(5)->value)) return fail(name + ": the capture date is not a valid YYYYMMDD date", error);
        for (const std::string& position : an2k::split(r.find(13)->value, an2k::kRecordSeparator)) {
            int code = 0;
            if (!readNumber(position, 2, code) || !(code <= 19 || (code >= 40 && code <= 50)))
                return fail(name + ": finger position '" + position + "' is not a finger code", error);
            image.fingerPositions.push_back(code);
        }
        if (const Field* metric = r.find(kQualityField))
            if (!readQualityMetric(metric->value, name, image.quality, error)) return false;
        image.compression = r.find(11)->value;
        const std::string& data = r.find(an2k::kDataField)->value;
        image.data.assign(data.begin(), data.end());
        if (!checkImageData(image, name, error)) return false;
        out_.images.push_back(image);
        return true;
    }

    // Every subfield: position, a value of 0 to 100 (254, 255: none), a vendor
    // of four hexadecimal digits and a product code; the first figure is kept.
    static bool readQualityMetric(const std::string& value, const std::string& name, int& quality, std::string& error) {
        for (const std::string& subfield : an2k::split(value, an2k::kRecordSeparator)) {
            const std::vector<std::string> items = an2k::split(subfield, an2k::kUnitSeparator);
            int position = 0, figure = 0, product = 0;
            bool vendor = items.size() == 4 && items[2].size() == 4 &&
                          std::all_of(items[2].begin(), items[2].end(),
                                      [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
            if (!vendor || !readNumber(items[0], 2, position) || !readNumber(items[1], 3, figure) ||
                !readNumber(items[3], 5, product) || product < 1 ||
                (figure > 100 && figure != kQualityValueNotComputed && figure != kQualityValueFailed))
                return fail(name + ": field 14.024 is not position, quality 0 to 100, vendor and product", error);
            if (quality == kQualityNotComputed && figure <= 100) quality = figure;
        }
        return true;
    }

    static bool checkImageData(const AnsiNistImage& image, const std::string& name, std::string& error) {
        if (image.data.empty()) return fail(name + " holds no image data", error);
        const std::string& c = image.compression;
        if (c != kUncompressedLabel && c != kWsqLabel && c != "JPEGB" && c != "JPEGL" && c != "JP2" && c != "JP2L" &&
            c != kPngLabel)
            return fail(name + ": compression '" + c + "' is not a known label", error);
        if (c == kUncompressedLabel) {
            const uint64_t expected = static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height) *
                                      static_cast<uint64_t>(image.bitsPerPixel) / 8;
            if (image.data.size() != expected)
                return fail(name + " holds " + std::to_string(image.data.size()) + " image bytes where " +
                                std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels need " +
                                std::to_string(expected),
                            error);
        }
        if (c == kWsqLabel) return checkWsqData(image, name, error);
        return true;
    }

    static bool checkWsqData(const AnsiNistImage& image, const std::string& name, std::string& error) {
        const std::vector<unsigned char>& d = image.data;
        if (image.bitsPerPixel != 8)
            return fail(name + ": WSQ images have 8 bits per pixel, not " + std::to_string(image.bitsPerPixel), error);
        if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xA0 || d[d.size() - 2] != 0xFF || d[d.size() - 1] != 0xA1)
            return fail(name + ": the WSQ data do not run from the start-of-image to the end-of-image marker", error);
        WsqFrame frame;
        std::string problem;
        if (!readWsqFrame(d, frame, problem)) return fail(name + ": the WSQ data are damaged: " + problem, error);
        if (frame.width != image.width || frame.height != image.height)
            return fail(name + " gives " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                            " pixels but its WSQ frame " + std::to_string(frame.width) + " x " +
                            std::to_string(frame.height),
                        error);
        if (image.scaleUnits == 1 && frame.pixelsPerInch > 0 && frame.pixelsPerInch != image.horizontalScale)
            return fail(name + " gives " + std::to_string(image.horizontalScale) + " ppi but its WSQ comment " +
                            std::to_string(frame.pixelsPerInch),
                        error);
        return true;
    }

    AnsiNistFile& out_;
    std::vector<Listed> listed_;
};

bool decodeImageData(const AnsiNistImage& stored, GreyImage& image, std::string& error) {
    const std::string& c = stored.compression;
    if (c == kUncompressedLabel) {
        if (stored.bitsPerPixel != 8) {
            error =
                "uncompressed images of " + std::to_string(stored.bitsPerPixel) + " bits per pixel are not supported";
            return false;
        }
        image.width = stored.width;
        image.height = stored.height;
        image.pixels = stored.data;
        return true;
    }
    if (c != kWsqLabel && c != kPngLabel) {
        error = "images compressed as " + c + " are not supported";
        return false;
    }
    std::string problem;
    const bool decoded =
        c == kWsqLabel ? decodeWsq(stored.data, image, problem) : decodeGreyPng(stored.data, image, problem);
    if (!decoded) {
        error = "its " + c + " image is damaged: " + problem;
        return false;
    }
    if (image.width != stored.width || image.height != stored.height) {
        error = "its " + c + " image is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " pixels, the record says " + std::to_string(stored.width) + " x " + std::to_string(stored.height);
        return false;
    }
    return true;
}

}  // namespace

bool readAnsiNist(const std::vector<unsigned char>& file, AnsiNistFile& transaction, std::string& error) {
    transaction = AnsiNistFile();
    std::vector<Record> records;
    if (!an2k::readRecords(std::string(file.begin(), file.end()), records, error)) return false;
    return TransactionChecker(transaction).check(records, error);
}

bool decodeAnsiNistImage(const std::vector<unsigned char>& file, GreyImage& image, FingerDescription& finger,
                         std::string& error) {
    image = GreyImage();
    AnsiNistFile transaction;
    if (!readAnsiNist(file, transaction, error)) return false;
    if (transaction.images.size() != 1) {
        error = "it holds " + std::to_string(transaction.images.size()) + " images; one is needed";
        return false;
    }
    const AnsiNistImage& stored = transaction.images.front();
    if (!decodeImageData(stored, image, error)) return false;
    image.xResolution = pixelsPerInch(stored.horizontalScale, stored.scaleUnits);
    image.yResolution = pixelsPerInch(stored.verticalScale, stored.scaleUnits);
    finger.fingerPosition = stored.fingerPositions.front();
    finger.quality = stored.quality;
    return true;
}
