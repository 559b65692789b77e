// A stitched panorama seen from the inside on an OpenGL 1.x canvas: an equirectangular image
// as a textured sphere, a strip of six faces as a textured cube.
#pragma once

#include <wx/glcanvas.h>
#include <wx/image.h>

#include <memory>
#include <optional>
#include <vector>

#include "ui/viewer/SphereTilePlan.h"
#include "ui/viewer/ViewAngles.h"
#include "ui/viewer/ViewGeometry.h"
#include "ui/viewer/ViewMatrix.h"

class panoCanvas : public wxGLCanvas {
 public:
  // The view of a canvas just made: straight ahead at the middle of the picture.
  static constexpr ViewAngles kStartView{0, 0, 50};

  panoCanvas(wxWindow* parent, wxGLContext* shared, wxWindowID id,
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
  ~panoCanvas() override;

  // kind 1 sphere, 2 cube strip, 0 decide from the image's shape. A canvas that is not on
  // screen yet keeps the picture and uploads it on its first paint.
  void SetPanorama(const wxImage& image, int kind);
  void SetView(const ViewAngles& view);
  void Rotate(double dyaw, double dpitch, double dfov);
  // Nothing while the window has no size.
  std::optional<ViewAngles> ScreenToYawPitch(double x, double y, const ViewAngles& offset) const;
  void DeleteTextures();

  const ViewAngles& GetView() const { return m_view; }
  int GetKind() const { return m_kind; }
  bool HasTextures() const { return m_texturesLoaded; }
  int GetTextureSize() const { return m_textureSize; }
  int GetTextureCount() const { return static_cast<int>(m_textures.size()); }
  const ViewGeometry& GetGeometry() const { return m_geometry; }

  // Draws a frame and reads it back (rows top first), for screenshots; empty when the canvas
  // is not on screen.
  wxImage RenderToImage();

 protected:
  bool MakeCurrent();
  void InitGL();
  void SetupProjection();
  bool CheckGLVersion();
  void LoadSphereTextures(const wxImage& image);
  void LoadCubeTextures(const wxImage& image);
  void DrawPanorama();
  void DrawSphere();
  void DrawCube();

  // One frame into the back buffer; derived canvases add their overlays.
  void DrawFrame();
  virtual void DrawOverlays() {}

  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnEraseBackground(wxEraseEvent&) {}

  // Takes the client size into the geometry and the viewport; false while it is zero.
  bool SyncViewport();

  ViewGeometry m_geometry;
  ViewAngles m_view = kStartView;

 private:
  void UploadPending();
  void ReleaseTextures();
  bool CheckTexturesCreated();

  std::unique_ptr<wxGLContext> m_context;
  Matrix4f m_matrix;
  std::vector<unsigned int> m_textures;
  std::vector<unsigned int> m_orphans;  // released while the context could not be made current
  bool m_texturesLoaded = false;
  int m_textureSize = 256;
  std::optional<SphereTilePlan> m_sphere;
  int m_cubeTiles = 0;  // tiles per face edge
  bool m_glInitialised = false;
  int m_cubeWrap = 0;
  int m_kind = 0;
  wxImage m_pending;    // a picture waiting for the first paint
  int m_pendingKind = 0;

  wxDECLARE_EVENT_TABLE();
};
