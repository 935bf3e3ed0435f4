// Every command and every option of zocap, said once: the parser, the help
// texts, the man page and the shell completion are all made from these rows
// (how to add one: the note at the top of CommandTable.cpp).
#ifndef TOOLS_COMMANDTABLE_H
#define TOOLS_COMMANDTABLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cli/CommandLine.h"

using CommandSet = uint32_t;

constexpr CommandSet commandBit(Command command) { return CommandSet(1) << static_cast<unsigned>(command); }

// Answers what is wrong with what was given (empty: it was taken).
using OperandReader = std::string (*)(const std::vector<std::string>& operands, Options& options);
using OptionReader = std::string (*)(const std::string& value, Options& options);

struct CommandRow {
    Command command;
    const char* name;      // as typed: "trace-summary"
    const char* operands;  // as the help names them: "IN OUT"; empty: none
    OperandReader readOperands;
    const char* help;  // what it does, one paragraph
};

struct OptionRow {
    const char* name;               // "--touches"
    const char* shortName;          // "-h"; nullptr: none
    const char* valueName;          // "N"; nullptr: a flag, which takes no value
    CommandSet commands;            // the commands that take it
    OptionReader read;              // a flag's is called with an empty value
    const char* help;               // one paragraph; "(default ...)" at its end
    const char* choices = nullptr;  // the values it takes, space-separated, for completion; nullptr: any
};

const std::vector<CommandRow>& commandRows();
// The names of the commands in the set, comma-separated; empty when the set
// holds every command.
std::string commandNamesOf(CommandSet commands);
const std::vector<OptionRow>& optionRows();

// nullptr: no command of that name.
const CommandRow* commandNamed(const std::string& name);
const CommandRow& commandRow(Command command);

// The row of that name (or short name) a command takes; nullptr when the
// command takes no option of that name.
const OptionRow* optionFor(Command command, const std::string& name);
// Whether any command takes an option of that name.
bool isOptionName(const std::string& name);

#endif
