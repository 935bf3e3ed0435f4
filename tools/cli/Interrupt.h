// Ctrl-C, and whatever else asks the tool to end (the terminal or console
// closed, the reader of its output gone, SIGTERM, logoff): the handler only
// raises a flag; the main loop sees it, finalizes the plug-in, completes the
// report and exits.
#ifndef TOOLS_INTERRUPT_H
#define TOOLS_INTERRUPT_H

void installInterruptHandler();
bool interruptRequested();
// The session has ended cleanly: a system waiting for the tool's answer to
// a console close may end it now.
void interruptHandled();

#endif
