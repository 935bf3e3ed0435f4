// Runs the zocap program as a user would, and reads back what it printed.
#ifndef TESTS_TOOL_TOOLRUN_H
#define TESTS_TOOL_TOOLRUN_H

#include <string>
#include <vector>

struct ToolRun {
    int exitCode = -1;
    std::string output;  // stdout and stderr, interleaved as printed
    std::vector<std::string> lines;
};

// A path as the program under test takes it: absolute, with the native
// separators (under wine a Unix path becomes one on the drive that maps /).
std::string nativePath(const std::string& path);

// Runs the tool with the arguments through the system's command processor;
// its output goes to outputFile, which is read back.
ToolRun runTool(const std::vector<std::string>& arguments, const std::string& outputFile);
// The same for another program.
ToolRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& outputFile);

#endif
