#include "input/ui/text_reader_ui_wx.h"

#include <wx/mimetype.h>
#include <wx/utils.h>

#include <algorithm>
#include <optional>

#include "common/exception_report.h"
#include "common/exceptions.h"
#include "common/intl.h"
#include "common/message_pump.h"
#include "common/message_sink.h"
#include "common/progress_boxes.h"
#include "common/run_settings.h"
#include "input/reading_boxes.h"
#include "input/text_dialog_state.h"
#include "input/text_guess.h"
#include "input/text_new_definition.h"
#include "input/ui/reader_warnings_dialog.h"
#include "input/ui/text_data_file_dialog.h"

CWxTextReaderUi::CWxTextReaderUi(wxWindow* parent) : m_parent(parent) {
    viewer = [](const std::string& path) { wxLaunchDefaultApplication(wxString::FromUTF8(path)); };
}

CWxTextReaderUi::~CWxTextReaderUi() {
    if (m_counter || m_progress)
        RunOnInterfaceThread([this] {
            m_counter.reset();
            m_progress.reset();
        });
}

int CWxTextReaderUi::ShowReaderWarnings(const std::vector<CReaderWarningRow>& rows) {
    bool any = false;
    for (const CReaderWarningRow& r : rows) any = any || r.count > 0;
    if (!any) return 0;
    int answer = 0;
    RunOnInterfaceThread([&] {
        C_ASCII_Reader_Warnings dialog(m_parent, rows);
        CAsciiReader::ChildDialogRunner()(dialog);
        answer = dialog.m_nAnswer;
    });
    return answer;
}

bool CWxTextReaderUi::EditDefinition(C_ASCII_File_Settings& settings, const std::string& path) {
    // A definition without columns (a file met for the first time) opens with what the detection finds,
    // as the driver reads the file: encoding, delimiter, qualifier, the lines before the table, the
    // field-name line, the characters its numbers are written with and every column's kind, which the user
    // may still change. The detection runs here, on the reader's thread, where the document's run settings
    // hold. When it finds no columns the dialog opens with the definition as it came.
    const QrRunSettings* bound = QrBoundRunSettings();
    QrRunSettings run = bound ? *bound : QrRunSettings();
    C_ASCII_File_Settings proposal(settings);
    proposal.m_strFileDecimal.clear();
    proposal.m_strFileThousands.clear();
    std::vector<std::string> notes;
    if (settings.GetFieldCount() == 0) {
        try {
            CTextLayoutGuess guess = QrGuessTextLayout(path, run.regional.decimal == ",");
            guess.numbersGiven = run.ownNumberCharacters;
            guess.dialogNotes = true;
            // The dialog renames a column in its Name box, where the driver takes an option.
            if (!guess.shortNamesNote.empty())
                std::replace(guess.notes.begin(), guess.notes.end(), guess.shortNamesNote,
                             guess.shortNamesReading + "; a column's Name box renames it.");
            if (guess.text && !guess.empty && !guess.unreadEncoding) {
                // Numbers plainly written with other characters than the document's are read with the
                // file's, unless the document's characters are its user's own.
                CNumberCharacters chars;
                if (!run.ownNumberCharacters) {
                    chars = QrFileNumberCharacters(guess, run.regional.decimal, run.regional.thousand);
                    if (!chars.note.empty()) {
                        run.regional.decimal = chars.decimal;
                        run.regional.thousand = chars.thousands;
                    }
                }
                const CQrRunSettingsScope scope(run);
                std::unique_ptr<C_ASCII_File_Settings> guessed = QrGuessedDefinition(guess);
                guessed->m_strSpecial = settings.m_strSpecial;
                guessed->m_strReplacement = settings.m_strReplacement;
                guessed->m_strLogFile = settings.m_strLogFile;
                guessed->m_bLogPathFromDocument = settings.m_bLogPathFromDocument;
                CNewDefinitionDetection detection = QrDetectNewDefinition(*guessed, path, guess, this, {}, OpenedEngine());
                if (detection.outcome == CNewDefinitionDetection::kDetected) {
                    proposal.Assign(*guessed);
                    notes = std::move(detection.notes);
                    if (!chars.note.empty()) {
                        proposal.m_strFileDecimal = chars.decimal;
                        proposal.m_strFileThousands = chars.thousands;
                        notes.insert(notes.begin(), chars.note.substr(0, chars.note.find("; ")) +
                                                        "; the Data Format page's settings override.");
                    }
                } else if (detection.outcome == CNewDefinitionDetection::kLimit) {
                    // The dialog opens without a proposal and says why.
                    notes.push_back(detection.limitText);
                }
            }
        } catch (const CFileException&) {
            // The dialog's own opening of the file reports it.
        }
    }
    // The dialog's preview and its Parse read with the document's settings and the number characters the
    // detection used.
    const QrRunSettings* dialogRun = proposal.m_strFileDecimal.empty() ? bound : &run;
    bool accepted = false;
    RunOnInterfaceThread([&] {
        std::optional<CQrRunSettingsScope> scope;
        if (dialogRun) scope.emplace(dialogRun);
        // The dialog edits a copy: Cancel leaves the reader's definition as it was.
        CTextDialogState state(&proposal, this);
        state.Settings().m_strSpecial = proposal.m_strSpecial;
        state.Settings().m_strReplacement = proposal.m_strReplacement;
        state.SetNotes(std::move(notes));
        state.OpenFile(path);
        CAsciiReader dialog(m_parent, state);
        if (CAsciiReader::ChildDialogRunner()(dialog) == wxID_OK) {
            settings.Assign(state.Settings());
            settings.m_strFileDecimal = proposal.m_strFileDecimal;
            settings.m_strFileThousands = proposal.m_strFileThousands;
            accepted = true;
        }
    });
    return accepted;
}

void CWxTextReaderUi::ShowMessage(const std::string& text) {
    ShowMessageText(text, MB_OK | MB_ICONEXCLAMATION, 0);
}

void CWxTextReaderUi::BeginRecordCount(const std::string& label) {
    RunOnInterfaceThread([&] {
        m_counter =
            std::make_unique<CCounterDialog>(qrbox::kTemplate, qrbox::kStepText, qrbox::kPercentText, label);
        m_counter->Open();
    });
}

bool CWxTextReaderUi::SetRecordCount(uint64_t count) {
    if (!m_counter) return true;
    bool goOn = true;
    // The counter pumps the interface's events, so it is stepped there.
    RunOnInterfaceThread(
        [&] { goOn = m_counter->SetCount(static_cast<int>(std::min<uint64_t>(count, INT32_MAX))); });
    return goOn;
}

void CWxTextReaderUi::EndRecordCount() {
    RunOnInterfaceThread([&] { m_counter.reset(); });
}

void CWxTextReaderUi::BeginProgress(const std::string& title) {
    RunOnInterfaceThread([&] {
        m_progress =
            std::make_unique<CQr32FreqPercentDialog>(qrbox::kTemplate, qrbox::kStepText, qrbox::kPercentText,
                                                     qrbox::kBar, title, qrbox::kIcon, qrbox::kFirstIcon);
        m_progress->Open();
    });
}

bool CWxTextReaderUi::StepProgress(int percent) {
    // The percent box records from any thread; its window's timer draws it.
    return !m_progress || m_progress->SetPercent(percent);
}

void CWxTextReaderUi::EndProgress() {
    RunOnInterfaceThread([&] { m_progress.reset(); });
}

bool CWxTextReaderUi::ConfirmLogPath(const std::string& path) {
    const std::string text =
        "The warning log of this definition is written to\n" + path + "\nThe file is replaced. Write it?";
    return ShowMessageText(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, 0) == IDYES;
}

void CWxTextReaderUi::OpenInViewer(const std::string& path) {
    RunOnInterfaceThread([&] {
        if (viewer) viewer(path);
    });
}

void CWxTextReaderUi::ReportFileError(int cause, const std::string& path) {
    ShowMessageText(ErrorMessageOf(std::make_exception_ptr(CFileException(cause, -1, path))),
                    MB_OK | MB_ICONEXCLAMATION, 0);
}
