// ANSI/NIST-ITL 1-2011 transactions of one Type-1 record and Type-14
// finger image records, traditional encoding.
#ifndef IMAGING_ANSINISTTRANSACTION_H
#define IMAGING_ANSINISTTRANSACTION_H

#include <string>
#include <vector>

#include "imaging/records/FingerDescription.h"
#include "imaging/GreyImage.h"
#include "imaging/wsq/WsqCodec.h"

enum class AnsiNistImageCoding { Wsq, Png };

// What the receiving system assigns; the defaults stand in until it has.
struct AnsiNistParties {
    // 1.004, letters only; "CAPTURE" was longer than NIST's checker allows.
    std::string transactionType = "CAPT";
    std::string destinationAgency = "UNASSIGNED";  // 1.007
    std::string originatingAgency = "UNASSIGNED";  // 1.008, also the image's source agency
};

struct AnsiNistOptions {
    AnsiNistImageCoding coding = AnsiNistImageCoding::Wsq;
    double wsqBitsPerPixel = kDefaultWsqBitRate;
    FingerDescription finger;
    AnsiNistParties parties;
    std::string date;           // YYYYMMDD, the transaction's and the capture's
    std::string controlNumber;  // 1.009, unique per transaction of the originator
};

// A transaction control number (1.009) made from any text, a file name in
// any language say: letters, digits, '-', '_' and '.' are kept, every other
// character (each UTF-8 sequence whole) becomes one '_'; at most 40
// characters, and "1" for text that leaves nothing.
std::string controlNumberFrom(const std::string& text);

// Images below 10 pixels across or down do not fit the line length fields.
const int kSmallestAnsiNistSide = 10;

// 14.024, the quality metric, is written only for a known finger: it names
// the finger, and NIST's checker refuses position 0 there.
bool encodeAnsiNistImage(const GreyImage& image, const AnsiNistOptions& options, std::vector<unsigned char>& file,
                         std::string& error);

// One transaction of several Type-14 records, IDC 1 up in the order given,
// each with its own finger position and quality (options.finger is not
// used); the IDC's two digits allow 99.
const std::size_t kMostAnsiNistImages = 99;
struct AnsiNistFingerImage {
    GreyImage image;
    FingerDescription finger;
};
bool encodeAnsiNistTransaction(const std::vector<AnsiNistFingerImage>& images, const AnsiNistOptions& options,
                               std::vector<unsigned char>& file, std::string& error);

// One Type-14 image as a reader finds it, its fields checked.
struct AnsiNistImage {
    int idc = 0;
    int impression = 0;
    std::vector<int> fingerPositions;
    int quality = kQualityNotComputed;  // 14.024's first figure of 0 to 100
    int width = 0, height = 0;
    int scaleUnits = 0;  // 0 none, 1 pixels per inch, 2 per centimetre
    int horizontalScale = 0, verticalScale = 0;
    std::string compression;  // NONE, WSQ20, PNG, ...
    int bitsPerPixel = 0;
    std::vector<unsigned char> data;
};

struct AnsiNistFile {
    std::string version, transactionType, date, destinationAgency, originatingAgency, controlNumber;
    std::vector<AnsiNistImage> images;
};

// Every check a strict receiver makes on the file, its records and their
// mandatory fields; false with what is wrong.
bool readAnsiNist(const std::vector<unsigned char>& file, AnsiNistFile& transaction, std::string& error);

// The image of a transaction holding exactly one, decoded whatever its
// compression (NONE, WSQ20 or PNG), with its resolution in pixels per inch.
bool decodeAnsiNistImage(const std::vector<unsigned char>& file, GreyImage& image, FingerDescription& finger,
                         std::string& error);

#endif
