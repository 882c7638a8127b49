#include "db/DbBackend.h"

#include "db/Errors.h"

QueryPtr ExecuteStatement(const QString&, const QString&) {
    throw EDatabaseError(QStringLiteral("No database backend is available"));
}
