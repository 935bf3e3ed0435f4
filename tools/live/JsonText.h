// The little JSON the live page is fed: quoted strings and arrays of them.
#ifndef TOOLS_LIVE_JSONTEXT_H
#define TOOLS_LIVE_JSONTEXT_H

#include <string>
#include <vector>

// The text as a JSON string, quotes included. Bytes that are not valid UTF-8
// (a serial number may hold any) become U+FFFD, so the browser's parser
// never rejects an event; '<' and '>' are escaped too.
std::string jsonString(const std::string& text);

// ["a","b"].
std::string jsonStrings(const std::vector<std::string>& texts);

#endif
