#include "tools/cli/CommandDocs.h"

#include <algorithm>
#include <vector>

#include "tools/cli/CommandTable.h"

#if !defined(ZOCAP_TOOL_VERSION)
#error "the build names the tool's version"
#endif

namespace {

// Text as roff prints it: backslashes and hyphens written out, and no line
// that begins with a control character.
std::string roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out.push_back(c);
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::string commandNames(CommandSet commands) {
    const std::string names = commandNamesOf(commands);
    return names.empty() ? "every command" : names;
}

std::string manOption(const OptionRow& row) {
    std::string head = row.shortName ? "\\fB" + roff(row.shortName) + "\\fR, " : "";
    head += "\\fB" + roff(row.name) + "\\fR";
    if (row.valueName) head += " \\fI" + roff(row.valueName) + "\\fR";
    return ".TP\n" + head + "\n" + roff(row.help) + ".\nTaken by: " + commandNames(row.commands) + ".\n";
}

std::string manCommand(const CommandRow& row) {
    std::string head = "\\fB" + roff(row.name) + "\\fR";
    if (*row.operands) head += " \\fI" + roff(row.operands) + "\\fR";
    return ".TP\n" + head + "\n" + roff(row.help) + ".\n";
}

// The option names a command takes, for the completion's word list.
std::string optionWords(Command command) {
    std::string words;
    for (const OptionRow& row : optionRows()) {
        if (!(row.commands & commandBit(command))) continue;
        if (words.find(std::string(row.name) + " ") == std::string::npos) words += std::string(row.name) + " ";
        if (row.shortName) words += std::string(row.shortName) + " ";
    }
    return words.empty() ? words : words.substr(0, words.size() - 1);
}

bool namesFolder(const OptionRow& row) { return row.valueName && std::string(row.valueName) == "DIR"; }
bool namesFile(const OptionRow& row) {
    const std::string value = row.valueName ? row.valueName : "";
    return value == "PATH" || value == "FILE";
}

// The value options of a kind, as a case pattern ("--a|--b"); "" if none.
std::string valuePattern(bool (*kind)(const OptionRow&)) {
    std::vector<std::string> names;
    for (const OptionRow& row : optionRows())
        if (row.valueName && kind(row) && std::find(names.begin(), names.end(), row.name) == names.end())
            names.push_back(row.name);
    std::string pattern;
    for (const std::string& name : names) pattern += (pattern.empty() ? "" : "|") + name;
    return pattern;
}

bool namesOther(const OptionRow& row) { return !namesFile(row) && !namesFolder(row); }

// "        --format) COMPREPLY=($(compgen -W 'png iso wsq an2k' -- "$cur")); return ;;" for each option with choices.
std::string choiceCases() {
    std::string cases;
    for (const OptionRow& row : optionRows())
        if (row.choices && cases.find(std::string(row.name) + ")") == std::string::npos)
            cases += "        " + std::string(row.name) + ") COMPREPLY=($(compgen -W '" + row.choices +
                     "' -- \"$cur\")); return ;;\n";
    return cases;
}

}  // namespace

std::string manualPage() {
    std::string page =
        ".TH ZOCAP 1 \"\" \"zocap " ZOCAP_TOOL_VERSION
        "\" \"User Commands\"\n"
        ".SH NAME\n"
        "zocap \\- try a fingerprint\\-capture plug\\-in and its scanners out\n"
        ".SH SYNOPSIS\n"
        ".B zocap\n"
        "[\\fIcommand\\fR] [\\fIoperands\\fR] [\\fIoptions\\fR]\n"
        ".br\n"
        ".B zocap\n"
        "\\fIcommand\\fR \\fB\\-\\-help\\fR\n"
        ".SH DESCRIPTION\n"
        "Loads a fingerprint\\-capture plug\\-in, prints its sensor table and every event it raises, with the time "
        "in seconds since the tool started.\n"
        "Each command takes only the options listed for it; any other option, and an operand it does not take, is "
        "a usage error.\n"
        ".SH COMMANDS\n";
    for (const CommandRow& row : commandRows()) page += manCommand(row);
    page += ".SH OPTIONS\n";
    for (const OptionRow& row : optionRows()) page += manOption(row);
    page +=
        ".SH EXIT STATUS\n"
        "0 done, 1 an error (named), 2 a usage error, 3 timed out, 130 interrupted (Ctrl\\-C; the plug\\-in is "
        "finalized first).\n"
        ".SH ENVIRONMENT\n"
        ".TP\n"
        ".B ZOCAP_TRACE_LOG\n"
        "where the tracing scanner library logs, capped at \\fBZOCAP_TRACE_MAX_MB\\fR (default 64).\n"
        ".TP\n"
        ".B ZOCAP_TRACE_FRAMES\n"
        "a folder where the tracing library also saves every frame as a PNG: fingerprints of whoever touched the "
        "scanner, biometric data to protect.\n"
        ".TP\n"
        ".B ZOCAP_EMULATOR_SCENARIO\n"
        "the scenario the scanner emulator plays.\n";
    return page;
}

std::string bashCompletion() {
    std::string commands, cases;
    for (const CommandRow& row : commandRows()) {
        commands += (commands.empty() ? "" : " ") + std::string(row.name);
        cases += "        " + std::string(row.name) + ") options='" + optionWords(row.command) + "'" +
                 (*row.operands ? "; operands=files" : "") + " ;;\n";
    }
    const std::string files = valuePattern(namesFile), folders = valuePattern(namesFolder),
                      values = valuePattern(namesOther);
    return "# bash completion for zocap, made from its command table.\n"
           "_zocap() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local commands='" +
           commands +
           "'\n"
           "    local command='' i\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        case \" $commands \" in *\" ${COMP_WORDS[i]} \"*) command=${COMP_WORDS[i]}; break ;; esac\n"
           "    done\n"
           "    case $prev in\n" +
           choiceCases() + "        " + files +
           ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
           "        " +
           folders +
           ") COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n"
           "        " +
           values +
           ") COMPREPLY=(); return ;;\n"
           "    esac\n"
           "    local options operands=''\n"
           "    case ${command:-capture} in\n" +
           cases +
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "    elif [[ -z $command ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n"
           "    elif [[ -n $operands ]]; then\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -o filenames -F _zocap zocap\n";
}
