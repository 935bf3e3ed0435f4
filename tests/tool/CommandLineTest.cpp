// zocap's command line as a user meets it: each command's own help, and
// what a command does not take refused by name before anything is loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ToolRun.h"

namespace {

ToolRun runNamed(const std::string& name, const std::vector<std::string>& arguments) {
    const std::filesystem::path directory = std::filesystem::path(ZOCAP_TEST_OUTPUT_ROOT) / "command-line" / name;
    std::filesystem::create_directories(directory);
    return runTool(arguments, (directory / "output.txt").string());
}

bool contains(const ToolRun& run, const std::string& text) { return run.output.find(text) != std::string::npos; }

// An option is listed when a help line starts with it.
bool lists(const ToolRun& run, const std::string& option) {
    return contains(run, "\n  " + option + " ") || contains(run, "\n  -h, " + option);
}

struct CommandOptions {
    std::string command;
    std::vector<std::string> taken;
    std::vector<std::string> notTaken;
};

const CommandOptions kCommands[] = {
    {"capture",
     {"--plugin", "--touches", "--timeout", "--out", "--format", "--min-quality", "--version", "--dai", "--ori"},
     {"--process", "--frames", "--ppi", "--tcn"}},
    {"wait", {"--plugin", "--scanner-lib", "--params", "--timeout"}, {"--touches", "--out", "--format"}},
    {"info", {"--params", "--timeout"}, {"--touches", "--finger", "--session"}},
    {"sensors", {"--plugin", "--scanner-lib", "--version"}, {"--touches", "--params", "--timeout", "--out"}},
    {"doctor", {"--plugin", "--scanner-lib"}, {"--timeout", "--params", "--version", "--format"}},
    {"convert",
     {"--finger", "--iso-image", "--an2k-image", "--wsq-bitrate", "--ppi", "--tcn", "--dai", "--ori", "--tot"},
     {"--format", "--plugin", "--out"}},
    {"trace-to-scenario", {"--out", "--process", "--session", "--frames"}, {"--touches", "--plugin"}},
    {"trace-summary", {}, {"--out", "--process", "--session", "--frames", "--plugin"}},
    {"replay",
     {"--scanner-lib", "--touches", "--out", "--process", "--session", "--frames", "--scenario"},
     {"--version"}},
    {"live",
     {"--touches", "--out", "--min-quality", "--format", "--port", "--enroll", "--fingers", "--prints"},
     {"--process", "--frames"}},
    {"enroll",
     {"--fingers", "--prints", "--min-quality", "--out", "--format", "--timeout"},
     {"--touches", "--finger", "--port", "--enroll"}},
    {"synth",
     {"--fingers", "--impressions", "--first-finger", "--format", "--out", "--finger"},
     {"--plugin", "--touches", "--timeout"}},
};

TEST(ToolCommandLine, EveryCommandAnswersHelpWithOnlyItsOwnOptions) {
    for (const CommandOptions& c : kCommands)
        for (const char* spelling : {"-h", "--help"}) {
            SCOPED_TRACE(c.command + " " + spelling);
            // Help wins over anything else given, which is not read at all.
            ToolRun help = runNamed(c.command + spelling, {c.command, spelling, "--timeout", "x"});
            EXPECT_EQ(help.exitCode, 0) << help.output;
            EXPECT_EQ(help.output.rfind("usage: zocap " + c.command, 0), 0u) << help.output;
            EXPECT_TRUE(lists(help, "--help")) << help.output;
            for (const std::string& option : c.taken) EXPECT_TRUE(lists(help, option)) << option << "\n" << help.output;
            for (const std::string& option : c.notTaken)
                EXPECT_FALSE(lists(help, option)) << option << "\n" << help.output;
        }
}

struct Refusal {
    std::string name;
    std::vector<std::string> arguments;
    std::string message;
};

TEST(ToolCommandLine, RefusesWhatACommandDoesNotTakeWithStatusTwoAndItsName) {
    const Refusal cases[] = {
        {"sensors-touches",
         {"sensors", "--touches", "5", "--format", "wsq", "--out", "/nonexistent"},
         "sensors does not take --touches"},
        {"default-capture-session", {"--session", "2"}, "capture does not take --session"},
        {"wait-format", {"wait", "--format=png"}, "wait does not take --format"},
        {"doctor-timeout", {"doctor", "--timeout", "3"}, "doctor does not take --timeout"},
        {"convert-format", {"convert", "a.png", "b.wsq", "--format", "wsq"}, "convert does not take --format"},
        {"summary-session", {"trace-summary", "x.log", "--session", "2"}, "trace-summary does not take --session"},
        {"to-scenario-touches",
         {"trace-to-scenario", "x.log", "--touches", "1"},
         "trace-to-scenario does not take --touches"},
        {"replay-version", {"replay", "x.log", "--version"}, "replay does not take --version"},
        // Read before the log is: no scenario is converted for a capture that cannot run.
        {"replay-scenario-and-log",
         {"replay", "x.log", "--scenario", "x.scenario"},
         "replay takes a trace log or --scenario FILE, not both"},
        {"replay-scenario-session",
         {"replay", "--scenario", "x.scenario", "--session", "2"},
         "--session chooses from a trace log; a scenario is replayed whole"},
        {"to-scenario-scenario",
         {"trace-to-scenario", "x.log", "--scenario", "x.scenario"},
         "trace-to-scenario does not take --scenario"},
        {"replay-bad-touches", {"replay", "x.log", "--touches", "two"}, "--touches needs a whole number from 0 up"},
        {"convert-third", {"convert", "a.png", "b.wsq", "c.fir"}, "unexpected argument 'c.fir'"},
        {"summary-second", {"trace-summary", "x.log", "y.log"}, "unexpected argument 'y.log'"},
        {"sensors-operand", {"sensors", "extra"}, "unexpected argument 'extra'"},
        {"second-command", {"wait", "info"}, "unexpected argument 'info'"},
        {"summary-without-log", {"trace-summary"}, "trace-summary needs the trace log to read"},
        {"flag-with-value", {"--help=yes"}, "option --help takes no value"},
        {"value-missing", {"capture", "--out"}, "option --out needs a value"},
        {"session-zero", {"trace-to-scenario", "x.log", "--session", "0"}, "--session needs a whole number from 1 up"},
        {"touches-spaced", {"capture", "--touches", " 3"}, "--touches needs a whole number from 0 up"},
        {"touches-overflow", {"capture", "--touches", "99999999999999999999"}, "--touches needs a whole number"},
        {"capture-port", {"capture", "--port", "8080"}, "capture does not take --port"},
        {"enroll-touches",
         {"enroll", "--fingers", "2", "--prints", "1", "--touches", "3"},
         "enroll does not take --touches"},
        {"enroll-no-fingers", {"enroll", "--prints", "3"}, "enroll needs --fingers"},
        {"enroll-no-prints", {"enroll", "--fingers", "right-index"}, "enroll needs --prints"},
        {"live-enroll-no-prints", {"live", "--enroll", "--fingers", "right-index"}, "live --enroll needs --prints"},
        {"live-fingers-alone",
         {"live", "--fingers", "right-index", "--prints", "2"},
         "live takes --fingers and --prints with --enroll only"},
        {"enroll-bad-finger",
         {"enroll", "--fingers", "right-index,left-toe", "--prints", "1"},
         "--fingers: 'left-toe' is not a finger"},
        {"enroll-twice",
         {"enroll", "--fingers", "right-index,2", "--prints", "1"},
         "--fingers: right index is listed twice"},
        {"enroll-no-prints-zero",
         {"enroll", "--fingers", "1", "--prints", "0"},
         "--prints needs a whole number from 1 to 100"},
        {"live-port-high", {"live", "--port", "65536"}, "--port needs a port number from 0 to 65535"},
        {"live-enroll-touches",
         {"live", "--enroll", "--fingers", "1", "--prints", "1", "--touches", "2"},
         "live --enroll ends when every print is taken, not after --touches"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun tool = runNamed(c.name, c.arguments);
        EXPECT_EQ(tool.exitCode, 2) << tool.output;
        EXPECT_TRUE(contains(tool, "zocap: " + c.message)) << tool.output;
        EXPECT_FALSE(contains(tool, "sensors served")) << tool.output;
    }
}

// Without a command the help is the whole tool's: every command, and every
// option with the commands that take it.
TEST(ToolCommandLine, HelpWithoutACommandListsEveryCommand) {
    ToolRun help = runNamed("whole-help", {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const CommandOptions& c : kCommands) EXPECT_TRUE(contains(help, "\n  " + c.command)) << c.command;
    EXPECT_TRUE(contains(help, "  --out FILE")) << help.output;
    EXPECT_TRUE(contains(help, "  --out DIR")) << help.output;
}

}  // namespace
