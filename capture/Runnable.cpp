/*
 * Gives the abstract Runnable its destructor, which has nothing to clean up.
 */
#include "Runnable.h"

Runnable::~Runnable() {}
