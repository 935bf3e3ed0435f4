#include "tools/cli/CommandLine.h"

#include <fstream>

#include "tools/cli/CommandTable.h"
#include "platform/diagnostics.h"

#if !defined(ZOCAP_PLUGIN_FILE_NAME) || !defined(ZOCAP_INSTALLED_PLUGIN_DIR) || !defined(ZOCAP_TOOL_VERSION)
#error "the build names the plug-in's file, its installed folder and the tool's version"
#endif

namespace {

struct GivenOption {
    std::string name;
    std::string value;
};

bool takesValue(const std::string& name) {
    for (const OptionRow& row : optionRows())
        if ((name == row.name || (row.shortName && name == row.shortName)) && row.valueName) return true;
    return false;
}

// Splits the arguments into options (with their values) and operands,
// knowing only the names; which command takes what is checked after.
std::string splitArguments(const std::vector<std::string>& arguments, std::vector<GivenOption>& options,
                           std::vector<std::string>& operands) {
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool isOption = argument == "-h" || argument.compare(0, 2, "--") == 0;
        if (!isOption) {
            operands.push_back(argument);
            continue;
        }
        const std::string::size_type equals = argument.find('=');
        GivenOption given{argument.substr(0, equals), std::string()};
        if (!isOptionName(given.name)) return "unknown option '" + given.name + "'";
        if (equals != std::string::npos) {
            if (!takesValue(given.name)) return "option " + given.name + " takes no value";
            given.value = argument.substr(equals + 1);
        } else if (takesValue(given.name)) {
            if (i + 1 >= arguments.size()) return "option " + given.name + " needs a value";
            given.value = arguments[++i];
        }
        options.push_back(given);
    }
    return std::string();
}

bool asksForHelp(const std::vector<GivenOption>& options) {
    for (const GivenOption& option : options)
        if (option.name == "-h" || option.name == "--help") return true;
    return false;
}

std::string readOptions(const std::vector<GivenOption>& given, Options& options) {
    for (const GivenOption& option : given) {
        const OptionRow* row = optionFor(options.command, option.name);
        if (!row) return std::string(commandRow(options.command).name) + " does not take " + option.name;
        std::string problem = row->read(option.value, options);
        if (!problem.empty()) return problem;
        options.given.insert(row->name);
    }
    return std::string();
}

const size_t kTextWidth = 78;

// The words of text in lines of at most kTextWidth, each but the first
// indented; the first goes on after firstColumn characters already written.
std::string wrapped(const std::string& text, size_t indent, size_t firstColumn) {
    std::string out, line;
    size_t column = firstColumn;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type space = text.find(' ', start);
        if (space == std::string::npos) space = text.size();
        const std::string word = text.substr(start, space - start);
        start = space + 1;
        if (word.empty()) continue;
        if (!line.empty() && column + line.size() + 1 + word.size() > kTextWidth) {
            out += line + "\n" + std::string(indent, ' ');
            line.clear();
            column = indent;
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line + "\n";
}

std::string labelled(const std::string& label, size_t indent, const std::string& text) {
    const std::string head = "  " + label;
    if (head.size() + 2 > indent) return head + "\n" + std::string(indent, ' ') + wrapped(text, indent, indent);
    return head + std::string(indent - head.size(), ' ') + wrapped(text, indent, indent);
}

const size_t kCommandIndent = 12;
const size_t kOptionIndent = 22;

std::string optionLabel(const OptionRow& row) {
    std::string label = row.shortName ? std::string(row.shortName) + ", " + row.name : std::string(row.name);
    return row.valueName ? label + " " + row.valueName : label;
}

std::string commandLabel(const CommandRow& row) {
    return *row.operands ? std::string(row.name) + " " + row.operands : std::string(row.name);
}

std::string takenBy(CommandSet commands) {
    const std::string names = commandNamesOf(commands);
    return names.empty() ? names : " [" + names + "]";
}

const char* const kExitStatusText =
    "exit status: 0 done, 1 an error (named), 2 a usage error, 3 timed out,\n"
    "130 interrupted (Ctrl-C; the plug-in is finalized first).\n";

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine result;
    Options& options = result.options;
    std::vector<GivenOption> given;
    std::vector<std::string> operands;
    result.error = splitArguments(arguments, given, operands);
    if (!result.error.empty()) return result;
    if (!operands.empty()) {
        if (const CommandRow* row = commandNamed(operands.front())) {
            options.command = row->command;
            options.commandGiven = true;
            operands.erase(operands.begin());
        }
    }
    if (asksForHelp(given)) {
        options.help = true;
        result.ok = true;
        return result;
    }
    result.error = readOptions(given, options);
    if (result.error.empty()) result.error = commandRow(options.command).readOperands(operands, options);
    result.ok = result.error.empty();
    return result;
}

std::string usageText() {
    std::string text =
        "usage: zocap [command] [options]\n"
        "\n"
        "Loads a fingerprint-capture plug-in, prints its sensor table and every\n"
        "event it raises, with the time in seconds since the tool started.\n"
        "\n"
        "commands:\n";
    for (const CommandRow& row : commandRows()) text += labelled(commandLabel(row), kCommandIndent, row.help);
    text += "\noptions (zocap COMMAND --help lists those a command takes):\n";
    for (const OptionRow& row : optionRows())
        text += labelled(optionLabel(row), kOptionIndent, row.help + takenBy(row.commands));
    return text + "\n" + kExitStatusText +
           "\n"
           "The tracing scanner library logs to ZOCAP_TRACE_LOG (capped at ZOCAP_TRACE_MAX_MB,\n"
           "default 64); with ZOCAP_TRACE_FRAMES=DIR it also saves every frame as a PNG:\n"
           "fingerprints of whoever touched the scanner, biometric data to protect.\n";
}

std::string commandUsageText(Command command) {
    const CommandRow& row = commandRow(command);
    std::string text =
        "usage: zocap " + commandLabel(row) + " [options]\n\n" + wrapped(row.help, 0, 0) + "\noptions:\n";
    for (const OptionRow& option : optionRows())
        if (option.commands & commandBit(command)) text += labelled(optionLabel(option), kOptionIndent, option.help);
    return text + "\n" + kExitStatusText;
}

std::string versionText() { return "zocap " ZOCAP_TOOL_VERSION; }

std::string defaultPluginPath(const char* argv0) {
    std::string program = argv0 ? argv0 : "";
    std::string::size_type slash = program.find_last_of("/\\");
    if (slash == std::string::npos) return ZOCAP_PLUGIN_FILE_NAME;
    const std::string toolDirectory = program.substr(0, slash + 1);
    const std::string beside = toolDirectory + ZOCAP_PLUGIN_FILE_NAME;
    const std::string installed = toolDirectory + ZOCAP_INSTALLED_PLUGIN_DIR + "/" + ZOCAP_PLUGIN_FILE_NAME;
    if (std::string(ZOCAP_INSTALLED_PLUGIN_DIR).empty() || std::ifstream(platformFileSystemPath(beside)) ||
        !std::ifstream(platformFileSystemPath(installed)))
        return beside;
    return installed;
}
