// A --params string checked before anything waits on it, by the same pure
// rules the plug-in applies.
#ifndef TOOLS_PARAMETERCHECK_H
#define TOOLS_PARAMETERCHECK_H

#include <string>

// Empty when setParameters would accept the string whole; otherwise why the
// first pair it would reject is wrong, with the name's accepted range.
std::string parameterStringProblem(const std::string& text);

#endif
