// Readers here refuse input with a reason and a false result in one step, so
// each check stays one line.
#ifndef IMAGING_FAILURE_H
#define IMAGING_FAILURE_H

#include <string>

namespace imaging {

inline bool fail(const std::string& problem, std::string& error) {
    error = problem;
    return false;
}

}  // namespace imaging

#endif
