#include "imaging/records/AnsiNistRecord.h"

#include <cstdio>

namespace an2k {
namespace {

std::string tag(int type, int number) {
    char text[24];
    std::snprintf(text, sizeof text, "%d.%03d:", type, number);
    return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits up to `stop`, at most 9 of them, from `at`; advances past `stop`.
bool readNumber(const std::string& text, std::size_t& at, std::size_t end, char stop, long& value) {
    const std::size_t start = at;
    value = 0;
    while (at < end && isDigit(text[at]) && at - start < 9) value = value * 10 + (text[at++] - '0');
    if (at == start || at >= end || text[at] != stop) return false;
    ++at;
    return true;
}

std::string describe(int index) { return "record " + std::to_string(index + 1); }

bool readFields(const std::string& file, std::size_t start, std::size_t end, Record& record, int index,
                std::string& error) {
    std::size_t at = start;
    while (at < end) {
        long type = 0, number = 0;
        if (!readNumber(file, at, end, '.', type) || !readNumber(file, at, end, ':', number)) {
            error = describe(index) + " has a field whose tag is not type.field:";
            return false;
        }
        if (type != record.type) {
            error = describe(index) + " has a tag of record type " + std::to_string(type) + " inside a type " +
                    std::to_string(record.type) + " record";
            return false;
        }
        Field field;
        field.number = static_cast<int>(number);
        // Binary data cannot be searched for a separator: it runs to the end.
        std::size_t stop = number == kDataField ? end : file.find(kGroupSeparator, at);
        if (stop == std::string::npos || stop > end) stop = end;
        field.value = file.substr(at, stop - at);
        record.fields.push_back(field);
        at = stop + 1;
    }
    return true;
}

}  // namespace

const Field* Record::find(int number) const {
    for (const Field& f : fields)
        if (f.number == number) return &f;
    return nullptr;
}

std::size_t recordLength(std::size_t withoutDigits) {
    std::size_t digits = 1, limit = 10;
    while (withoutDigits + digits >= limit) {
        ++digits;
        limit *= 10;
    }
    return withoutDigits + digits;
}

void appendRecord(const Record& record, std::string& out) {
    std::string body;
    for (const Field& f : record.fields) {
        if (f.number == kLengthField) continue;
        body += kGroupSeparator;
        body += tag(record.type, f.number);
        body += f.value;
    }
    body += kFileSeparator;
    const std::string lengthTag = tag(record.type, kLengthField);
    const std::size_t length = recordLength(lengthTag.size() + body.size());
    out += lengthTag;
    out += std::to_string(length);
    out += body;
}

bool readRecords(const std::string& file, std::vector<Record>& records, std::string& error) {
    records.clear();
    std::size_t at = 0;
    while (at < file.size()) {
        const int index = static_cast<int>(records.size());
        std::size_t cursor = at;
        long type = 0, field = 0, length = 0;
        if (!readNumber(file, cursor, file.size(), '.', type) || !readNumber(file, cursor, file.size(), ':', field) ||
            field != kLengthField || !readNumber(file, cursor, file.size(), kGroupSeparator, length)) {
            error = describe(index) + " does not start with its length field";
            return false;
        }
        if (static_cast<std::size_t>(length) > file.size() - at || static_cast<std::size_t>(length) < cursor - at + 1) {
            error = describe(index) + " gives a length of " + std::to_string(length) + " bytes, but " +
                    std::to_string(file.size() - at) + " remain";
            return false;
        }
        const std::size_t end = at + static_cast<std::size_t>(length) - 1;
        if (file[end] != kFileSeparator) {
            error = describe(index) + " does not end with a file separator where its length says";
            return false;
        }
        Record record;
        record.type = static_cast<int>(type);
        record.fields.push_back({kLengthField, std::to_string(length)});
        if (!readFields(file, cursor, end, record, index, error)) return false;
        records.push_back(record);
        at = end + 1;
    }
    if (records.empty()) error = "the file is empty";
    return !records.empty();
}

std::vector<std::string> split(const std::string& value, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t stop = value.find(separator, start);
        parts.push_back(value.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
        if (stop == std::string::npos) return parts;
        start = stop + 1;
    }
}

}  // namespace an2k
