#include "tools/doctor/Doctor.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/doctor/BinaryImage.h"
#include "tools/cli/ExitStatus.h"
#include "tools/cli/JsonLines.h"
#include "tracer/TracerNames.h"
#include "platform/diagnostics.h"
#include "scanner/ScanApi.h"

namespace {

// The file name the plug-in asks the system for.
const char* const kScannerLibraryName = "ftrScanAPI.dll";
const char* const kPluginExports[] = {"getSensorInfoList", "getCapPlugins", "getCapPluginsEx"};
const char* const kEntryPoints[] = {
#define DOCTOR_ENTRY_NAME(result, name, params, args) #name,
    FTR_SCAN_ENTRY_POINTS(DOCTOR_ENTRY_NAME)
#undef DOCTOR_ENTRY_NAME
};

struct Problem {
    std::string what;
    std::string remedy;
};

struct Inspected {
    std::string path;
    BinaryImage image;
};

Inspected inspect(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::u8path(path), error);
    Inspected inspected{error ? path : absolute.make_preferred().u8string(), BinaryImage()};
    const std::filesystem::path file = platformFileSystemPath(inspected.path);
    if (std::filesystem::is_regular_file(file, error)) {
        inspected.image = inspectBinaryFile(inspected.path);
    } else if (std::filesystem::exists(file, error)) {
        inspected.image.format = BinaryFormat::Unknown;
        inspected.image.problem = "not a regular file";
    }
    return inspected;
}

bool fileContains(const std::string& path, const std::string& text) {
    std::ifstream file(platformFileSystemPath(path), std::ios::binary);
    std::string content;
    char chunk[65536];
    while (file && content.size() <= kMaxImageFileSize) {
        file.read(chunk, sizeof chunk);
        content.append(chunk, static_cast<size_t>(file.gcount()));
    }
    return content.find(text) != std::string::npos;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::vector<std::string> missingExports(const BinaryImage& image, const char* const* names, size_t count) {
    std::vector<std::string> missing;
    for (size_t i = 0; i < count; ++i)
        if (!image.hasExport(names[i])) missing.push_back(names[i]);
    return missing;
}

class Doctor {
public:
    Doctor(const Options& options, const char* argv0)
        : options_(options),
          argv0_(argv0),
          text_(options.json ? nowhere_.rdbuf() : std::cout.rdbuf()),
          json_(std::cout) {}

    int run() {
        tool_ = inspect(platformProgramPath());
        text_ << "tool:            " << tool_.path << " (" << describeArchitecture(tool_.image) << ")\n";
        emitFile("tool", tool_);
        checkPlugin();
        checkScannerLibrary();
        printVerdict();
        return problems_.empty() ? kExitDone : kExitError;
    }

private:
    void problem(const std::string& what, const std::string& remedy) { problems_.push_back(Problem{what, remedy}); }

    bool usable(const Inspected& file, const char* role) {
        if (file.image.format == BinaryFormat::Missing) {
            problem(std::string("the ") + role + " " + file.path + " is missing", remedyForMissing(role));
            return false;
        }
        if (!file.image.library || (file.image.format != BinaryFormat::Elf && file.image.format != BinaryFormat::Pe)) {
            problem(std::string("the ") + role + " " + file.path + " is " + describeImage(file.image),
                    std::string(role) == "plug-in"
                        ? "give the path of the capture plug-in built for " + nativeKind() + " with --plugin"
                        : "replace it with the scanner vendor's " + std::string(kScannerLibraryName) + " for " +
                              nativeKind());
            return false;
        }
        return true;
    }

    static std::string systemOf(const BinaryImage& image) {
        return image.format == BinaryFormat::Pe ? "Windows" : "Linux";
    }

    std::string nativeKind() const {
        return architectureName(tool_.image) + (tool_.image.format == BinaryFormat::Pe ? " Windows" : " Linux");
    }

    std::string remedyForMissing(const std::string& role) const {
        if (role == "plug-in") return "give the plug-in's path with --plugin";
        if (!options_.scannerLibraryPath.empty()) return "correct the path given with --scanner-lib";
        const std::string where = tool_.image.format == BinaryFormat::Pe && !searched_.empty()
                                      ? "into the host's folder (here " + searched_.front() + ")"
                                      : "into a folder on LD_LIBRARY_PATH" + systemFolderHint();
        return "copy the scanner vendor's " + std::string(kScannerLibraryName) + " for " + nativeKind() + " " + where +
               ", or give its path with --scanner-lib";
    }

    // The loader's default folders are searched by name; those ld.so.conf
    // lists are reached only through the cache, which holds lib*.so* names.
    std::string systemFolderHint() const {
        const std::string ldPath = platformEnvironmentVariable("LD_LIBRARY_PATH");
        for (const std::string& folder : searched_)
            if (!folder.empty() && (":" + ldPath + ":").find(":" + folder + ":") == std::string::npos)
                return " or the system's own library folder " + folder;
        return std::string();
    }

    void checkPlugin() {
        plugin_ = inspect(options_.pluginPath.empty() ? defaultPluginPath(argv0_) : options_.pluginPath);
        text_ << "plug-in:         " << plugin_.path << " (" << describeImage(plugin_.image) << ")\n";
        emitFile("plug-in", plugin_);
        if (!usable(plugin_, "plug-in")) return;
        if (!plugin_.image.sameArchitecture(tool_.image))
            problem("the plug-in is " + describeImage(plugin_.image) + ", the tool " + describeImage(tool_.image),
                    "run the zocap built for the plug-in's architecture (" + architectureName(plugin_.image) + ")");
        const std::vector<std::string> missing =
            missingExports(plugin_.image, kPluginExports, std::size(kPluginExports));
        text_ << "  exports:       "
              << (missing.empty() ? "getSensorInfoList, getCapPlugins, getCapPluginsEx" : "lacks " + joined(missing))
              << "\n";
        emit(JsonObject("exports")
                 .field("role", "plug-in")
                 .field("of", std::size(kPluginExports))
                 .field("missing", missing));
        if (!missing.empty())
            problem(plugin_.path + " is not the capture plug-in: it lacks " + joined(missing),
                    "give the capture plug-in's path with --plugin");
    }

    // The library the plug-in would load: given outright, or the file of
    // that name the search takes. The plug-in's own Windows search passes
    // over any copy that does not load; the ELF loader passes over only a
    // file for another machine or word size and stops at the first other
    // file of the name, loadable or not.
    Inspected locateScannerLibrary() {
        if (!options_.scannerLibraryPath.empty()) {
            text_ << "scanner library: given with --scanner-lib (the tool loads it first)\n";
            return inspect(options_.scannerLibraryPath);
        }
        searched_ = platformLibrarySearchFolders();
        text_ << "scanner library: " << kScannerLibraryName << ", searched for in:\n";
        return elfLoader() ? locateAsTheLoader() : locateAsThePlugin();
    }

    bool elfLoader() const { return tool_.image.format == BinaryFormat::Elf; }

    Inspected candidateIn(const std::string& folder) const {
        return inspect((std::filesystem::u8path(folder) / kScannerLibraryName).u8string());
    }

    Inspected locateAsThePlugin() {
        std::vector<Inspected> found;
        for (const std::string& folder : searched_) {
            Inspected candidate = candidateIn(folder);
            text_ << "  " << folder << (candidate.image.format == BinaryFormat::Missing ? "" : "  <- found") << "\n";
            emit(JsonObject("searched")
                     .field("folder", folder)
                     .field("found", candidate.image.format != BinaryFormat::Missing));
            if (candidate.image.format != BinaryFormat::Missing) found.push_back(candidate);
        }
        if (found.empty()) return Inspected{std::string(kScannerLibraryName), BinaryImage()};
        for (const Inspected& candidate : found)
            if (candidate.image.library && candidate.image.sameArchitecture(plugin_.image)) return candidate;
        return found.front();
    }

    Inspected locateAsTheLoader() {
        Inspected chosen{std::string(kScannerLibraryName), BinaryImage()};
        for (const std::string& folder : searched_) {
            Inspected candidate = candidateIn(folder);
            text_ << "  " << folder;
            const BinaryImage& image = candidate.image;
            if (image.format == BinaryFormat::Missing) {
                text_ << "\n";
                emit(JsonObject("searched").field("folder", folder).field("found", false));
                continue;
            }
            if (image.format == BinaryFormat::Elf && plugin_.image.format == BinaryFormat::Elf &&
                !image.sameArchitecture(plugin_.image)) {
                text_ << "  <- passed over: " << describeArchitecture(image) << ", the loader takes only "
                      << describeArchitecture(plugin_.image) << "\n";
                emit(JsonObject("searched")
                         .field("folder", folder)
                         .field("found", true)
                         .field("passedOver", true)
                         .field("architecture", describeArchitecture(image)));
                continue;
            }
            if (image.format == BinaryFormat::Elf && image.library) {
                text_ << "  <- found\n";
            } else {
                text_ << "  <- found, and the loader stops here: it takes the first file of the name\n";
                stoppedAt_ = true;
            }
            emit(JsonObject("searched")
                     .field("folder", folder)
                     .field("found", true)
                     .field("passedOver", false)
                     .field("loaderStops", stoppedAt_));
            chosen = candidate;
            break;
        }
        text_ << "  (the ld.so.cache holds lib*.so* names only: no " << kScannerLibraryName
              << " is found through it, nor in the folders ld.so.conf lists)\n";
        return chosen;
    }

    void checkScannerLibrary() {
        const Inspected library = locateScannerLibrary();
        if (library.image.format == BinaryFormat::Missing && options_.scannerLibraryPath.empty()) {
            problem(std::string("no scanner library ") + kScannerLibraryName + " is found",
                    remedyForMissing("scanner library"));
            text_ << "  would load:    nothing\n";
            checkWithTheLoader(library, false);
            return;
        }
        text_ << "  would load:    " << library.path << " (" << describeImage(library.image) << ")\n";
        emitFile("scanner library", library);
        const size_t before = problems_.size();
        const bool checked = stoppedAt_ ? stoppedLoader(library) : checkLibrary(library, "scanner library");
        checkWithTheLoader(library, problems_.size() == before);
        if (!checked) return;
        if (fileContains(library.path, kTracerSignature)) checkTracedLibrary(library);
    }

    bool stoppedLoader(const Inspected& library) {
        problem("the loader stops at " + library.path + ", which is " + describeImage(library.image),
                "remove or rename " + library.path + " (the loader takes the first " + kScannerLibraryName +
                    " it finds and does not look further), or give the scanner library's path with --scanner-lib");
        return false;
    }

    // What the system's own loader does, tried apart from this process; its
    // words stand beside the reasoning, and where the two differ the
    // loader is right.
    void checkWithTheLoader(const Inspected& reasoned, bool reasonedReady) {
        const bool given = !options_.scannerLibraryPath.empty();
        const PlatformLoadTrial trial =
            platformTryLoadInChildProcess("", given ? reasoned.path.c_str() : kScannerLibraryName);
        if (!trial.tried) return;
        text_ << "  the loader:    " << (trial.loaded ? "loads " + trial.path : "cannot load it: " + trial.message)
              << " (tried in a child process)\n";
        JsonObject answer = JsonObject("loader").field("loaded", trial.loaded);
        if (trial.loaded) answer.field("path", trial.path);
        else answer.field("message", trial.message);
        emit(answer);
        if (!reasonedReady) return;
        if (!trial.loaded) {
            problem("the system's loader cannot load " + (given ? reasoned.path : std::string(kScannerLibraryName)) +
                        ": " + trial.message,
                    given ? std::string("give the path of the scanner vendor's library with --scanner-lib")
                          : remedyForMissing("scanner library"));
        } else if (!sameFile(trial.path, reasoned.path)) {
            problem("the system's loader takes " + trial.path + ", not " + reasoned.path,
                    "remove the copy the loader takes, or give the one to use with --scanner-lib");
        }
    }

    static bool sameFile(const std::string& a, const std::string& b) {
        std::error_code error;
        return std::filesystem::equivalent(std::filesystem::u8path(a), std::filesystem::u8path(b), error);
    }

    // The tracing library stands in front of the genuine one: that one must
    // pass the same checks.
    void checkTracedLibrary(const Inspected& tracer) {
        const std::string chosen = platformEnvironmentVariable(kGenuineLibraryVariable);
        const bool fromVariable = !chosen.empty();
        const std::string path = genuineLibraryPath(chosen, tracer.path);
        text_ << "  this is the tracing library; it forwards to the genuine library "
              << (fromVariable ? std::string("named by ") + kGenuineLibraryVariable
                               : std::string("beside it, ") + kGenuineLibraryBeside)
              << ":\n";
        const Inspected genuine = inspect(path);
        text_ << "  genuine:       " << genuine.path << " (" << describeImage(genuine.image) << ")\n";
        emitFile("genuine scanner library", genuine);
        if (genuine.image.format == BinaryFormat::Missing) {
            problem("the tracing library finds no genuine library at " + genuine.path,
                    std::string("put the scanner vendor's library there, or name it by full path in ") +
                        kGenuineLibraryVariable);
            return;
        }
        checkLibrary(genuine, "genuine scanner library");
    }

    bool checkLibrary(const Inspected& library, const char* role) {
        if (!usable(library, role)) return false;
        // Its entry points are beside the point: this system cannot load it.
        if (plugin_.image.library && library.image.format != plugin_.image.format) {
            problem(std::string("the ") + role + " " + library.path + " is built for " + systemOf(library.image) +
                        " (" + describeArchitecture(library.image) + "), the plug-in for " + systemOf(plugin_.image),
                    "install the scanner vendor's " + std::string(kScannerLibraryName) + " built for " +
                        architectureName(plugin_.image) + " " + systemOf(plugin_.image));
            return false;
        }
        if (plugin_.image.library && !library.image.sameArchitecture(plugin_.image))
            problem(std::string("the ") + role + " is " + architectureName(library.image) + ", the plug-in " +
                        architectureName(plugin_.image),
                    "install the scanner vendor's " + std::string(kScannerLibraryName) + " built for " +
                        architectureName(plugin_.image) +
                        " (the host, the plug-in and the scanner library must agree)");
        if (!library.image.exportsRead) {
            problem("the entry points of " + library.path + " cannot be read from its headers",
                    "replace it with the scanner vendor's library");
            return false;
        }
        const std::vector<std::string> missing = missingExports(library.image, kEntryPoints, std::size(kEntryPoints));
        text_ << "  entry points:  " << std::size(kEntryPoints) - missing.size() << " of " << std::size(kEntryPoints)
              << (missing.empty() ? "" : ", lacks " + joined(missing)) << "\n";
        emit(JsonObject("exports").field("role", role).field("of", std::size(kEntryPoints)).field("missing", missing));
        if (!missing.empty())
            problem(std::string("the ") + role + " " + library.path + " lacks " + joined(missing),
                    "install the scanner vendor's " + std::string(kScannerLibraryName) +
                        " that exports all 13 entry points (this one is another library or another version)");
        return true;
    }

    void emit(const JsonObject& object) const {
        if (options_.json) json_.write(object);
    }

    void emitFile(const char* role, const Inspected& file) const {
        JsonObject object("file");
        object.field("role", role).field("path", file.path).field("found", file.image.format != BinaryFormat::Missing);
        emit(object.field("description", describeImage(file.image)));
    }

    void printVerdict() const {
        for (const Problem& each : problems_)
            emit(JsonObject("problem").field("what", each.what).field("remedy", each.remedy));
        emit(JsonObject("verdict").field("ready", problems_.empty()).field("problems", problems_.size()));
        if (problems_.empty()) {
            text_ << "verdict: ready: the plug-in would load its scanner library and find every entry point\n";
            return;
        }
        std::vector<std::string> what;
        for (const Problem& each : problems_) what.push_back(each.what);
        text_ << "verdict: " << problems_.size() << (problems_.size() == 1 ? " problem: " : " problems: ");
        for (size_t i = 0; i < what.size(); ++i) text_ << (i ? "; " : "") << what[i];
        text_ << "\n";
        for (const Problem& each : problems_) text_ << "remedy: " << each.remedy << "\n";
    }

    const Options& options_;
    const char* argv0_;
    // With --json the text goes nowhere and objects are written instead.
    std::ostream nowhere_{nullptr};
    mutable std::ostream text_;
    JsonLines json_;
    Inspected tool_;
    Inspected plugin_;
    std::vector<std::string> searched_;
    std::vector<Problem> problems_;
    // The ELF loader met a file of the name that it cannot take.
    bool stoppedAt_ = false;
};

}  // namespace

int runDoctor(const Options& options, const char* argv0) {
    Doctor doctor(options, argv0);
    const int status = doctor.run();
    std::cout << std::flush;
    return status;
}
