// ISO/IEC 19794-4:2005 finger image record holding one 8-bit grey image.
#ifndef IMAGING_ISORECORD_H
#define IMAGING_ISORECORD_H

#include <string>
#include <vector>

#include "FingerDescription.h"
#include "GreyImage.h"

// False when a dimension or resolution does not fit the record's 16-bit fields.
bool encodeFingerImageRecord(const GreyImage& image, std::vector<unsigned char>& record, std::string& error,
                             const FingerDescription& finger = FingerDescription());

#endif
