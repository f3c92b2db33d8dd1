#include "common/wait_cursor.h"

#include "common/services.h"

QrWaitCursorUi* CQrWaitCursor::Ui() {
    return QrServices::Default().waitCursor.Get();
}
