#include "input/reading_boxes.h"

#include "common/stringtable.h"
#include "input/input_result.h"

namespace {
constexpr uint32_t kReadingFieldsText = 47908;  // "Reading Fields"
constexpr uint32_t kBuildingText = 108;         // "Building "
}  // namespace

CQrReadingMainFldPercentBox::CQrReadingMainFldPercentBox()
    : CQr32FreqPercentDialog(qrbox::kTemplate, qrbox::kStepText, qrbox::kPercentText, qrbox::kBar,
                             QrLoadString(kReadingFieldsText), qrbox::kIcon, qrbox::kFirstIcon) {}

void CQrReadingMainFldPercentBox::ShowDelayed(bool on) {
    if (on)
        m_showAt = m_now() + kShowDelay;
    else
        m_showAt.reset();
}

CQrPercentState::Tick CQrReadingMainFldPercentBox::OnTimerTick() {
    if (m_showAt && !m_shown && m_now() >= *m_showAt && GetWindow() && !IsCancelled()) {
        m_showAt.reset();
        m_shown = true;
        GetWindow()->Show();
    }
    return CQr32FreqPercentDialog::OnTimerTick();
}

bool CQrReadingMainFldPercentBox::ConfirmCancel() {
    m_bCancelled.store(true);
    m_showAt.reset();
    StopTimer();
    if (GetWindow()) GetWindow()->End();
    return true;
}

CQrRewriteIntervalsBox::CQrRewriteIntervalsBox(CQrInputResult& context) : m_context(context) {
    SetStepText(QrLoadString(kBuildingText), false);
    m_strInitialStep = QrLoadString(kBuildingText);
    m_context.SetProgressDialog(this);
}

CQrRewriteIntervalsBox::~CQrRewriteIntervalsBox() {
    if (m_context.GetProgressDialog() == this) m_context.SetProgressDialog(nullptr);
}
