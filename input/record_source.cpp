#include "input/record_source.h"

#include <algorithm>

#include "input/database_file.h"
#include "input/input_result.h"
#include "model/field.h"

int QrFieldKindIconIndex(int kind) {
    if (kind & 2) return 1;
    if (kind & 1) return 0;
    return 2;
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
    if (CQrDatabaseFile* reader = m_context.GetReader()) {
        CQrReadingTarget& target = m_context.GetReadingTarget();
        reader->GetRecordFieldTexts(texts, target, n, true);
        // The display form rounds numbers to the report's decimals (0.01501 would read 0.015); the record
        // windows show a number as the source holds it and take only dates in the display form.
        auto isNumber = [&target](size_t i) {
            const CQrField* f = target.GetField(i);
            return f && (f->GetKind() & 3) == 0 && !f->IsDate() && f->GetOrigin() != QrOriginDateAsCategory;
        };
        bool anyNumber = false;
        for (size_t i = 0; i < texts.size() && !anyNumber; ++i) anyNumber = isNumber(i);
        if (anyNumber) {
            std::vector<std::string> asRead;
            reader->GetRecordFieldTexts(asRead, target, n, false);
            for (size_t i = 0; i < texts.size() && i < asRead.size(); ++i)
                if (isNumber(i)) texts[i] = std::move(asRead[i]);
        }
    }
    texts.resize(static_cast<size_t>(std::max(GetFieldCount(), 0)));
}

std::string CQrContextRecordSource::GetSourceText() const {
    CQrDatabaseFile* reader = m_context.GetReader();
    return reader ? reader->GetSourceText() : std::string();
}
