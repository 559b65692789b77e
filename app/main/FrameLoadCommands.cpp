// The main frame's commands that bring images into the project, and its handling of the
// loading worker's reports. (Minimal until the loading commands are built.)
#include "app/events/qvCommonEvent.h"
#include "app/events/wxCPOperateEvent.h"
#include "app/events/wxThumbOperateEvent.h"
#include "app/main/CVelmoraFrame.h"

void CVelmoraFrame::OnLoadImages(wxCommandEvent&) {}

void CVelmoraFrame::OnImportPano(wxCommandEvent&) {}

void CVelmoraFrame::OnThumbOperate(wxThumbOperateEvent&) {}

void CVelmoraFrame::OnCPOperate(wxCPOperateEvent&) {}

void CVelmoraFrame::OnWorkerEvent(qvCommonEvent&) {}
