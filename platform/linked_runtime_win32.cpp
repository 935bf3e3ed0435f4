#include "linked_runtime.h"

// Any standard header tells which C++ runtime this is.
#include <cstdlib>

#if defined(__GLIBCXX__) && defined(ZOCAP_LINKED_CXX_RUNTIME)
// The runtime's own release call, made for memory checkers; it frees the
// pool the runtime allocates when the library is loaded.
namespace __gnu_cxx {
void __freeres() noexcept;
}

void platformReleaseLinkedRuntime() { __gnu_cxx::__freeres(); }
#else
void platformReleaseLinkedRuntime() {}
#endif
