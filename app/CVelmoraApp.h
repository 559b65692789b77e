// The program's application object: the start-up order (crash handling, single instance, log,
// temp folder, splash, image handlers, main frame) and the exit order.
#pragma once

#include <wx/app.h>
#include <wx/bitmap.h>

#include "app/AppSession.h"

class CVelmoraFrame;

class CVelmoraApp : public wxApp {
 public:
  CVelmoraApp() = default;

  bool OnInit() override;
  int OnExit() override;
  void OnFatalException() override;

  bool InitLog() { return m_session.InitLog(); }
  bool CheckSingleInstance() { return m_session.CheckSingleInstance(); }
  bool ShowSplash(const wxBitmap& bitmap);

  // The text after the title's "--Beta ".
  static wxString VersionText();

 private:
  AppSession m_session;
  CVelmoraFrame* m_pFrame = nullptr;
};

wxDECLARE_APP(CVelmoraApp);

// Hands the data folder's "temp" to the image cache, which makes its private folder there.
bool initTempFolder();
