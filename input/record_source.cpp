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
    if (CQrDatabaseFile* reader = m_context.GetReader())
        reader->GetRecordFieldTexts(texts, m_context.GetReadingTarget(), n, true);
    texts.resize(static_cast<size_t>(std::max(GetFieldCount(), 0)));
}

std::string CQrContextRecordSource::GetSourceText() const {
    CQrDatabaseFile* reader = m_context.GetReader();
    return reader ? reader->GetSourceText() : std::string();
}
