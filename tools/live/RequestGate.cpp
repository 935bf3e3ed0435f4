#include "tools/live/RequestGate.h"

#include <algorithm>
#include <cctype>

#include "platform/random.h"

namespace {

const std::size_t kTokenBytes = 16;

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isOurHost(const std::string& host, uint16_t port) {
    const std::string suffix = ":" + std::to_string(port);
    const std::string name = lowered(host);
    return name == "127.0.0.1" + suffix || name == "localhost" + suffix;
}

// Compares in time that does not depend on where the texts first differ.
bool sameSecret(const std::string& given, const std::string& token) {
    if (given.size() != token.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

}  // namespace

LiveRoute routeLiveRequest(const std::string& method, const std::string& target, const std::string& host,
                           const std::string& token, uint16_t port) {
    if (!isOurHost(host, port)) return LiveRoute::WrongHost;
    const std::string path = target.substr(0, target.find('?'));
    if (token.empty() || path.size() < token.size() + 2 || path[0] != '/' || path[token.size() + 1] != '/' ||
        !sameSecret(path.substr(1, token.size()), token))
        return LiveRoute::NotFound;
    if (method != "GET" && method != "HEAD") return LiveRoute::WrongMethod;
    const std::string inside = path.substr(token.size() + 2);
    if (inside.empty()) return LiveRoute::Page;
    if (inside == "page.js") return LiveRoute::Script;
    if (inside == "page.css") return LiveRoute::Style;
    if (inside == "events") return LiveRoute::Events;
    return LiveRoute::NotFound;
}

std::string newLiveToken() {
    unsigned char bytes[kTokenBytes];
    if (!platformRandomBytes(bytes, sizeof bytes)) return std::string();
    static const char kDigits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += kDigits[byte >> 4];
        token += kDigits[byte & 15];
    }
    return token;
}
