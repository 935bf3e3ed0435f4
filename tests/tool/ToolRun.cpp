#include "ToolRun.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef ZOCAP_TEST_TOOL
#error "the build names the tool under test (ZOCAP_TEST_TOOL)"
#endif

namespace {

#if defined(_WIN32)
// cmd.exe: double quotes, and the whole line quoted once more, because
// cmd /c drops the first and last quote of a line that begins with one.
std::string quote(const std::string& argument) { return "\"" + argument + "\""; }
std::string wrapCommandLine(const std::string& line) { return "\"" + line + "\""; }
int exitCodeOf(int status) { return status; }
#else
std::string quote(const std::string& argument) {
    std::string quoted = "'";
    for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
std::string wrapCommandLine(const std::string& line) { return line; }
int exitCodeOf(int status) {
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
#endif

}  // namespace

std::string nativePath(const std::string& path) {
    return std::filesystem::absolute(std::filesystem::path(path)).make_preferred().string();
}

ToolRun runTool(const std::vector<std::string>& arguments, const std::string& outputFile) {
    return runProgram(ZOCAP_TEST_TOOL, arguments, outputFile);
}

ToolRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& outputFile) {
    std::string line = quote(nativePath(program));
    for (const std::string& argument : arguments) line += " " + quote(argument);
    line += " > " + quote(nativePath(outputFile)) + " 2>&1";

    ToolRun run;
    run.exitCode = exitCodeOf(std::system(wrapCommandLine(line).c_str()));
    std::ifstream file(outputFile, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // A Windows program writes its text with CR LF line ends.
    for (char c : text.str())
        if (c != '\r') run.output += c;
    std::istringstream lines(run.output);
    for (std::string entry; std::getline(lines, entry);) run.lines.push_back(entry);
    return run;
}
