#pragma once

// Replaceable thread creation of the worker pool, so that tests can make a
// thread fail to start. Not for use by the application.

#include <pthread.h>

typedef int (*SLDThreadCreateFn)(pthread_t* thread, void* (*func)(void*), void* arg);

// Installs `fn` (null restores pthread_create) and returns the previous one.
SLDThreadCreateFn SLDThread_SetCreateFunction(SLDThreadCreateFn fn);
