/*
 * Sets and clears the held document and the field lookup together, so neither is left without the
 * other.
 */
#include "app/compare_document.h"

#include "app/doc.h"
#include "input/input_result.h"

namespace {

CQrDoc* g_compareDocument = nullptr;

}  // namespace

void QrSetCompareDocument(CQrDoc* doc) {
    g_compareDocument = doc;
    // The lambda keeps the raw pointer, so null must be set before the document is destroyed.
    if (doc)
        CQrInputResult::s_compareFieldLookup = [doc](int fieldNumber) -> const CQrField* {
            return doc->GetContext().GetFieldAt(fieldNumber);
        };
    else
        CQrInputResult::s_compareFieldLookup = nullptr;
}

CQrDoc* QrGetCompareDocument() {
    return g_compareDocument;
}
