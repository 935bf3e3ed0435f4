// What the benchmark programs print: sections, a summary of a sample, and the
// closing table of figure, measurement, goal and verdict.
#ifndef BENCH_BENCHREPORT_H
#define BENCH_BENCHREPORT_H

#include <string>
#include <vector>

struct Summary {
    double mean = 0, stddev = 0, min = 0, median = 0, p95 = 0, p99 = 0, max = 0;
};

// Nearest-rank percentiles.
Summary summarize(std::vector<double> values);

std::string format(const char* pattern, ...);
void section(const char* title);

// A hard goal missed makes the program fail; an informative row has no goal.
void addRow(const std::string& figure, const std::string& measured, const std::string& goal, bool met, bool hard,
            bool informative = false);
void printSummaryTable();
bool hardGoalMissed();

// True, with *value set, when argument is "<prefix>N" and N a whole number
// from 1 to below limit; *value is left alone otherwise.
bool positiveOption(const char* argument, const char* prefix, int* value, long limit = 1000000000L);

#endif
