/*
 * Default answers for a field's position and name, taken from the field itself.
 */
#include "output/printcontext.h"

#include "model/field.h"

int CQrPrintContext::GetFieldPosition(const CQrField& field) const {
    return field.GetFieldNumber();
}

std::string CQrPrintContext::GetFieldName(const CQrField& field) const {
    return field.GetName();
}
