/*
 * Returns free memory to the system, then runs pending events, but only if a Qt application object
 * exists.
 */
#include "core/ClearMemoryHelper.h"

#include <QCoreApplication>
#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

void TrimWorkingSet() {
#if defined(Q_OS_WIN) || defined(__GLIBC__)
#if defined(Q_OS_WIN)
    // Passing -1 for both sizes asks Windows to trim the working set.
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
#else
    malloc_trim(0);
#endif
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
#endif
}
