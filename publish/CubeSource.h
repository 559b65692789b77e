// Where a cube save writes the sphere its faces are cut from: never at the cube's own name,
// so that a conversion that fails leaves the user's file as it was. The cube's extension keeps
// the blender's format.
#pragma once

#include <wx/string.h>

// In the run's private folder.
wxString CubeSourcePath(const wxString& cubePath);
