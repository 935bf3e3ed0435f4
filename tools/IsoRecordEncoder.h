// ISO/IEC 19794-4:2005 finger image record: one uncompressed 8-bit grey image.
#ifndef TOOLS_ISORECORDENCODER_H
#define TOOLS_ISORECORDENCODER_H

#include <string>
#include <vector>

#include "ImageFiles.h"

// False when a dimension or resolution does not fit the record's 16-bit fields.
bool encodeFingerImageRecord(const GreyImage& image, std::vector<unsigned char>& record, std::string& error);

#endif
