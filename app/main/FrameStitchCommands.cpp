// The main frame's stitch, save, publish and parameter-set commands. (Minimal until those
// commands are built.)
#include "app/events/qvStitchEvent.h"
#include "app/main/CVelmoraFrame.h"
#include "publish/CPublishThread.h"

void CVelmoraFrame::OnCreatePanorama(wxCommandEvent&) {}

void CVelmoraFrame::OnSavePano(wxCommandEvent&) {}

void CVelmoraFrame::OnPublish(wxCommandEvent&) {}

void CVelmoraFrame::OnManageParams(wxCommandEvent&) {}

void CVelmoraFrame::OnSaveParams(wxCommandEvent&) {}

void CVelmoraFrame::OnStitchWithParams(wxCommandEvent&) {}

void CVelmoraFrame::OnStitchEvent(qvStitchEvent&) {}

bool CVelmoraFrame::IsJobThreadRunning() const { return CPublishThread::LiveCount() > 0; }
