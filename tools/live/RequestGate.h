// Which requests the live page's server answers, and with what: only those
// addressed to the loopback name it serves under, whose path starts with the
// session's token. The Host check keeps a web page elsewhere from reaching
// the server through a name of its own that resolves to 127.0.0.1; the token
// keeps other local users and programs out.
#ifndef TOOLS_LIVE_REQUESTGATE_H
#define TOOLS_LIVE_REQUESTGATE_H

#include <cstdint>
#include <string>

enum class LiveRoute {
    Page,        // /TOKEN/
    Script,      // /TOKEN/page.js
    Style,       // /TOKEN/page.css
    Events,      // /TOKEN/events, the server-sent event stream
    WrongHost,   // 403
    NotFound,    // 404: no token, another token, or no such thing
    WrongMethod  // 405: only GET and HEAD
};

LiveRoute routeLiveRequest(const std::string& method, const std::string& target, const std::string& host,
                           const std::string& token, uint16_t port);

// 32 hexadecimal digits from the system's random source; empty when it
// gave none.
std::string newLiveToken();

#endif
