// The wait cursor shown while the document does something short but noticeable (storing a chosen font,
// taking an index file name). Core code makes a CQrWaitCursor; the environment's wait cursor
// (QrEnvironment::waitCursor, the application's busy cursor) shows and ends the real one, so the core never
// touches a window. With the slot empty nothing is shown.
//
// Threading: interface thread only.
#pragma once

// The wait cursor of the desktop (a busy cursor); core code shows it through CQrWaitCursor.
class QrWaitCursorUi {
public:
    virtual ~QrWaitCursorUi() = default;
    virtual void Begin() = 0;    // shows the wait cursor
    virtual void End() = 0;      // ends it
    virtual void Restore() = 0;  // shows it again after a dialog ended it
};

class CQrWaitCursor {
public:
    CQrWaitCursor() {
        if (QrWaitCursorUi* ui = Ui()) ui->Begin();
    }
    ~CQrWaitCursor() {
        if (QrWaitCursorUi* ui = Ui()) ui->End();
    }
    CQrWaitCursor(const CQrWaitCursor&) = delete;
    CQrWaitCursor& operator=(const CQrWaitCursor&) = delete;

    void Restore() {
        if (QrWaitCursorUi* ui = Ui()) ui->Restore();
    }

private:
    static QrWaitCursorUi* Ui();
};
