// The convention of a member function called through a plain pointer, as a
// host that reaches the table by position calls it: on x86 Windows `this`
// travels in ECX and the callee pops the arguments (__thiscall); elsewhere it
// is the first argument of the platform's only convention.
#ifndef TESTS_SUPPORT_MEMBERCALL_H
#define TESTS_SUPPORT_MEMBERCALL_H

#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define ZOCAP_MEMBER_CALL __thiscall
#else
#define ZOCAP_MEMBER_CALL
#endif

#endif
