/*
 * Builds the shared state; `dialogs` is held by reference and must outlive it.
 */
#include "AppContext.h"

#include "BookPath.h"

AppContext::AppContext(const QString& exeFolder, const QString& settingsFile, Dialogs& dialogs)
    : exeFolder_(withTrailingSeparator(exeFolder)), settings_(settingsFile), dialogs_(dialogs) {}
