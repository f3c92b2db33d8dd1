// The Data Format page of the input window.
#include "app/ui/data_format_page.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>

#include "app/ui/app.h"
#include "common/service_slot.h"
#include "common/ui/ui_services.h"
#include "document/ui/dialog_bases.h"
#include "app/ui/document.h"
#include "app/ui/input_view.h"
#include "app/ui/dialog_layout.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/ui/help_viewer.h"
#include "common/ui/wheel_over_choices.h"
#include "input/input_result.h"
#include "input/rule_options.h"
#include "output/printui.h"
#include "output/printtofile.h"
#include "reports/report_issuing.h"

namespace {

const QrHelpContextRegistration kDataFormatPageHelp({CQrTabReportDialog::IDD});

// The page's strings are UTF-8 std::string and the controls hold wxString, so text crosses here
// and in S(). Bytes that are not valid UTF-8 come out as an empty text.
wxString U(const std::string& text) {
    return wxString::FromUTF8(text);
}

std::string S(const wxString& text) {
    return text.utf8_string();
}

// An edit of a few characters (a separator, a number of digits): its best width is that of its characters,
// where a plain edit asks for room for a word, so that the page fits a 1024 x 768 screen's input window.
class CQrShortEdit : public wxTextCtrl {
public:
    // `characters` sets the width alone; a longer text can still be typed.
    CQrShortEdit(wxWindow* parent, int id, int characters)
        : wxTextCtrl(parent, id, wxString()), m_characters(characters) {}

protected:
    // Measured as a row of zeros in the control's own font, so 3 characters ask for the width of
    // "000" plus the edit's borders, and a new font gives a new width.
    wxSize DoGetBestSize() const override {
        return GetSizeFromTextSize(GetTextExtent(wxString('0', m_characters)).x);
    }

private:
    int m_characters;
};

// The report file of a print target, asked through the document's services (a page without a document:
// those the program hands its documents).
std::string AskFile(QrServices* doc, int target, const std::string& proposed, const std::string& current) {
    QrServices& services = doc ? *doc : QrApp()->Services();
    // An asker set in the process's window services answers first and is not given the document's
    // services; the real dialog is the fallback.
    if (const QrReportFileAsker* ask = QrServiceFunction(QrUiServices::Process().reportFile))
        return (*ask)(target, proposed, current);
    return AskReportFileOfTarget(services, target, proposed, current);
}

}  // namespace

// ==== Data Format =========================================================================================

CQrTabReportDialog::CQrTabReportDialog(wxWindow* parent, CQrInputView* view)
    : CQrViewPropertyPage(parent, view, IDD, "Data Format") {
    const wxSize small(FromDIP(40), -1), mid(FromDIP(130), -1);
    auto edit = [this](int id, wxSize size, long style = 0) {
        return new wxTextCtrl(this, id, wxString(), wxDefaultPosition, size, style);
    };
    auto label = [this](const char* text) { return new wxStaticText(this, wxID_ANY, text); };
    m_numberSystem = new wxCheckBox(this, kNumberSystem, "&Number:");
    m_currencySystem = new wxCheckBox(this, kCurrencySystem, "&Currency:");
    m_dateSystem = new wxCheckBox(this, kDateSystem, "S&ystem Defined");
    m_numberDigits = new CQrShortEdit(this, kNumberDigits, 3);
    m_currencyDigits = new CQrShortEdit(this, kCurrencyDigits, 3);
    m_decimal = new CQrShortEdit(this, kDecimal, 3);
    m_thousand = new CQrShortEdit(this, kThousand, 3);
    m_dateFormat = new wxChoice(this, kDateFormat);
    // The entries must stay in this order: ShowDateForm selects the index that QrLoadDateFormat
    // returns, directly in this list.
    for (const std::string& entry : QrDateFormatEntries()) m_dateFormat->Append(U(entry));
    m_dateSeparator = new CQrShortEdit(this, kDateSeparator, 3);
    m_dateExample = edit(kDateExample, mid, wxTE_READONLY);
    m_numberExample = edit(kNumberExample, mid, wxTE_READONLY);
    m_currencyExample = edit(kCurrencyExample, mid, wxTE_READONLY);
    m_target = new wxChoice(this, kTarget);
    m_printRuleReport = new wxCheckBox(this, kPrintRuleReport, "&Print Rule Report to:");
    m_fileName = edit(kFileName, wxSize(FromDIP(260), -1), wxTE_READONLY);
    m_browse = new wxButton(this, kBrowse, " . . . ", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_reportDeviations = new wxCheckBox(
        this, kReportDeviations, "&Report deviations (serial numbers of records deviating from a rule)");
    m_subheading = edit(kSubheading, wxSize(FromDIP(260), -1));
    m_maxDeviations = new CNumberEdit(this, kMaxDeviations, wxDefaultPosition, small);
    wxSpinButton* maxSpin = MakeSpin(this, kMaxDeviationsSpin, 0, 1000);
    m_maxDeviations->AttachSpinButton(maxSpin);
    auto* numberSpin = MakeSpin(this, kNumberSpin, 0, 8);
    auto* currencySpin = MakeSpin(this, kCurrencySpin, 0, 8);
    // The digit edits are plain edits with a clamp of their own: the spins step the number they show
    // within 0..8 (a text that is no number steps from 0).
    for (auto [spin, digits] :
         {std::pair{numberSpin, m_numberDigits}, std::pair{currencySpin, m_currencyDigits}})
        QrAttachSpinStepper(spin, [digits](int delta) {
            // Each step starts from a fresh logic object and the text now shown, so nothing has to
            // be kept in step with what the user types between clicks.
            CNumberEditLogic range;
            range.SetRange(0, 8);
            const EditReaction step = range.Step(delta, S(digits->GetValue()));
            // SetValue, unlike ChangeValue, sends a text event. OnDigitsChanged thus runs for a
            // spin click as it does for typing, marking the document and refreshing the example.
            if (step.show) digits->SetValue(U(*step.show));
        });
    auto* font = new wxButton(this, kFont, "F&ont...");

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* formats = new wxStaticBoxSizer(wxVERTICAL, this, "Formats");
    // The column captions take two lines each, the date settings two rows: the page fits the input window
    // of a 1024 x 768 screen at each zoom.
    auto* grid = new wxFlexGridSizer(5, FromDIP(4), FromDIP(10));
    grid->Add(label("System\nDefined"), 0, wxALIGN_BOTTOM);
    grid->Add(label("Digits"), 0, wxALIGN_BOTTOM);
    grid->Add(label("Decimal\nSeparator"), 0, wxALIGN_BOTTOM);
    grid->Add(label("1000\nSeparator"), 0, wxALIGN_BOTTOM);
    grid->Add(label("Example:"), 0, wxALIGN_BOTTOM);
    grid->Add(m_numberSystem, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(EditWithSpin(m_numberDigits, numberSpin), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_decimal, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_thousand, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_numberExample, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_currencySystem, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(EditWithSpin(m_currencyDigits, currencySpin), 0, wxALIGN_CENTER_VERTICAL);
    // The grid fills by count, five cells to a row. The two spacers stand under the separators,
    // which both rows share, and keep the currency example in the fifth column.
    grid->AddSpacer(0);
    grid->AddSpacer(0);
    grid->Add(m_currencyExample, 0, wxALIGN_CENTER_VERTICAL);
    formats->Add(grid, 0, wxALL, 4);
    auto* dateRow = new wxBoxSizer(wxHORIZONTAL);
    dateRow->Add(label("Date:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    dateRow->Add(m_dateSystem, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    dateRow->Add(label("&Format:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    dateRow->Add(m_dateFormat, 0, wxALIGN_CENTER_VERTICAL);
    formats->Add(dateRow, 0, wxALL, 4);
    auto* dateRow2 = new wxBoxSizer(wxHORIZONTAL);
    dateRow2->Add(label("Se&parator:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    dateRow2->Add(m_dateSeparator, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    dateRow2->Add(label("Example:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    dateRow2->Add(m_dateExample, 0, wxALIGN_CENTER_VERTICAL);
    formats->Add(dateRow2, 0, wxALL, 4);
    // The examples follow the settings at once; the report windows already open keep the formats they were
    // issued with until the reports are issued again.
    formats->Add(label(kFormatsTakeEffectNote), 0, wxALL, 4);
    sizer->Add(formats, 0, wxEXPAND | wxALL, 6);

    auto* output = new wxStaticBoxSizer(wxVERTICAL, this, "Report");
    auto* targetRow = new wxBoxSizer(wxHORIZONTAL);
    targetRow->Add(m_printRuleReport, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    targetRow->Add(m_target, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    // The one stretching item of the row: the file name takes the width the other controls leave.
    targetRow->Add(m_fileName, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
    targetRow->Add(m_browse, 0, wxALIGN_CENTER_VERTICAL);
    output->Add(targetRow, 0, wxEXPAND | wxALL, 4);
    output->Add(m_reportDeviations, 0, wxALL, 4);
    auto* subRow = new wxBoxSizer(wxHORIZONTAL);
    subRow->Add(label("Su&bheading:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    subRow->Add(m_subheading, 1, wxALIGN_CENTER_VERTICAL);
    output->Add(subRow, 0, wxEXPAND | wxALL, 4);
    auto* maxRow = new wxBoxSizer(wxHORIZONTAL);
    wxStaticText* maxLabel = label("Ma&ximum deviations to be printed for a rule:");
    maxRow->Add(maxLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    maxRow->Add(EditWithSpin(m_maxDeviations, maxSpin), 0, wxALIGN_CENTER_VERTICAL);
    output->Add(maxRow, 0, wxALL, 4);
    output->Add(font, 0, wxALL, 4);
    sizer->Add(output, 0, wxEXPAND | wxALL, 6);
    SetSizer(sizer);
    // The maximum of printed deviations is kept but not offered.
    maxLabel->Hide();
    // The hidden edit is still filled by LoadFromContext and read by StoreToContext, so it carries
    // the document's maximum through the page.
    m_maxDeviations->Hide();
    maxSpin->Hide();

    // Reactions.
    m_dateSystem->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        // A check box sends this event for a click but not for SetValue. Code that sets the checks
        // itself, such as LoadFromPropertiesPage, must therefore call the update methods.
        Modified();
        UpdateDateExample();
    });
    m_dateSeparator->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        // An event arriving while LoadFromContext fills the page must not count as an edit.
        if (m_bLoading) return;
        Modified();
        UpdateDateExample();
    });
    m_dateFormat->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        Modified();
        UpdateDateExample();
    });
    m_numberSystem->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        Modified();
        UpdateNumberExample(false);
    });
    m_currencySystem->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        Modified();
        UpdateNumberExample(true);
    });
    m_decimal->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (m_bLoading) return;
        Modified();
        // Both examples are written with the same separators, so a change of either separator
        // refreshes both rows.
        UpdateNumberExample(true);
        UpdateNumberExample(false);
    });
    m_thousand->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (m_bLoading) return;
        Modified();
        UpdateNumberExample(false);
        UpdateNumberExample(true);
    });
    m_numberDigits->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnDigitsChanged(false); });
    m_currencyDigits->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnDigitsChanged(true); });
    m_target->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        const int entry = m_target->GetSelection();
        // The list index is turned into a target code through m_codes. Without a selection
        // GetSelection gives -1 and the code held so far stays.
        if (entry >= 0 && entry < static_cast<int>(m_codes.size())) m_code = m_codes[static_cast<size_t>(entry)];
        // -1 means the code just set. Asking is allowed here because the user picked the target: a
        // file target without a fitting name opens the file dialog at once.
        UpdateOutputControls(-1, true);
        if (CQrDocument* doc = m_view ? m_view->GetQrDocument() : nullptr) doc->Modify(true);
    });
    m_browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AskOutputFile(); });
    for (wxCheckBox* box : {m_reportDeviations, m_printRuleReport})
        box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { Modified(); });
    // The cast gives both list elements one type; the loop over the braced list does not compile
    // with a CNumberEdit* beside a wxTextCtrl*.
    for (wxTextCtrl* text : {static_cast<wxTextCtrl*>(m_maxDeviations), m_subheading})
        text->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            if (!m_bLoading) Modified();
        });
    font->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The font belongs to the document, so the page neither shows nor stores it, and the
        // button does nothing without a document.
        if (CQrDocument* doc = m_view ? m_view->GetQrDocument() : nullptr) doc->ChooseReportFont();
    });
    // The wheel scrolls the input window over the page's lists and spins, never changing them.
    QrWheelScrollsOverChoices(this);
}

void CQrTabReportDialog::OnInitDialog() {
    CQrViewPropertyPage::OnInitDialog();
    // The list and m_codes are emptied and filled together, since an entry's index in one is its
    // index in the other. This must come before LoadFromContext, which returns at once while the
    // list is empty.
    m_target->Clear();
    m_codes.clear();
    for (const QrOutputTargetEntry& entry : QrOutputTargetEntries()) {
        m_target->Append(U(entry.text));
        m_codes.push_back(entry.code);
    }
    // The first entry stands until a context is loaded. front() needs QrOutputTargetEntries to
    // give at least one entry.
    m_target->SetSelection(0);
    m_code = m_codes.front();
    if (CQr2InputResult* context = Context()) LoadFromContext(*context);
    QrFitControlsToZoomFont(this);
    Layout();
    Enable(!(m_view && m_view->IsBusy()));
    // Set last: until then OnDigitsChanged ignores text events from the edits being set up.
    m_bInitialised = true;
}

// Null for a page without a view, or when the view has no settings; callers test for it before
// they touch the context.
CQr2InputResult* CQrTabReportDialog::Context() const {
    return m_view ? m_view->GetSettings() : nullptr;
}

// False also when a parent of the page is hidden, not only the page itself.
bool CQrTabReportDialog::IsVisible() const {
    return IsShownOnScreen();
}

// Null when no child has the id or it is another kind of control: GetEdit(kNumberSystem) gives
// null, as that one is a check box.
wxTextCtrl* CQrTabReportDialog::GetEdit(int id) const {
    return dynamic_cast<wxTextCtrl*>(FindWindow(id));
}

wxCheckBox* CQrTabReportDialog::GetCheck(int id) const {
    return dynamic_cast<wxCheckBox*>(FindWindow(id));
}

void CQrTabReportDialog::Modified() {
    // Changes made while the page loads or is not on screen are not the user's edits and leave the
    // document's flag alone. Places that must mark it regardless call Modify on the document
    // directly.
    if (m_bLoading || !IsVisible()) return;
    if (CQrDocument* doc = m_view ? m_view->GetQrDocument() : nullptr) doc->Modify(true);
}

void CQrTabReportDialog::LoadFromContext(CQr2InputResult& context) {
    if (m_target->GetCount() == 0) return;  // before the page's initialisation
    // Held over the whole filling. The update methods store the page back into the context, and
    // from a half-filled page they would overwrite settings not yet shown.
    m_bLoading = true;
    const CQrPrefSlection& p = context.Prefs();
    m_numberSystem->SetValue(p.m_bNumberSystem != 0);
    m_currencySystem->SetValue(p.m_bCurrencySystem != 0);
    m_dateSystem->SetValue(p.m_bDateSystem != 0);
    m_numberDigits->ChangeValue(wxString::Format("%d", p.m_nNumberDigits));
    m_currencyDigits->ChangeValue(wxString::Format("%d", p.m_nCurrencyDigits));
    m_decimal->ChangeValue(U(p.m_strDecimal));
    m_thousand->ChangeValue(U(p.m_strThousand));
    const QrDateFormatChoice date = QrLoadDateFormat(p.m_strDateForm);
    // The separator is taken from the date form itself, so that the two agree. While the system's
    // form shows, ReadFormat does not read the date controls and passes on the pair the context
    // holds.
    context.Prefs().m_strDateSeparator = date.separator;
    // Following the system, the list shows the system's short date pattern, while the user's own
    // form stays in the context for when the check is cleared.
    ShowDateForm(p.m_bDateSystem ? context.GetRegional().shortDatePattern : p.m_strDateForm);
    // The document's code is kept as it is: one that no entry shows (a list's target of an earlier document)
    // leaves the list without a selection until the user picks an entry.
    m_code = context.GetOutputTarget();
    const auto entry = std::find(m_codes.begin(), m_codes.end(), m_code);
    m_target->SetSelection(entry == m_codes.end() ? wxNOT_FOUND : static_cast<int>(entry - m_codes.begin()));
    m_printRuleReport->SetValue(context.GetPrintRuleReport() != 0);
    // The file name is looked up by target code, so m_code must be set before this line.
    m_fileName->ChangeValue(U(QrContextOutputFile(context, m_code)));
    m_reportDeviations->SetValue(context.DeviationReport().printDeviations != 0);
    m_subheading->ChangeValue(U(context.GetSubheading()));
    m_maxDeviations->ChangeValue(wxString::Format("%d", context.DeviationReport().maxDeviations));
    // Cleared before the updates below, which return at once while it is set.
    m_bLoading = false;
    UpdateDateExample();
    UpdateNumberExample(false);
    UpdateNumberExample(true);
    // Loading only shows or hides the file controls; it must not open a file dialog.
    UpdateOutputControls(m_code, false);
}

QrNumberFormat CQrTabReportDialog::ReadFormat(const CQr2InputResult& context) const {
    // Starts from the context's format, so whatever the page does not read, or cannot read, keeps
    // its present value.
    QrNumberFormat format = context.GetNumberFormat();
    format.numberSystem = m_numberSystem->GetValue();
    format.currencySystem = m_currencySystem->GetValue();
    format.dateSystem = m_dateSystem->GetValue();
    long digits = 0;
    // An empty or non-numeric text leaves the held number of digits. A number is brought into
    // 0..9: "12" gives 9 and "-1" gives 0.
    if (m_numberDigits->GetValue().ToLong(&digits)) format.numberDigits = std::clamp<int>(digits, 0, 9);
    if (m_currencyDigits->GetValue().ToLong(&digits)) format.currencyDigits = std::clamp<int>(digits, 0, 9);
    format.decimal = S(m_decimal->GetValue());
    format.thousand = S(m_thousand->GetValue());
    // A format that matches no entry stays as it is, and so does the user's own while the system's shows.
    if (!format.dateSystem && m_dateFormat->GetSelection() != wxNOT_FOUND) {
        // A scratch object receives the converted form and separator. Only these two are copied
        // out, and the context is not touched by reading the page.
        CQrPrefSlection date;
        QrStoreDateFormat(S(m_dateFormat->GetStringSelection()), S(m_dateSeparator->GetValue()), date);
        format.dateForm = date.m_strDateForm;
        format.dateSeparator = date.m_strDateSeparator;
    }
    return format;
}

void CQrTabReportDialog::StoreFormats(CQr2InputResult& context) {
    // The regional settings are read again after this call by the update methods, so they see the
    // resolved result of what the page shows.
    context.SetNumberFormat(ReadFormat(context));
}

void CQrTabReportDialog::StoreToContext(CQr2InputResult& context) {
    // Before OnInitDialog the controls hold nothing from the context, and storing them would
    // replace its settings with blanks.
    if (m_target->GetCount() == 0) return;
    StoreFormats(context);
    // The held code is stored, not the list's selection, so a target that no entry shows survives
    // opening and leaving the page.
    context.SetOutputTarget(m_code);
    context.SetPrintRuleReport(m_printRuleReport->GetValue());
    // The name goes under the page's target code, the counterpart of the lookup in
    // LoadFromContext.
    QrSetContextOutputFile(context, m_code, S(m_fileName->GetValue()));
    context.DeviationReport().printDeviations = m_reportDeviations->GetValue();
    context.SetSubheading(S(m_subheading->GetValue()));
    int32_t maxDeviations = 0;
    // A text that gives no number leaves the stored maximum. Otherwise it is brought into 1..1000:
    // 0 is stored as 1 and 5000 as 1000.
    if (m_maxDeviations->GetValue(maxDeviations))
        context.DeviationReport().maxDeviations = std::clamp(maxDeviations, 1, 1000);
}

bool CQrTabReportDialog::OnKillActive() {
    // Only the formats are stored on leaving; the output settings wait for StoreToContext. The
    // page never refuses to be left.
    if (CQr2InputResult* context = Context(); context && IsVisible()) StoreFormats(*context);
    return true;
}

void CQrTabReportDialog::UpdateDateExample() {
    CQr2InputResult* context = Context();
    if (!context || m_bLoading) return;
    const bool system = m_dateSystem->GetValue();
    // The date controls can be edited only for the user's own form; under the system's they merely
    // display it.
    m_dateFormat->Enable(!system);
    m_dateSeparator->Enable(!system);
    // Leaving the system's form: the user's own shows again.
    const QrNumberFormat held = context->GetNumberFormat();
    // `held` is read before StoreFormats because afterwards the context would already carry the
    // new check, and the change from system to own could not be seen. The own form must also be
    // back in the controls before they are stored, or the system's pattern would be saved as the
    // user's.
    if (!system && held.dateSystem) ShowDateForm(held.dateForm);
    // The page's settings hold for the document at once: its windows and outputs write with them.
    StoreFormats(*context);
    // Following the system: the list shows the form the windows show.
    if (system) ShowDateForm(context->GetRegional().shortDatePattern);
    // FormatDateSample receives only the digits of a date, so the scope over this context must be
    // open while it runs.
    CQrRunScope scope(*context);
    m_dateExample->ChangeValue(U(FormatDateSample("29091995")));
}

void CQrTabReportDialog::ShowDateForm(const std::string& form) {
    const QrDateFormatChoice date = QrLoadDateFormat(form);
    // Neither call sends an event, so UpdateDateExample can use this method without being called
    // again by the controls' handlers.
    m_dateFormat->SetSelection(date.entry);
    m_dateSeparator->ChangeValue(U(date.separator));
}

void CQrTabReportDialog::UpdateNumberExample(bool currencyRow) {
    CQr2InputResult* context = Context();
    if (!context || m_bLoading) return;
    wxCheckBox* own = currencyRow ? m_currencySystem : m_numberSystem;
    wxCheckBox* other = currencyRow ? m_numberSystem : m_currencySystem;
    wxTextCtrl* digits = currencyRow ? m_currencyDigits : m_numberDigits;
    const bool system = own->GetValue();
    // The separators serve both rows and are locked only when both follow the system. With Number
    // checked and Currency not, the number digits are locked but the separators stay open.
    const bool both = system && other->GetValue();
    m_decimal->Enable(!both);
    m_thousand->Enable(!both);
    digits->Enable(!system);
    // Must come before the regional settings are read: the example is built from the resolved
    // values there, not from the edits.
    StoreFormats(*context);
    const QrRegionalSettings& regional = context->GetRegional();
    const int count = currencyRow ? regional.currencyDigits : regional.digits;
    (currencyRow ? m_currencyExample : m_numberExample)
        ->ChangeValue(U(QrNumberExample(count, regional.thousand, regional.decimal)));
}

void CQrTabReportDialog::OnDigitsChanged(bool currencyRow) {
    // Text events count only on a page that is set up, not loading and not already inside this
    // method.
    if (!m_bInitialised || m_bReentry || m_bLoading) return;
    m_bReentry = true;
    wxTextCtrl* digits = currencyRow ? m_currencyDigits : m_numberDigits;
    const int value = QrClampDigits(S(digits->GetValue()));
    // Compared as text, so an entry that is not the plain form of a number is rewritten too: "05"
    // or an empty edit never equals what to_string gives.
    if (S(digits->GetValue()) != std::to_string(value)) {
        digits->ChangeValue(wxString::Format("%d", value));
        // ChangeValue puts the caret at the start; moving it to the end lets the user type on
        // behind the digit.
        digits->SetInsertionPointEnd();
    }
    Modified();
    UpdateNumberExample(currencyRow);
    m_bReentry = false;
}

std::string CQrTabReportDialog::GetOutputFileName(int target) const {
    // An empty result tells UpdateOutputControls that the name in the edit does not serve this
    // target and another must be asked for.
    return QrOutputFileNameFor(target, S(m_fileName->GetValue()));
}

void CQrTabReportDialog::UpdateOutputControls(int target, bool ask) {
    if (target < 0) target = m_code;
    const bool file = QrTargetHasFile(target);
    // AskOutputFile works on m_code, not on `target`, so asking goes together with the page's own
    // target, as the list's handler does by passing -1.
    if (file && ask && GetOutputFileName(target).empty()) AskOutputFile();
    m_fileName->Show(file);
    m_browse->Show(file);
    // Laid out again, so that hidden controls leave no gap and shown ones get their place.
    Layout();
}

void CQrTabReportDialog::AskOutputFile() {
    const int target = m_code;
    const std::string current = S(m_fileName->GetValue());
    CQrDocument* doc = m_view ? m_view->GetQrDocument() : nullptr;
    const std::string documentPath = doc ? doc->Core().GetPathName() : std::string();
    // The document, any document and the analysed data are refused as the report file, with the reason.
    const QrReportFileRules rules =
        doc ? QrContextReportFileRules(doc->Core().GetContext(), documentPath) : QrReportFileRules();
    // Null without a document; AskFile then turns to the application's services.
    QrServices* services = doc ? &doc->Core().GetServices() : nullptr;
    // The current name is handed on only if the rules accept it; a refused one is replaced by an
    // empty text.
    std::string chosen = QrAskReportFile(
        rules, QrTargetExtension(target),
        [&](const std::string& name, const std::string& path) { return AskFile(services, target, name, path); },
        rules.Proposal(QrTargetExtension(target)), rules.Refusal(current).empty() ? current : std::string());
    // After a cancel the name is worked out from the current one and the target. It has not passed
    // the dialog's checks, so the rules are applied to it below, and a refused name leaves the
    // edit empty.
    if (chosen.empty()) chosen = QrCancelledOutputName(current, target);
    if (!rules.Refusal(chosen).empty()) chosen.clear();
    m_fileName->ChangeValue(U(chosen));
    m_fileName->SetInsertionPointEnd();
    if (doc) doc->Modify(true);
}

int CQrTabReportDialog::LoadFromPropertiesPage(int formatChoice, bool saveAsDefaults) {
    if (formatChoice == 1 || formatChoice == 2) {
        const bool system = formatChoice == 1;
        // All three checks are set before the first update: each update stores all of them, and
        // the separators are locked by two of them together.
        m_dateSystem->SetValue(system);
        m_currencySystem->SetValue(system);
        m_numberSystem->SetValue(system);
        UpdateDateExample();
        UpdateNumberExample(false);
        UpdateNumberExample(true);
    }
    // Independent of the choice above: a choice that changes no format still saves the page's
    // settings as defaults when asked.
    if (saveAsDefaults) SaveAsDefaults();
    return 0;
}

void CQrTabReportDialog::LoadDefaults() {
    CQr2InputResult* context = Context();
    if (!context) return;
    context->LoadReportSettings(context->GetProfile());
    // The controls must show the loaded settings, since the next StoreToContext would otherwise
    // write the old ones back over them.
    LoadFromContext(*context);
    // Marked on the document directly: loading a context does not mark it, and Modified() would do
    // nothing for a page not on screen.
    if (CQrDocument* doc = m_view ? m_view->GetQrDocument() : nullptr) doc->Modify(true);
}

void CQrTabReportDialog::SaveAsDefaults() {
    CQr2InputResult* context = Context();
    if (!context) return;
    // The defaults are saved from the context, so the page's present settings have to reach it
    // first.
    StoreToContext(*context);
    context->SaveReportSettings(QrProfile());
}
