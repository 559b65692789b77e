/*
 * Destroying the worker runs Shutdown() while its members are still alive.
 */
#include "app/CLoadImageThread.h"

CLoadImageThread::~CLoadImageThread() { Shutdown(); }
