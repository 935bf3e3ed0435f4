// Apart from the rest of the platform layer, so that only the programs that
// ask for a library's version link this in, not the plug-in.
#include "platform.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>

namespace {
// "libX.so.1.2.3" gives "1.2.3"; a name without numbers after ".so." gives "".
std::string versionInFileName(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string::size_type marker = name.find(".so.");
    if (marker == std::string::npos) return std::string();
    const std::string version = name.substr(marker + 4);
    const bool wellFormed = !version.empty() && version.find_first_not_of("0123456789.") == std::string::npos &&
                            version.front() != '.' && version.back() != '.' && version.find("..") == std::string::npos;
    return wellFormed ? version : std::string();
}
}  // namespace

std::string platformLibraryVersion(PlatformLibrary library) {
    struct link_map* map = nullptr;
    if (!library || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return std::string();
    // Loaded through a SONAME or development link: the file it leads to.
    char resolved[PATH_MAX];
    return versionInFileName(realpath(map->l_name, resolved) ? resolved : map->l_name);
}
