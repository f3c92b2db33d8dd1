// The document as the program's windows see it.
#include "document/ui/document_base.h"

wxIMPLEMENT_ABSTRACT_CLASS(CQrDocumentBase, wxDocument);
