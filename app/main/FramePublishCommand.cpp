/*
 * Defines the publishing start with an empty body; calling it changes nothing.
 */
#include "app/main/CVelmoraFrame.h"

void CVelmoraFrame::StartPublishing(const wxString&, int) {}
