#include "tools/capture/ParameterCheck.h"

#include <vector>

#include "info/ParameterString.h"

namespace {

const Parameter kParameters[] = {Parameter::Lfd,      Parameter::LfdLevel, Parameter::LfdParam,
                                 Parameter::LedGreen, Parameter::LedRed,   Parameter::OverrideDefaultLed};

std::string allNames() {
    std::string names;
    for (Parameter parameter : kParameters)
        names += (names.empty() ? "" : ", ") + std::string(parameterName(parameter));
    return names;
}

std::string rangeOf(const std::string& name) {
    for (Parameter parameter : kParameters) {
        if (name != parameterName(parameter)) continue;
        AcceptedRange range = acceptedRange(parameter);
        return name + " takes " + std::to_string(range.lowest) + " to " + std::to_string(range.highest);
    }
    return std::string();
}

std::string describe(PairProblem problem, const std::string& pair) {
    std::vector<std::string> pieces = tokenize(pair, "=");
    std::string name = pieces.empty() ? std::string() : pieces[0];
    switch (problem) {
        case PairProblem::NotNameAndValue: return "is not one NAME=VALUE";
        case PairProblem::UnknownName: return "has no known name; the names are " + allNames();
        case PairProblem::NotANumber:
            return "has a value that is not a decimal number within 32 bits; " + rangeOf(name);
        case PairProblem::OutOfRange: return "is out of range: " + rangeOf(name);
        case PairProblem::None: break;
    }
    return std::string();
}

}  // namespace

std::string parameterStringProblem(const std::string& text) {
    for (const std::string& pair : tokenize(text, "&")) {
        ParameterSetting setting{};
        PairProblem problem = readParameterPair(pair, &setting);
        if (problem != PairProblem::None) return "--params: the pair '" + pair + "' " + describe(problem, pair);
    }
    return std::string();
}
