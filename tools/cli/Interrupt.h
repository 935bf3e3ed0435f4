// Ctrl-C: the handler only raises a flag; the main loop sees it, finalizes
// the plug-in and exits.
#ifndef TOOLS_INTERRUPT_H
#define TOOLS_INTERRUPT_H

void installInterruptHandler();
bool interruptRequested();

#endif
