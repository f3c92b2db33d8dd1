/*
 * Holds the user's currency, number and date preferences and carries them between the profile, an
 * archive, the QrNumberFormat structure and the regional settings. Each group has a system flag:
 * when set, ApplyRegionalSettings looks to the "intl" section of the profile, otherwise to the
 * user's own values. Values coming in from the profile, an archive or a format structure pass
 * through Validate, and both ways of saving call it first, so what is stored lies within its
 * limits. Plain copying between two objects does not validate.
 */
#include "input/pref_selection.h"

#include <algorithm>
#include <cctype>

#include "common/archive.h"
#include "common/exceptions.h"
#include "common/intl.h"
#include "common/profile.h"
#include "common/utf8.h"

QR_IMPLEMENT_SERIAL(CQrPrefSlection, CQrObject, 7)

namespace {

constexpr const char* kCurr = "Curr preference";
constexpr const char* kNum = "Num preference";
constexpr const char* kDate = "Date preference";
constexpr const char* kMulti = "Multitasking";
constexpr const char* kIntl = "intl";

// Negative values count as off, so -1 becomes 0 and 5 becomes 1.
int32_t Flag01(int32_t v) {
    return v < 0 ? 0 : (v > 0 ? 1 : 0);
}
int32_t Digits09(int32_t v) {
    return v < 0 ? 0 : (v >= 9 ? 9 : v);
}

// The first character (a whole UTF-8 sequence) of a text; empty for an empty text.
std::string FirstCharacter(const std::string& text) {
    return text.substr(0, QrUtf8PrefixBytes(text, 1));
}

std::string Lower(std::string s) {
    // The character goes in as unsigned char because tolower is undefined for negative values
    // other than EOF, which bytes above 127 could give.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Texts of the "intl" section are taken up to 150 characters.
std::string IntlText(const Profile& profile, const char* key, const std::string& current) {
    std::string text = profile.GetProfileString(kIntl, key, current);
    if (text.size() > 150) text.resize(150);
    return text;
}

}  // namespace

// Copies member by member and leaves the base class alone; a new preference must be added here by
// hand, as well as to the profile and archive methods.
CQrPrefSlection& CQrPrefSlection::operator=(const CQrPrefSlection& o) {
    m_nCurrencyDigits = o.m_nCurrencyDigits;
    m_bCurrencySystem = o.m_bCurrencySystem;
    m_strDateForm = o.m_strDateForm;
    m_bDateSystem = o.m_bDateSystem;
    m_strDateSeparator = o.m_strDateSeparator;
    m_nNumberDigits = o.m_nNumberDigits;
    m_strDecimal = o.m_strDecimal;
    m_strThousand = o.m_strThousand;
    m_bNumberSystem = o.m_bNumberSystem;
    m_nFrequency = o.m_nFrequency;
    return *this;
}

// Brings numbers into range instead of rejecting them: 12 digits become 9, -3 become 0, and a
// frequency of 7 becomes 2. A date form under 6 bytes, such as "d.m.y", is replaced by the
// default, while "d.m.yy" stays. The separator texts are not checked.
void CQrPrefSlection::Validate() {
    m_nCurrencyDigits = Digits09(m_nCurrencyDigits);
    m_nNumberDigits = Digits09(m_nNumberDigits);
    m_bCurrencySystem = Flag01(m_bCurrencySystem);
    m_bDateSystem = Flag01(m_bDateSystem);
    m_bNumberSystem = Flag01(m_bNumberSystem);
    if (m_nFrequency < 0) m_nFrequency = 0;
    if (m_nFrequency > 1) m_nFrequency = 2;
    if (m_strDateForm.size() < 6) m_strDateForm = "dd.mm.yy";
}

// The key spellings must stay equal to those in SaveToProfile, or a saved value would no longer be
// found and the default would take its place. The date separator is not among the keys and keeps
// its present value.
void CQrPrefSlection::LoadFromProfile(const Profile& p) {
    m_nCurrencyDigits = p.GetProfileInt(kCurr, "Digits", 2);
    m_bCurrencySystem = p.GetProfileInt(kCurr, "system", 1);
    m_nNumberDigits = p.GetProfileInt(kNum, "Digits", 2);
    m_strDecimal = p.GetProfileString(kNum, "seperator", ".");
    m_strThousand = p.GetProfileString(kNum, "1000sep", ",");
    m_bNumberSystem = p.GetProfileInt(kNum, "system", 1);
    m_strDateForm = p.GetProfileString(kDate, "dateForm", "dd.mm.yy");
    m_bDateSystem = p.GetProfileInt(kDate, "system", 1);
    m_nFrequency = p.GetProfileInt(kMulti, "frequancy", 1);
    Validate();
}

// Not const, since Validate may correct the members before they are written.
void CQrPrefSlection::SaveToProfile(Profile& p) {
    Validate();
    p.WriteProfileInt(kCurr, "Digits", m_nCurrencyDigits);
    p.WriteProfileInt(kCurr, "system", m_bCurrencySystem);
    p.WriteProfileInt(kNum, "Digits", m_nNumberDigits);
    p.WriteProfileString(kNum, "seperator", m_strDecimal);
    p.WriteProfileString(kNum, "1000sep", m_strThousand);
    p.WriteProfileInt(kNum, "system", m_bNumberSystem);
    p.WriteProfileString(kDate, "dateForm", m_strDateForm);
    p.WriteProfileInt(kDate, "system", m_bDateSystem);
    p.WriteProfileInt(kMulti, "frequancy", m_nFrequency);
}

void CQrPrefSlection::ApplyOwnNumberCharacters(QrRegionalSettings& settings) const {
    // One row with its own settings is enough for both characters to be taken; only when both rows
    // follow the system is nothing changed.
    if (m_bCurrencySystem && m_bNumberSystem) return;
    QrTakeNumberCharacters(settings, FirstCharacter(m_strDecimal), FirstCharacter(m_strThousand));
}

QrNumberFormat CQrPrefSlection::GetNumberFormat() const {
    QrNumberFormat f;
    f.numberSystem = m_bNumberSystem != 0;
    f.numberDigits = m_nNumberDigits;
    f.currencySystem = m_bCurrencySystem != 0;
    f.currencyDigits = m_nCurrencyDigits;
    f.decimal = m_strDecimal;
    f.thousand = m_strThousand;
    f.dateSystem = m_bDateSystem != 0;
    f.dateForm = m_strDateForm;
    f.dateSeparator = m_strDateSeparator;
    return f;
}

// The counterpart of GetNumberFormat, but not an exact round trip: digits outside 0 to 9 come back
// limited. The frequency is no part of the format and stays as it was.
void CQrPrefSlection::SetNumberFormat(const QrNumberFormat& f) {
    m_bNumberSystem = f.numberSystem ? 1 : 0;
    m_nNumberDigits = f.numberDigits;
    m_bCurrencySystem = f.currencySystem ? 1 : 0;
    m_nCurrencyDigits = f.currencyDigits;
    m_strDecimal = f.decimal;
    m_strThousand = f.thousand;
    m_bDateSystem = f.dateSystem ? 1 : 0;
    m_strDateForm = f.dateForm;
    m_strDateSeparator = f.dateSeparator;
    Validate();
}

// The date preferences and the frequency keep their values here.
void CQrPrefSlection::TakeNumberSettings(const CQrPrefSlection& o) {
    m_nCurrencyDigits = o.m_nCurrencyDigits;
    m_bCurrencySystem = o.m_bCurrencySystem;
    m_nNumberDigits = o.m_nNumberDigits;
    m_strDecimal = o.m_strDecimal;
    m_strThousand = o.m_strThousand;
    m_bNumberSystem = o.m_bNumberSystem;
}

int CQrPrefSlection::GetNumberDigits(const Profile& profile, const QrRegionalSettings& settings) const {
    // The fallback is the currency digits found in the settings, so ApplyRegionalSettings must
    // call this before it overwrites them. With 2 on entry and an own currency value of 4, a
    // missing key gives 2; called afterwards it would give 4.
    if (m_bNumberSystem) return profile.GetProfileInt(kIntl, "iDigits", settings.currencyDigits);
    return m_nNumberDigits;
}

// The settings are both input and output: where a system flag is set, the value already there is
// the default for a missing profile key.
void CQrPrefSlection::ApplyRegionalSettings(const Profile& profile, QrRegionalSettings& settings) {
    // 1. Date format.
    if (m_bDateSystem) {
        // Lower case brings a pattern such as "dd.MM.yyyy" to "dd.mm.yyyy", the same style as the
        // user's own form.
        settings.shortDatePattern = Lower(IntlText(profile, "sShortDate", settings.shortDatePattern));
    } else {
        std::string form = m_strDateForm;
        std::string out;
        for (char c : form) {
            // Dots in the stored form are placeholders for the separator: "dd.mm.yy" with "/"
            // becomes "dd/mm/yy". Other characters are kept.
            if (c == '.')
                out += m_strDateSeparator;
            else
                out += c;
        }
        settings.shortDatePattern = out;
    }
    // 2. Thousands and decimal characters: the user's own as soon as one row is (the page offers them then).
    if (m_bCurrencySystem && m_bNumberSystem) {
        settings.thousand = FirstCharacter(IntlText(profile, "sThousand", settings.thousand));
        settings.decimal = FirstCharacter(IntlText(profile, "sDecimal", settings.decimal));
    } else {
        ApplyOwnNumberCharacters(settings);
    }
    // 3. Number and currency decimals.
    settings.digits = GetNumberDigits(profile, settings);
    settings.currencyDigits = m_bCurrencySystem
                                  ? profile.GetProfileInt(kIntl, "iCurrDigits", settings.currencyDigits)
                                  : m_nCurrencyDigits;
    // 4.
    Validate();
}

void CQrPrefSlection::Serialize(CArchive& ar) {
    // The profile matters only as the fallback when loading fails.
    Serialize(ar, QrProfile());
}

void CQrPrefSlection::Serialize(CArchive& ar, const Profile& profile) {
    if (ar.IsStoring()) {
        // Comes before the casts below, so that digits, flags and frequency are small non-negative
        // numbers and lose nothing in 16 bits.
        Validate();
        // The order of the items is the file format and must match the loading branch exactly,
        // since nothing in the data marks which item is which.
        ar << static_cast<uint16_t>(m_nCurrencyDigits) << static_cast<uint16_t>(m_bCurrencySystem);
        ar.WriteString(m_strDateForm);
        ar << static_cast<uint16_t>(m_bDateSystem) << static_cast<uint16_t>(m_nNumberDigits);
        ar.WriteString(m_strDecimal);
        ar.WriteString(m_strThousand);
        ar << static_cast<uint16_t>(m_bNumberSystem) << static_cast<uint16_t>(m_nFrequency);
        return;
    }
    try {
        uint16_t w = 0;
        ar >> w;
        // The cast through int16_t restores the sign: a stored 65535 becomes -1, which Validate
        // turns into 0. Taken as unsigned it would end up as 9.
        m_nCurrencyDigits = static_cast<int16_t>(w);
        ar >> w;
        m_bCurrencySystem = static_cast<int16_t>(w);
        m_strDateForm = ar.ReadString();
        ar >> w;
        m_bDateSystem = static_cast<int16_t>(w);
        ar >> w;
        m_nNumberDigits = static_cast<int16_t>(w);
        m_strDecimal = ar.ReadString();
        m_strThousand = ar.ReadString();
        ar >> w;
        m_bNumberSystem = static_cast<int16_t>(w);
        ar >> w;
        m_nFrequency = static_cast<int16_t>(w);
    } catch (const CArchiveException&) {
        // A damaged piece: the preferences come from the profile and the reading goes on.
        LoadFromProfile(profile);
    }
    // Needed for the normal path, where the values come from the archive unchecked; after the
    // fallback it changes nothing more.
    Validate();
}
