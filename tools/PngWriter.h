// Saving delivered images as 8-bit grey PNG files.
#ifndef TOOLS_PNGWRITER_H
#define TOOLS_PNGWRITER_H

#include <chrono>
#include <string>
#include <vector>

// "<sensor id>-<sequence>-<yyyymmdd>-<hhmmss>-<ms>.png". The sensor id holds
// bytes of the scanner's serial number, so anything but letters, digits, '-'
// and '_' becomes '_': the name can never leave the output directory.
std::string imageFileName(const std::string& sensorId, unsigned sequence,
                          std::chrono::system_clock::time_point when);

// Writes width x height grey pixels; false with a reason on failure.
bool writeGreyPng(const std::string& path, int width, int height, const std::vector<unsigned char>& pixels,
                  std::string& error);

bool isAllZero(const std::vector<unsigned char>& pixels);

#endif
