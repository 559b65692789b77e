/*
 * Stops the worker in its own destructor, before the base goes.
 */
#include "shell/CLoadImageThread.h"

CLoadImageThread::~CLoadImageThread() { Shutdown(); }
