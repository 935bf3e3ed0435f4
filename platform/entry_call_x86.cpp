/*
 * Calls a function of either x86 convention by copying its argument words onto an aligned stack,
 * last word first, and keeping EAX as the result. MSVC and GNU compilers get the same steps in
 * their own assembler syntax.
 */
#include "entry_call.h"

#if PLATFORM_ENTRY_CALL_HELPER

// The saved stack pointer lives in ESI, which both conventions preserve; the
// stack is 16-byte aligned at the call, as code built by GCC may assume.
#if defined(_MSC_VER)

extern "C" uint32_t platformCallEntry(PlatformProc entry, const uint32_t* words, uint32_t count) {
    uint32_t result;
    // Rounding before adding the size back makes the pushes end on the boundary: with count 3 and
    // ESP 0x1008, 0xFFC rounds to 0xFF0, returns to 0xFFC, and three pushes reach 0xFF0.
    __asm {
        mov eax, entry
        mov edi, words
        mov ecx, count
        mov esi, esp
        lea edx, [ecx * 4]
        sub esp, edx
        and esp, -16
        add esp, edx
    pushWords:
        test ecx, ecx
        jz callEntry
        push dword ptr [edi + ecx * 4 - 4]
        dec ecx
        jmp pushWords
    callEntry:
        call eax
        mov esp, esi
        mov result, eax
    }
    return result;
}

#elif defined(__GNUC__)

// ESI and EDI are pushed before ESP is copied, so restoring it leaves both ready to pop.
__asm__(
    ".text\n"
    ".globl _platformCallEntry\n"
    ".def _platformCallEntry; .scl 2; .type 32; .endef\n"
    "_platformCallEntry:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl 8(%ebp), %eax\n"
    "    movl 12(%ebp), %edi\n"
    "    movl 16(%ebp), %ecx\n"
    "    movl %esp, %esi\n"
    "    leal (,%ecx,4), %edx\n"
    "    subl %edx, %esp\n"
    "    andl $-16, %esp\n"
    "    addl %edx, %esp\n"
    "1:  testl %ecx, %ecx\n"
    "    jz 2f\n"
    "    pushl -4(%edi,%ecx,4)\n"
    "    decl %ecx\n"
    "    jmp 1b\n"
    "2:  call *%eax\n"
    "    movl %esi, %esp\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebp\n"
    "    ret\n");

#else
#error "no x86 entry call helper for this compiler"
#endif

#endif
