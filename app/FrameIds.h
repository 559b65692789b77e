// The window and command identifiers of the main frame.
#pragma once

enum FrameId {
  ID_SAVE_PANO = 2701,
  ID_PUBLISH = 2702,
  ID_SAVE_PARAMS = 2703,
  ID_MANAGE_PARAMS = 2704,
  ID_CREATE_PANORAMA = 2705,
  ID_LAST_PARAMETER = 2706,
  ID_STITCH_WITH_PARAMS = 2707,
  ID_LANGUAGE_DEFAULT = 2708,
  ID_LANGUAGE = 2709,
  ID_HELP = 2713,
  ID_FEEDBACK = 2714,
  ID_CHECK_UPDATE = 2715,
  ID_WEBSITE = 2719,
  ID_MAIN_FRAME = 2755,
  ID_TOOLBAR = 6000,
  ID_NOTEBOOK = 6001,
  // The toolkit's standard numbers, used for the frame's own commands.
  ID_IMPORT_PANO = 5000,   // wxID_OPEN
  ID_EXIT = 5001,          // wxID_CLOSE
  ID_LOAD_IMAGES = 5002,   // wxID_NEW
  ID_ABOUT = 5014,         // wxID_ABOUT
  ID_ZOOM_FIT = 5136,
  ID_ZOOM_IN = 5137,
  ID_ZOOM_OUT = 5138,
};
