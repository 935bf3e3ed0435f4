// ISO/IEC 19794-4:2005 finger image record holding one 8-bit grey image,
// uncompressed or WSQ-compressed.
#ifndef IMAGING_ISORECORD_H
#define IMAGING_ISORECORD_H

#include <string>
#include <vector>

#include "imaging/records/FingerDescription.h"
#include "imaging/GreyImage.h"
#include "imaging/wsq/WsqCodec.h"

struct IsoImageCoding {
    enum Kind { Uncompressed, Wsq } kind = Uncompressed;
    double wsqBitsPerPixel = kDefaultWsqBitRate;
};

// False when a dimension or resolution does not fit the record's 16-bit
// fields, or the image cannot be compressed as asked.
bool encodeFingerImageRecord(const GreyImage& image, std::vector<unsigned char>& record, std::string& error,
                             const FingerDescription& finger = FingerDescription(),
                             const IsoImageCoding& coding = IsoImageCoding());

// The image of a record that holds exactly one, uncompressed or WSQ, with
// the record's image resolution; false with what is wrong with the record
// and the byte it was found at: another count of images, bytes after the
// image, scale units other than 1 (per inch) or 2 (per centimetre).
bool decodeFingerImageRecord(const std::vector<unsigned char>& record, GreyImage& image, FingerDescription& finger,
                             std::string& error);

#endif
