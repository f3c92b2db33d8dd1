// Display preferences: how numbers, currency and dates are shown, either as the user fixed them or as the
// regional settings say. Kept in the profile ("Curr preference", "Num preference", "Date preference",
// "Multitasking"; the key names "seperator" and "frequancy" are spelled so) and in the document file
// inside the analysis context's piece:
//   WORD currency decimals, WORD currency follows the system, string date form, WORD date follows the
//   system, WORD number decimals, string decimal character, string thousands character, WORD number follows
//   the system, WORD multitasking frequency.
// A damaged piece falls back to the profile's values.
//
// Threading: interface thread; ApplyRegionalSettings writes the regional settings it is given (an analysis
// context's) and must run while no worker of that analysis formats.
#pragma once

#include <cstdint>
#include <string>

#include "common/intl.h"
#include "common/object.h"

class CArchive;
class Profile;

// The document's number and date settings as its Data Format page sets them: the number, currency and
// date rows each follow the system (the profile's "intl" values, else the program's regional settings) or
// hold the user's own decimals, characters and date form. Resolved into the regional settings that every
// window and output of the document writes with (CQr2InputResult::SetNumberFormat).
struct QrNumberFormat {
    bool numberSystem = true;
    int numberDigits = 2;
    bool currencySystem = true;
    int currencyDigits = 2;
    std::string decimal = ".";
    std::string thousand = ",";
    bool dateSystem = true;
    std::string dateForm = "dd.mm.yy";  // an entry of the page's list, its "." replaced by the separator
    std::string dateSeparator = ".";

    bool operator==(const QrNumberFormat&) const = default;
};

class CQrPrefSlection : public CQrObject {
    QR_DECLARE_SERIAL(CQrPrefSlection)
public:
    CQrPrefSlection() = default;
    CQrPrefSlection(const CQrPrefSlection& other) : CQrObject() { *this = other; }
    CQrPrefSlection& operator=(const CQrPrefSlection& other);

    void Serialize(CArchive& ar) override;
    // The piece with the profile to fall back on when loading.
    void Serialize(CArchive& ar, const Profile& profile);

    void LoadFromProfile(const Profile& profile);
    void SaveToProfile(Profile& profile);
    // Decimals into 0..9, flags into 0..1, the frequency into 0..2; a date form shorter than 6 characters
    // becomes "dd.mm.yy".
    void Validate();
    // Sets the decimal and thousands characters of `settings` to the preferences' own (an empty decimal
    // character is "."; an empty thousands character, no grouping) where the number or the currency row does
    // not follow the system (else leaves them).
    void ApplyOwnNumberCharacters(QrRegionalSettings& settings) const;
    // The number and date settings, and taking them (the frequency stays).
    QrNumberFormat GetNumberFormat() const;
    void SetNumberFormat(const QrNumberFormat& format);
    // Takes the number and currency rows (system flags, decimals, decimal and thousands characters).
    void TakeNumberSettings(const CQrPrefSlection& other);
    // Sets the regional settings from the preferences (or from the profile's "intl" values where a
    // preference follows the system; a value the profile lacks stays as it is in `settings`).
    void ApplyRegionalSettings(const Profile& profile, QrRegionalSettings& settings);
    // The number-decimals choice of ApplyRegionalSettings without changing anything (`settings`: the
    // regional settings it would start from).
    int GetNumberDigits(const Profile& profile, const QrRegionalSettings& settings = QrRegional()) const;

    int32_t m_nCurrencyDigits = 2;
    int32_t m_bCurrencySystem = 1;
    std::string m_strDateForm = "dd.mm.yy";
    int32_t m_bDateSystem = 1;
    std::string m_strDateSeparator = ".";
    int32_t m_nNumberDigits = 2;
    std::string m_strDecimal = ".";
    std::string m_strThousand = ",";
    int32_t m_bNumberSystem = 1;
    int32_t m_nFrequency = 1;
};
