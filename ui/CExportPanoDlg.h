// The "Save Panoramic Image" dialog: panorama type, height (the width follows), file format,
// name and folder, starting from the last saved choices. An imported panorama keeps its own
// type and size.
#pragma once

#include <wx/dialog.h>

#include "settings/SavePanoConf.h"
#include "stitch/jobs/PanoramaSize.h"
#include "stitch/PanoramaSizes.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxDirPickerCtrl;
class wxFlexGridSizer;
class wxHyperlinkCtrl;
class wxStaticText;
class wxTextCtrl;

class CExportPanoDlg : public wxDialog {
 public:
  enum {
    ID_TYPE = 1099,
    ID_WIDTH = 1100,
    ID_HEIGHT = 1101,
    ID_FORMAT = 1102,
    ID_QUALITY = 1103,
    ID_FULL_SIZE = 1104,
    ID_CROP = 1105,
  };
  static constexpr int kMaxSphereHeight = pano_size::kMaxSphereHeight;
  static constexpr int kMaxCubeFace = pano_size::kMaxCubeFace;
  static constexpr int kMinHeight = pano_size::kMinHeight;
  static constexpr int kInvalidReplacement = pano_size::kInvalidReplacement;

  CExportPanoDlg(wxWindow* parent, const SavePanoConf& settings, wxWindowID id = wxID_ANY,
                 const wxString& caption = "SavePano", const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize,
                 long style = wxDEFAULT_DIALOG_STYLE | wxTAB_TRAVERSAL);

  void SetSaveConf(const SavePanoConf& settings);
  // Offers the stitched panorama's full resolution beside the size shown, and tells how much
  // of it the photos fill; the shown size stays until the user takes the offer. The full
  // size may exceed the usual maximum height, which then rises to it.
  void OfferSizes(const PanoramaSizes& sizes);
  // What the offer sets for the current type: the sphere's height or the cube's face.
  int FullSizeHeight() const;
  // "Crop to the photos", for a stitched sphere: ticked for a partial panorama while the settings
  // keep it on, unticked for one that goes all the way round. The choice on a partial panorama
  // is kept with the settings.
  bool CropToPhotos() const;
  const SavePanoConf& GetSaveConf() const { return m_conf; }

  // The chosen file (its extension always the format's), type (1 spherical, 2 cubic), size,
  // quality (100) and format code (0 JPEG, 2 PNG, 3 TIFF, 4 BMP); unused is left alone.
  bool SaveSettings(wxString& path, int& type, int& unused, int& width, int& height,
                    int& quality, int& formatCode);

  // The height text as a number; a whole number below 20 counts as 20.
  int GetHeightValue() const;
  // The focus-loss check of the height: an invalid value is reported and replaced by 1000, a
  // value above the maximum lowered to it. False when the value had to be replaced.
  bool ConfirmHeight();

  int GetFormatCode() const { return m_formatCode; }
  int GetTypeIndex() const { return m_typeIndex; }
  bool IsImported() const { return m_imported; }
  wxChoice* GetTypeChoice() const { return m_typeChoice; }
  wxChoice* GetFormatChoice() const { return m_formatChoice; }
  wxTextCtrl* GetWidthField() const { return m_widthField; }
  wxTextCtrl* GetHeightField() const { return m_heightField; }
  wxTextCtrl* GetFileNameField() const { return m_fileNameField; }
  wxDirPickerCtrl* GetFolderPicker() const { return m_folderPicker; }
  wxHyperlinkCtrl* GetQualityLabel() const { return m_qualityLabel; }
  wxButton* GetFullSizeButton() const { return m_fullSizeButton; }
  wxStaticText* GetContentLabel() const { return m_contentLabel; }
  wxCheckBox* GetCropBox() const { return m_cropBox; }

  // The format code of an extension (".jpg", "TIF" ...), -1 when it is none of the four.
  static int FormatCodeOfExtension(const wxString& extension);
  static wxString ExtensionOfFormatCode(int code);

 private:
  void CreateControls();
  void TransferSettingsToControls();
  void OnFileFormatChoice(wxCommandEvent& event);
  void OnPanoTypeChoice(wxCommandEvent& event);
  void OnSizeEnter(wxCommandEvent& event);
  void OnHeightText(wxCommandEvent& event);
  void OnSave(wxCommandEvent& event);
  void SetQualityLabel();
  void OnFullSize(wxCommandEvent& event);
  void ShowOfferedSizes();
  void ShowCropChoice();
  int MaxHeight(int selection) const;

  wxChoice* m_typeChoice = nullptr;
  wxChoice* m_formatChoice = nullptr;
  wxTextCtrl* m_fileNameField = nullptr;
  wxDirPickerCtrl* m_folderPicker = nullptr;
  wxHyperlinkCtrl* m_qualityLabel = nullptr;
  wxFlexGridSizer* m_formatGrid = nullptr;
  wxString m_configuredPath;
  int m_jpegQuality = 90;
  int m_bitDepth = 8;
  wxTextCtrl* m_widthField = nullptr;
  wxTextCtrl* m_heightField = nullptr;
  int m_sphereHeight = 2000;
  int m_cubeFace = 1200;
  int m_typeIndex = 0;
  int m_formatCode = 0;
  bool m_imported = false;
  bool m_checkPending = false;
  wxButton* m_fullSizeButton = nullptr;
  // The record's height and what OfferSizes lowered it to, for the type shown then.
  struct Lowered {
    int type = 0, from = 0, to = 0;
  } m_lowered;
  wxStaticText* m_contentLabel = nullptr;
  wxCheckBox* m_cropBox = nullptr;
  PanoramaSizes m_sizes;
  SavePanoConf m_conf;
};
