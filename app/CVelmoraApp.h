// The program's application object: the start-up order (crash handling, single instance, log,
// temp folder, splash, image handlers, main frame) and the exit order.
#pragma once

#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/timer.h>

#include "app/AppSession.h"
#include "app/InstanceChannel.h"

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

  // The photos of the command line: set before the toolkit starts, loaded once the frame is
  // shown, or handed to the window of an instance that runs already.
  static void SetStartPhotos(std::vector<std::string> photos);
  // True once a refused start handed its photos to the running instance.
  static bool StartHandedOver();

 private:
  // Loads photos the command line or a later start gave, in the frame that still runs. While
  // the frame is busy (loading, or a dialog waits for an answer) the latest set waits.
  void OpenPhotos(std::vector<std::string> photos);
  void OpenWaitingPhotos();

  AppSession m_session;
  CVelmoraFrame* m_pFrame = nullptr;
  InstanceListener m_listener;
  std::vector<std::string> m_waitingPhotos;
  wxTimer m_waitTimer;
};

wxDECLARE_APP(CVelmoraApp);

// Hands the data folder's "temp" to the image cache, which makes its private folder there.
bool initTempFolder();
