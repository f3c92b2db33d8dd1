#include "input/record_source.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "common/dates.h"
#include "input/database_file.h"
#include "input/input_result.h"
#include "model/field.h"
#include "model/field_quantity.h"

int QrFieldKindIconIndex(int kind) {
    if (kind & 2) return 1;
    if (kind & 1) return 0;
    return 2;
}

std::string QrIsoDateOfPlainText(const CQrField& field, const std::string& plain) {
    if (plain.empty() || plain.size() > 8 || plain.find_first_not_of("0123456789") != std::string::npos)
        return {};
    int year = 0, month = 0, day = 0;
    if ((field.GetKind() & 1) == 0 && plain.size() <= 7) {
        QrDateOfDayNumber(std::stoll(plain), year, month, day);
    } else {
        DayMonthYear dmy;
        dmy.Parse(plain);
        if (!dmy.IsCalendarDate()) return {};
        year = dmy.year;
        month = dmy.month + 1;
        day = dmy.day + 1;
    }
    if (year < 1 || year > 9999) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

bool CQrContextRecordSource::HasReader() const {
    return m_context.GetReader() != nullptr;
}

uint32_t CQrContextRecordSource::GetRecordCount() const {
    return m_context.GetRecordCount();
}

int CQrContextRecordSource::GetFieldCount() const {
    return m_context.GetFieldCount();
}

std::string CQrContextRecordSource::GetFieldName(int field) const {
    const CQrField* f = m_context.GetFieldAt(field);
    return f ? f->GetName() : std::string();
}

int CQrContextRecordSource::GetFieldKind(int field) const {
    const CQrField* f = m_context.GetFieldAt(field);
    return f ? f->GetKind() : QrKindNotSet;
}

void CQrContextRecordSource::ReadRecord(uint32_t n, std::vector<std::string>& texts) {
    texts.clear();
    m_unread.clear();
    if (CQrDatabaseFile* reader = m_context.GetReader()) {
        CQrReadingTarget& target = m_context.GetReadingTarget();
        // The display form rounds numbers to the report's decimals (0.01501 would read 0.015); the record
        // windows show a number as the source holds it and take only dates in the display form.
        auto isNumber = [&target](size_t i) {
            const CQrField* f = target.GetField(i);
            return f && (f->GetKind() & 3) == 0 && !f->IsDate() && f->GetOrigin() != QrOriginDateAsCategory;
        };
        bool read = false;
        if (reader->FormatsOnlyNumbersAndDates()) {
            // Where no field but the numbers takes a display form of its own, the texts as read are the
            // whole answer: one read of the record, no number formatted only to be dropped.
            bool display = false;
            for (size_t i = 0; i < target.GetFieldCount() && !display; ++i) {
                const CQrField* f = target.GetField(i);
                display = f && !isNumber(i) &&
                          (f->IsDate() || f->GetOrigin() == QrOriginDateAsCategory || (f->GetKind() & 1) == 0);
            }
            if (!display) {
                reader->GetRecordFieldTexts(texts, target, n, false);
                read = true;
            }
        }
        if (!read) {
            reader->GetRecordFieldTexts(texts, target, n, true);
            bool anyNumber = false;
            for (size_t i = 0; i < texts.size() && !anyNumber; ++i) anyNumber = isNumber(i);
            if (anyNumber) {
                std::vector<std::string> asRead;
                reader->GetRecordFieldTexts(asRead, target, n, false);
                for (size_t i = 0; i < texts.size() && i < asRead.size(); ++i)
                    if (isNumber(i)) texts[i] = std::move(asRead[i]);
            }
        }
        // A value the reading could not read shows as the source holds it, not as what the reading made
        // of it (nothing, or the digits of a day its month does not have).
        reader->GetUnreadFieldTexts(m_unread, target, n);
        for (auto& [field, text] : m_unread)
            if (field < texts.size()) texts[field] = text;
    }
    texts.resize(static_cast<size_t>(std::max(GetFieldCount(), 0)));
}

void CQrContextRecordSource::ReadRecordValues(uint32_t n, std::vector<std::string>& texts) {
    ReadRecord(n, texts);
    CQrDatabaseFile* reader = m_context.GetReader();
    if (!reader) return;
    CQrReadingTarget& target = m_context.GetReadingTarget();
    auto isDate = [&target](size_t i) {
        const CQrField* f = target.GetField(i);
        return f && (f->IsDate() || f->GetOrigin() == QrOriginDateAsCategory);
    };
    bool anyDate = false;
    for (size_t i = 0; i < texts.size() && !anyDate; ++i) anyDate = isDate(i);
    if (!anyDate) return;
    std::vector<std::string> plain;
    reader->GetRecordFieldTexts(plain, target, n, false);
    // A date the reading could not read keeps the text ReadRecord gave it: what the reading made of it
    // (the day number 0, the digits of a day its month does not have) is no date of the record.
    for (const auto& [field, text] : m_unread)
        if (field < plain.size()) plain[field].clear();
    for (size_t i = 0; i < texts.size() && i < plain.size(); ++i) {
        if (!isDate(i)) continue;
        std::string iso = QrIsoDateOfPlainText(*target.GetField(i), plain[i]);
        if (!iso.empty()) texts[i] = std::move(iso);
    }
}

std::string CQrContextRecordSource::GetSourceText() const {
    CQrDatabaseFile* reader = m_context.GetReader();
    return reader ? reader->GetSourceText() : std::string();
}
