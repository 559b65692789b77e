// A "Match Point" page in a frame over a project of grid6 views, for the editor's tests and
// its gallery picture.
#pragma once

#include "photos/OriginalImage.h"
#include "stitch/LmqData.h"
#include "ui/CPEditorPanel.h"

#include <boost/make_shared.hpp>
#include <wx/frame.h>

#include <string>
#include <vector>

namespace cp_test {

inline wxString Grid6(const std::string& view) {
  return wxString::FromUTF8(VELMORA_TEST_DATA "/photos/grid6/" + view + ".png");
}

struct EditorWindow {
  wxFrame* frame = nullptr;
  CPEditorPanel* panel = nullptr;
};

// Loads the views in the order given (the store numbers them by path) into a new project,
// as the frame does: the store first, then the page.
inline EditorWindow MakeEditor(const std::vector<std::string>& views,
                               wxSize size = wxSize(1100, 720)) {
  g_lmqData = boost::make_shared<LmqData>();
  EditorWindow w;
  w.frame = new wxFrame(nullptr, wxID_ANY, "Match Point", wxPoint(0, 0), size);
  w.panel = new CPEditorPanel();
  w.panel->Create(w.frame, wxID_ANY);
  w.frame->Show();
  w.frame->Layout();
  for (const std::string& view : views) {
    auto* photo = new OriginalImage;
    photo->setFileName(Grid6(view));
    if (!photo->loadFromFile() || !g_lmqData->AddImage(photo)) {
      delete photo;
      continue;
    }
    w.panel->AddImage(Grid6(view), false);
  }
  return w;
}

}  // namespace cp_test
