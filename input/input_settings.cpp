// The analysis and report settings of the analysis context in the program's profile, the minimum number of
// cases and the probability that follow the record count, and the report font description.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "common/dates.h"
#include "common/intl.h"
#include "common/profile.h"
#include "common/utf8.h"
#include "input/input_result.h"
#include "model/field.h"

namespace {

constexpr const char* kOptions = "Options";
constexpr const char* kForm = "form";

// A threshold's profile value (as the profile holds it: percent for a percentage), held to its row's range.
int ReadThreshold(const Profile& p, QrThreshold id) {
    // The row supplies section, key, default and range together, so a value edited by hand in the
    // profile is pulled back into range. The result is still in the profile's unit; the caller
    // multiplies it by profileUnit.
    const QrThresholdRow& row = QrThresholdRowOf(id);
    return std::clamp(p.GetProfileInt(row.profileSection, row.profileKey, row.profileDefault), row.profileLow,
                      row.profileHigh);
}

// Expects a value already in the profile's unit and range; SaveAnalysisSettings converts and
// clamps before calling.
void WriteThreshold(Profile& p, QrThreshold id, int value) {
    const QrThresholdRow& row = QrThresholdRowOf(id);
    p.WriteProfileInt(row.profileSection, row.profileKey, value);
}
constexpr const char* kDeviations = "ReportDeviations";
constexpr const char* kFont = "LastFont";

int Bound(int v, int low, int high) {
    if (v < low) return low;
    if (v >= high) return high;
    return v;
}

// "%.<decimals>f" in the C locale.
std::string Fixed(double value, int decimals) {
    char buffer[64];
    // to_chars ignores the locale, so the point stays "." and ReadNumber can parse the text again.
    // Should the buffer be too short, the result is an empty string, which ReadNumber turns into
    // 0.
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string();
}

double ReadNumber(const std::string& text) {
    double v = 0;
    if (text.empty()) return 0.0;
    // The error code can be ignored: from_chars leaves v untouched on failure, so text that is no
    // number gives 0.
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

std::string CutFaceName(const std::string& name) {
    return name.substr(0, QrUtf8PrefixBytes(name, 31));
}

}  // namespace

// ---- step value and minimum number of cases ---------------------------------------------------------------

uint32_t CQrInputResult::StepValue(uint32_t n) {
    // Picks a base from the number of cases, then rounds it up to a multiple of ten; only files of
    // at most 20 cases skip the rounding. For n = 500 the base 15 becomes 20; for n = 4000 it is
    // 3000 / 300 + 20 = 30 and stays 30; for n = 50000 it is 250.
    if (n <= 20) return 3;
    uint32_t b;
    if (n <= 200)
        b = 10;
    else if (n <= 800)
        b = 15;
    else if (n <= 2000)
        b = 20;
    else if (n <= 10000)
        b = (n - 1000) / 300 + 20;
    else
        b = n / 200;
    // Integer division after adding 9 rounds up: 23 gives 32 / 10 * 10 = 30, while 30 stays 30.
    uint32_t m = (b + 9) / 10 * 10;
    return m < 3 ? 3 : m;
}

void CQrInputResult::ComputeDefaultMinimumCases() {
    // Replaces whatever minimum was set before, so m_nRecordCount must already hold the count of
    // the current source.
    Thresholds().minCases = StepValue(m_nRecordCount);
}

// ---- report font
// ---------------------------------------------------------------------------------------------

void CQrInputResult::ResetReportFont(const Profile& p) {
    // Starting from a fresh description drops all attributes of the previous font. The face name
    // is stored uncut here and m_bHasFontObject is left alone; CreateReportFont handles both.
    m_logFont = QrLogFont{};
    m_logFont.height = p.GetProfileInt(kFont, "FontSize", kQrDialogBaseHeight);
    m_nPointSize = static_cast<int16_t>(p.GetProfileInt(kFont, "FontPtSize", 120));
    m_logFont.faceName = p.GetProfileString(kFont, "Font", "Times New Roman");
    m_logFont.weight = 400;
    m_logFont.charSet = 1;
}

void CQrInputResult::ResetReportFont() {
    ResetReportFont(QrProfile());
}

// Creates no real font: a description counts as usable when its face name is not empty. An empty
// name is replaced by the profile's, or by "System" when the profile has no entry. If that is
// empty too, m_bHasFontObject stays false.
void CQrInputResult::CreateReportFont(const Profile& p) {
    m_bHasFontObject = false;
    auto make = [](const QrLogFont& font) { return !font.faceName.empty(); };
    // The face name is cut to 31 characters (the description's limit).
    QrLogFont font = m_logFont;
    font.faceName = CutFaceName(font.faceName);
    m_logFont.faceName = font.faceName;
    if (make(font)) {
        m_bHasFontObject = true;
        return;
    }
    font.faceName = CutFaceName(p.GetProfileString(kFont, "Font", "System"));
    if (make(font)) {
        m_logFont.faceName = font.faceName;
        m_bHasFontObject = true;
    }
}

void CQrInputResult::SetReportFont(const QrLogFont& font, int16_t pointSize, Profile& p) {
    m_logFont = font;
    // Must run before the writes below: it cuts the face name or replaces an empty one, and for
    // the replacement it reads the "Font" entry that is about to be overwritten.
    CreateReportFont(p);
    m_nPointSize = pointSize;
    p.WriteProfileString(kFont, "Font", m_logFont.faceName);
    p.WriteProfileInt(kFont, "FontSize", m_logFont.height);
    p.WriteProfileInt(kFont, "FontPtSize", m_nPointSize);
}

// ---- report settings
// -----------------------------------------------------------------------------------------

void CQr2InputResult::LoadReportSettings(const Profile& p) {
    m_prefs.LoadFromProfile(p);
    const int printDevs = p.GetProfileInt(kDeviations, "PrintDevs", 1);
    // Reduces the entry to 0 or 1 by its sign: -3 gives 0 and 7 gives 1.
    DeviationReport().printDeviations = printDevs < 0 ? 0 : (printDevs > 0 ? 1 : 0);
    DeviationReport().maxDeviations = Bound(p.GetProfileInt(kDeviations, "MaxDevsPrint", 100), 1, 1000);
    DeviationReport().firstDeviation = p.GetProfileInt(kDeviations, "FirstDev", 0);
    if (DeviationReport().firstDeviation < 0) DeviationReport().firstDeviation = 0;
    m_nOutputTarget = Bound(p.GetProfileInt(kForm, "viewer", 0), 0, 9);
    m_strOutputFile = p.GetProfileString(kOptions, "ASCIIFILE", "");
    // One profile entry feeds both file names; SaveReportSettings writes back the one that the
    // output target uses.
    m_strSecondOutputFile = m_strOutputFile;
    m_bOutputFromDocument = false;
    m_strSubheading = p.GetProfileString(kOptions, "SubHeader", "");
    // Runs last so that it sees all the values just loaded.
    Validate();
}

void CQr2InputResult::SaveReportSettings(Profile& p) {
    m_prefs.SaveToProfile(p);
    Validate();
    p.WriteProfileInt(kDeviations, "PrintDevs", DeviationReport().printDeviations);
    p.WriteProfileInt(kDeviations, "MaxDevsPrint", DeviationReport().maxDeviations);
    p.WriteProfileInt(kDeviations, "FirstDev", DeviationReport().firstDeviation);
    p.WriteProfileInt(kForm, "viewer", static_cast<int16_t>(m_nOutputTarget));
    // The name that the current target does not use is not written, so after the next load both
    // members hold the one saved here.
    p.WriteProfileString(kOptions, "ASCIIFILE",
                         QrTargetUsesSecondFile(m_nOutputTarget) ? m_strSecondOutputFile : m_strOutputFile);
    p.WriteProfileString(kOptions, "SubHeader", m_strSubheading);
}

// ---- analysis settings
// ---------------------------------------------------------------------------------------

double CQr2InputResult::GetThreshold(QrThreshold id) const {
    return QrThresholdRowOf(id).get(Thresholds());
}

void CQr2InputResult::SetThreshold(QrThreshold id, double value) {
    QrThresholdRowOf(id).set(Thresholds(), value);
}

void CQr2InputResult::LoadAnalysisSettings(const Profile& p) {
    // Rows without a profile key are not stored and keep their current value. The others are
    // scaled to the program's unit: with a unit of 0.01, an entry of 95 becomes 0.95.
    for (const QrThresholdRow& row : kQrThresholdRows)
        if (row.profileKey) row.set(Thresholds(), ReadThreshold(p, row.id) * row.profileUnit);
    DeviationReport().rulesChoice = Bound(p.GetProfileInt(kForm, "rules", 0), 0, 2);
    m_reportWords[kWordMaxDisplay] = Bound(p.GetProfileInt(kOptions, "MaxNDisplay", 100), 1, 9999);
    m_reportWords[kWordSort] = Bound(p.GetProfileInt(kOptions, "Sort", 0), 0, 2);

    // Compares whole numbers in the profile's unit, which avoids a floating-point comparison. An
    // entry equal to the default cannot be told from a missing one, so both let the record count
    // decide; m_nRecordCount must therefore be set before this call.
    if (ReadThreshold(p, QrThreshold::Probability) ==
        QrThresholdRowOf(QrThreshold::Probability).profileDefault) {
        // The probability follows the size of the file.
        const uint32_t n = m_nRecordCount;
        // Held as a double so that (m - 1) / m is not an integer division, which would give 0.
        const double m = StepValue(n);
        const double q = (m - 1) / m;
        std::string text;
        // Tested from the largest size down, as each limit includes the ones above it. With 1000
        // cases or fewer no branch applies and the loaded probability stands at this point.
        if (n > 100000) {
            Thresholds().probability = 0.9999;
            text = Fixed(q - 0.00001, 5);
        } else if (n > 10000) {
            Thresholds().probability = 0.999;
            text = Fixed(q - 0.0001, 4);
        } else if (n > 1000) {
            Thresholds().probability = 0.99;
            text = Fixed(q - 0.001, 3);
        }
        // The value derived from the step replaces the fixed one, rounded by its trip through
        // text. For n = 20000 the step is 100, q is 0.99 and the text "0.9899", so 0.9899 replaces
        // 0.999.
        if (m_info.m_options.m_bCaseDev) {
            double v = ReadNumber(text);
            if (v < 0.1) v = 0.1;
            // The fixed value is the ceiling: for n = 4000000 the step is 20000 and the text
            // "0.99994", which is cut to 0.9999.
            if (v > Thresholds().probability) v = Thresholds().probability;
            Thresholds().probability = v;
        }
    }
    m_info.LoadFromRegistry(p);
}

void CQr2InputResult::SaveAnalysisSettings(Profile& p) {
    // A value is written in the profile's unit, cut to a whole step and held to what a read keeps.
    for (const QrThresholdRow& row : kQrThresholdRows)
        if (row.profileKey)
            WriteThreshold(p, row.id,
                           static_cast<int>(std::clamp<double>(row.get(Thresholds()) * (1 / row.profileUnit),
                                                               row.profileLow, row.profileHigh)));
    // These words and the rules choice are written as they stand; their ranges are applied when
    // LoadAnalysisSettings reads them.
    p.WriteProfileInt(kOptions, "MaxNDisplay", m_reportWords[kWordMaxDisplay]);
    p.WriteProfileInt(kOptions, "Sort", m_reportWords[kWordSort]);
    p.WriteProfileInt(kForm, "rules", DeviationReport().rulesChoice);
    m_info.SaveToRegistry(p);
}

void CQr2InputResult::SetNumberFormat(const QrNumberFormat& format, const QrRegionalSettings& system) {
    // The preference has to be stored first, because ApplyNumberFormat builds the run's settings
    // from m_prefs.
    m_prefs.SetNumberFormat(format);
    ApplyNumberFormat(system);
}

void CQr2InputResult::ApplyNumberFormat(const QrRegionalSettings& system) {
    // Works on a copy, so the caller's system settings stay as they were. The result replaces the
    // run's regional settings as a whole, including a date pattern set earlier by ApplyDateFormat,
    // which is why the fields get their date format again below.
    QrRegionalSettings resolved = system;
    m_prefs.ApplyRegionalSettings(GetProfile(), resolved);
    GetRunSettings().regional = resolved;
    const std::string format = BuildDateFormatFromPattern(resolved.shortDatePattern);
    for (int i = 0; i < GetFieldCount(); ++i)
        if (CQrField* f = GetFieldAt(i)) f->SetDisplayFormat(format);
}

void CQr2InputResult::ApplyDateFormat(const Profile& p) {
    // Without fields the run's date pattern stays unchanged too, not just the display formats.
    if (GetFieldCount() == 0) return;
    // A reference into the run settings: assigning to it below changes the pattern for the whole
    // run.
    std::string& datePattern = GetRunSettings().regional.shortDatePattern;
    if (m_prefs.m_bDateSystem) {
        // The current pattern is the default, so a profile without this entry keeps it, apart from
        // the cut and the lower case.
        std::string pattern = p.GetProfileString("intl", "sShortDate", datePattern);
        if (pattern.size() > 150) pattern.resize(150);
        // "dd/MM/yyyy" becomes "dd/mm/yyyy". The cast to unsigned char is needed because tolower
        // is undefined for negative values, which bytes above 127 can be.
        for (auto& c : pattern) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        datePattern = pattern;
    } else {
        // The user's own pattern is taken as it is, without the length limit or the change to
        // lower case.
        datePattern = m_prefs.m_strDateForm;
    }
    const std::string format = BuildDateFormatFromPattern(datePattern);
    for (int i = 0; i < GetFieldCount(); ++i)
        if (CQrField* f = GetFieldAt(i)) f->SetDisplayFormat(format);
}
