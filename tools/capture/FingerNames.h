// Fingers by the names people use and the codes the records use: 1-5 the
// right thumb to little finger, 6-10 the left.
#ifndef TOOLS_FINGERNAMES_H
#define TOOLS_FINGERNAMES_H

#include <string>
#include <vector>

// "right index" for 2; "unknown finger" for anything but 1 to 10.
std::string fingerName(int code);

// "right-index,left-thumb": each finger by name (words joined by '-', '_' or
// a space) or by code, each once, in the order given; false with what is
// wrong.
bool readFingerList(const std::string& text, std::vector<int>& fingers, std::string& error);

#endif
