// The desktop's grey-text, window and window-text colours, for the grey of the report RTF (colour 3 of
// the pane header): put them in the services (QrServices::rtfColours) at start-up and when the desktop's
// colours change.
//
// Interface thread only.
#pragma once
#include "output/output_services.h"


class QrServices;

QrRtfDesktopColours QrReadRtfDesktopColours();
