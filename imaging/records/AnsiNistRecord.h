// Tagged-field logical records of the ANSI/NIST-ITL traditional encoding:
// "type.field:value" fields between separators, each record led by its own
// length. Field 999 holds binary data and is always last.
#ifndef IMAGING_ANSINISTRECORD_H
#define IMAGING_ANSINISTRECORD_H

#include <string>
#include <vector>

namespace an2k {

const char kFileSeparator = 0x1C;
const char kGroupSeparator = 0x1D;
const char kRecordSeparator = 0x1E;
const char kUnitSeparator = 0x1F;
const int kLengthField = 1;
const int kDataField = 999;

struct Field {
    int number = 0;
    std::string value;  // bytes; binary for field 999
};

struct Record {
    int type = 0;
    std::vector<Field> fields;  // in file order; the length field is computed, not stored

    const Field* find(int number) const;
};

// Appends the record with its length field first.
void appendRecord(const Record& record, std::string& out);

// The record's length from the digits the length field needs to count itself.
std::size_t recordLength(std::size_t lengthWithoutDigits);

// Reads every record of a file; checks each record's length, its final
// separator, the record type in every tag and that the file ends with the
// last record. The records keep their length fields.
bool readRecords(const std::string& file, std::vector<Record>& records, std::string& error);

// Subfields (RS) of a value, and items (US) of a subfield.
std::vector<std::string> split(const std::string& value, char separator);

}  // namespace an2k

#endif
