#include "tools/trace/TraceLoading.h"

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
}  // namespace

bool loadTrace(const Options& options, LoadedTrace& loaded, std::ostream& out, bool choose) {
    const std::string problem = inputFileProblem(options.logPath, kLargestTraceLog);
    if (!problem.empty()) {
        std::cerr << "zocap: cannot read the trace log '" << options.logPath << "': " << problem << std::endl;
        return false;
    }
    std::ifstream file(platformFileSystemPath(options.logPath), std::ios::binary);
    if (!file) {
        std::cerr << "zocap: cannot read the trace log '" << options.logPath << "'" << std::endl;
        return false;
    }
    loaded.log = readTraceLog(file);
    const std::vector<TraceProblem>& problems = loaded.log.problems;
    for (size_t i = 0; i < problems.size() && i < kProblemsShown; ++i)
        std::cerr << "zocap: " << options.logPath << ", line " << problems[i].line << ": " << problems[i].message
                  << std::endl;
    if (problems.size() > kProblemsShown)
        std::cerr << "zocap: " << options.logPath << ": " << problems.size() - kProblemsShown
                  << " more lines could not be read" << std::endl;
    if (!choose) return true;
    for (const TraceSession& session : loaded.log.sessions) out << describeSession(session) << "\n";
    std::string why;
    loaded.session = chooseSession(loaded.log, options.process, options.session, why);
    if (!loaded.session) {
        std::cerr << "zocap: " << options.logPath << ": " << why << std::endl;
        return false;
    }
    out << "using process " << loaded.session->process << " session " << loaded.session->number << std::endl;
    return true;
}

std::string framesFolderFor(const Options& options, const TraceSession& session) {
    if (!options.framesFolder.empty()) return options.framesFolder;
    std::error_code error;
    if (!session.framesFolder.empty() &&
        std::filesystem::is_directory(platformFileSystemPath(session.framesFolder), error))
        return session.framesFolder;
    std::filesystem::path folder = std::filesystem::u8path(options.logPath).parent_path();
    return folder.empty() ? std::string(".") : folder.u8string();
}

std::string logFileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
