#include "tools/cli/TraceCommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "platform/diagnostics.h"
#include "tools/files/WholeFile.h"

namespace {

const size_t kProblemsShown = 20;
// A field log of a long soak is text of a few hundred bytes a call.
const std::uint64_t kLargestTraceLog = std::uint64_t(1) << 30;

bool readWhole(const std::string& text, long long low, long long high, long long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

}  // namespace

TraceCommandLine parseTraceCommandLine(int argc, char** argv, bool outIsOwn) {
    TraceCommandLine line;
    line.command = argc > 1 ? argv[1] : "";
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        std::string name = argument, value;
        const size_t equals = argument.find('=');
        const bool joined = argument.compare(0, 2, "--") == 0 && equals != std::string::npos;
        if (joined) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const bool own = name == "--process" || name == "--session" || name == "--frames" || (outIsOwn && name == "--out");
        if (!own) {
            if (argument.compare(0, 1, "-") != 0 && line.logPath.empty()) line.logPath = argument;
            else line.others.push_back(argument);
            continue;
        }
        if (!joined) {
            if (i + 1 >= argc) {
                line.error = "option " + name + " needs a value";
                return line;
            }
            value = argv[++i];
        }
        long long number = 0;
        if (name == "--out") line.outPath = value;
        else if (name == "--frames") line.framesFolder = value;
        else if (name == "--process" && readWhole(value, 1, UINT32_MAX, number)) line.process = static_cast<uint32_t>(number);
        else if (name == "--session" && readWhole(value, 1, INT32_MAX, number)) line.session = static_cast<int>(number);
        else {
            line.error = name + " needs a whole number from 1 up, not '" + value + "'";
            return line;
        }
    }
    if (line.logPath.empty()) line.error = line.command + " needs the trace log to read";
    else if (outIsOwn && !line.others.empty()) line.error = "unexpected argument '" + line.others.front() + "'";
    return line;
}

bool loadTrace(const TraceCommandLine& line, LoadedTrace& loaded, std::ostream& out, bool choose) {
    const std::string problem = inputFileProblem(line.logPath, kLargestTraceLog);
    if (!problem.empty()) {
        std::cerr << "zocap: cannot read the trace log '" << line.logPath << "': " << problem << std::endl;
        return false;
    }
    std::ifstream file(platformFileSystemPath(line.logPath), std::ios::binary);
    if (!file) {
        std::cerr << "zocap: cannot read the trace log '" << line.logPath << "'" << std::endl;
        return false;
    }
    loaded.log = readTraceLog(file);
    const std::vector<TraceProblem>& problems = loaded.log.problems;
    for (size_t i = 0; i < problems.size() && i < kProblemsShown; ++i)
        std::cerr << "zocap: " << line.logPath << ", line " << problems[i].line << ": " << problems[i].message
                  << std::endl;
    if (problems.size() > kProblemsShown)
        std::cerr << "zocap: " << line.logPath << ": " << problems.size() - kProblemsShown
                  << " more lines could not be read" << std::endl;
    if (!choose) return true;
    for (const TraceSession& session : loaded.log.sessions) out << describeSession(session) << "\n";
    std::string why;
    loaded.session = chooseSession(loaded.log, line.process, line.session, why);
    if (!loaded.session) {
        std::cerr << "zocap: " << line.logPath << ": " << why << std::endl;
        return false;
    }
    out << "using process " << loaded.session->process << " session " << loaded.session->number << std::endl;
    return true;
}

std::string framesFolderFor(const TraceCommandLine& line, const TraceSession& session) {
    if (!line.framesFolder.empty()) return line.framesFolder;
    std::error_code error;
    if (!session.framesFolder.empty() && std::filesystem::is_directory(platformFileSystemPath(session.framesFolder), error))
        return session.framesFolder;
    std::filesystem::path folder = std::filesystem::u8path(line.logPath).parent_path();
    return folder.empty() ? std::string(".") : folder.u8string();
}

std::string logFileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
