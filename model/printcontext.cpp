/*
 * Default answers for a field's number and printed name, taken from the field itself.
 */
#include "model/printcontext.h"

#include "model/field.h"

int CQrPrintContext::FieldNumber(const CQrField& field) {
    return field.GetFieldNumber();
}

std::string CQrPrintContext::FieldName(const CQrField& field) {
    return field.GetName();
}
