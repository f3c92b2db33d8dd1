/*
 * Runs a completion or release step over the fields in list order; the first field that fails ends
 * the pass, leaving the later ones untouched.
 */
#include "input/reading_target.h"

bool CQrReadingTarget::EndFieldValues() {
    for (size_t i = 0; i < GetFieldCount(); ++i) {
        CQrField* f = GetField(i);
        if (f && TakesPart(*f) && !IsExcluded(*f) && !f->EndValues(FieldContext())) return false;
    }
    return true;
}

bool CQrReadingTarget::ReleaseFieldWorkData() {
    for (size_t i = 0; i < GetFieldCount(); ++i) {
        CQrField* f = GetField(i);
        if (f && TakesPart(*f) && !IsExcluded(*f) && !f->ReleaseWorkData(FieldContext())) return false;
    }
    return true;
}
