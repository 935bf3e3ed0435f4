/*
 * Reduces samples to statistics, formats figures and collects them as rows until printSummaryTable
 * prints them in the order added. The rows and the hard-goal flag are shared by the whole program
 * without a lock, so rows belong on one thread, added before the table is printed or
 * hardGoalMissed is asked.
 */
#include "BenchReport.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
struct Row {
    std::string figure, measured, goal, verdict;
};
std::vector<Row> rows;
bool anyHardGoalMissed = false;
}  // namespace

Summary summarize(std::vector<double> values) {
    Summary s;
    // An empty sample yields all zeros and never reaches the divisions by its size.
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    // Turns a 1-based rank into an index: of 10 sorted values, 0.95 gives ceil(9.5) = 10, index 9,
    // and 0.5 gives index 4, the fifth smallest, with no averaging of the middle two.
    auto rank = [&](double fraction) {
        size_t index = static_cast<size_t>(std::ceil(fraction * values.size()));
        return values[std::min(values.size() - 1, index == 0 ? 0 : index - 1)];
    };
    for (double v : values) s.mean += v;
    s.mean /= values.size();
    for (double v : values) s.stddev += (v - s.mean) * (v - s.mean);
    // Divides by n, not n - 1, so a single value has deviation 0.
    s.stddev = std::sqrt(s.stddev / values.size());
    s.min = values.front();
    s.median = rank(0.5);
    s.p95 = rank(0.95);
    s.p99 = rank(0.99);
    s.max = values.back();
    return s;
}

std::string format(const char* pattern, ...) {
    // Longer results are cut to 511 characters.
    char text[512];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

void section(const char* title) { std::printf("\n== %s\n", title); }

void addRow(const std::string& figure, const std::string& measured, const std::string& goal, bool met, bool hard,
            bool informative) {
    const char* verdict = informative ? "-" : met ? "met" : hard ? "MISSED (hard goal)" : "missed";
    rows.push_back(Row{figure, measured, goal, verdict});
    // Stays set: a later row that meets its goal does not clear it.
    if (hard && !met) anyHardGoalMissed = true;
}

void printSummaryTable() {
    section("Summary");
    std::printf("| Figure | Measured | Goal | Verdict |\n|---|---|---|---|\n");
    for (const Row& row : rows)
        std::printf("| %s | %s | %s | %s |\n", row.figure.c_str(), row.measured.c_str(), row.goal.c_str(),
                    row.verdict.c_str());
}

bool hardGoalMissed() { return anyHardGoalMissed; }

bool positiveOption(const char* argument, const char* prefix, int* value, long limit) {
    const size_t length = std::strlen(prefix);
    if (std::strncmp(argument, prefix, length) != 0 || argument[length] == '\0') return false;
    char* end = nullptr;
    const long number = std::strtol(argument + length, &end, 10);
    // Refuses trailing text such as "12x". A number too large for long comes back as LONG_MAX,
    // which is never below limit.
    if (*end != '\0' || number < 1 || number >= limit) return false;
    *value = static_cast<int>(number);
    return true;
}
