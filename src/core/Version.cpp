/*
 * Returns the version string that the build defines as TAMBRIX_VERSION.
 */
#include "core/Version.h"

#ifndef TAMBRIX_VERSION
#error "TAMBRIX_VERSION is set by the build (the project version)"
#endif

QString ProgramVersion() {
    return QStringLiteral(TAMBRIX_VERSION);
}
