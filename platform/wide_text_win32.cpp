#include "wide_text_win32.h"

#include <climits>

namespace {

std::wstring decoded(UINT codePage, DWORD flags, const char* text, int length) {
    // The length is passed explicitly, so no terminating null is counted or written. With
    // MB_ERR_INVALID_CHARS, malformed input gives 0 here and so an empty result.
    const int size = MultiByteToWideChar(codePage, flags, text, length, nullptr, 0);
    if (size <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(codePage, flags, text, length, wide.data(), size);
    return wide;
}

// Where the path becomes too long for the functions without the prefix;
// a folder for CreateDirectory must leave room for an 8.3 file name.
const size_t kLongPath = MAX_PATH - 12;

}  // namespace

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring environmentVariable(const wchar_t* name) {
    // This size includes the terminating null, while the second call's length leaves it out: "abc"
    // gives 4, then 3, and the resize drops the null.
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::wstring();
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    // A variable that grew between the two calls is read as unset.
    value.resize(length < size ? length : 0);
    return value;
}

std::wstring wideFromUtf8(const char* text, size_t length) {
    // The system functions take int lengths, so longer text is refused rather than cut by the cast
    // below.
    if (!text || length == 0 || length > static_cast<size_t>(INT_MAX)) return std::wstring();
    const int size = static_cast<int>(length);
    std::wstring wide = decoded(CP_UTF8, MB_ERR_INVALID_CHARS, text, size);
    // The input is not empty here, so an empty result can only mean that decoding failed. A lone
    // byte 0xE9, for example, is not UTF-8 and is read in the ANSI code page.
    return wide.empty() ? decoded(CP_ACP, 0, text, size) : wide;
}

std::wstring wideFromUtf8(const char* text) {
    return text ? wideFromUtf8(text, std::char_traits<char>::length(text)) : std::wstring();
}

std::string utf8FromWide(const wchar_t* text, size_t length) {
    if (!text || length == 0 || length > static_cast<size_t>(INT_MAX)) return std::string();
    const int wideLength = static_cast<int>(length);
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, wideLength, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, wideLength, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::string utf8FromWide(const std::wstring& text) { return utf8FromWide(text.c_str(), text.size()); }

std::wstring systemPath(const std::wstring& path) {
    // The limit is 260 - 12 = 248, so 247 characters pass unchanged. A path that already has the
    // prefix must not get a second one.
    if (path.size() < kLongPath || path.compare(0, 4, L"\\\\?\\") == 0) return path;
    // The prefix turns off the system's own path clean-up, so relative parts and forward slashes
    // have to be resolved before it is added.
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    // The current folder may change between the two calls and make the result longer than the
    // buffer.
    if (length == 0 || length >= size) return path;
    full.resize(length);
    // A network path loses its two leading separators: "\\server\share" becomes
    // "\\?\UNC\server\share".
    if (full.size() >= 2 && isSeparator(full[0]) && isSeparator(full[1])) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring moduleFileName(HMODULE module) {
    // The longest path the system has: 32,767 characters.
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
        std::wstring path(size, L'\0');
        const DWORD length = GetModuleFileNameW(module, path.data(), size);
        if (length == 0) return std::wstring();
        // A path that does not fit is cut and the buffer size returned, so only a smaller length
        // proves it whole; otherwise the next round doubles the buffer.
        if (length < size) {
            path.resize(length);
            return path;
        }
    }
    return std::wstring();
}
