/*
 * Looks up the process's wait cursor anew on every call.
 */
#include "common/wait_cursor.h"

#include "common/environment.h"

QrWaitCursorUi* CQrWaitCursor::Ui() {
    return QrEnvironment::Process().waitCursor.Get();
}
