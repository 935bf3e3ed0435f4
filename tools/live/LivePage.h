// The live page: one HTML file, its script and its style, all served by the
// tool itself, so that it works with no network and loads nothing from
// elsewhere (the server's content security policy forbids it).
#ifndef TOOLS_LIVE_LIVEPAGE_H
#define TOOLS_LIVE_LIVEPAGE_H

#include <string>

const std::string& livePageHtml();
const std::string& livePageScript();
const std::string& livePageStyle();

#endif
