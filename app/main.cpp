// Entry point of the application "Quarnel": the framework starts the application object (app/ui/app.h).
#include <wx/app.h>

#include "app/ui/app.h"

wxIMPLEMENT_APP(CQrApp);
