/*
 * Shows a panorama from inside a textured sphere or cube. SetPanorama picks the kind, drops the
 * old textures and parks the picture; UploadPending turns it into textures at once if the context
 * can be made current, otherwise during the next DrawFrame. OnPaint and RenderToImage both make
 * the context current, run DrawFrame and then swap. Texture names released without a current
 * context wait in m_orphans. The tile order used for uploading and for drawing must stay the same,
 * because the textures are found by index alone.
 */
#include "ui/viewer/panoCanvas.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <cmath>
#include <new>

#include "ui/viewer/CubeTilePlan.h"
#include "ui/viewer/GLVersion.h"
#include "ui/viewer/PanoKind.h"

namespace {

// No depth size is requested: nothing here turns on the depth test, and from inside a sphere or
// cube no part of the surface hides another.
const int kGLAttributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0};

// A cube strip's face as seen from inside: the corner at column edge ce and row edge re
// (0..n) of the face's tile grid, s = 2 / n.
void CubeCorner(int face, int ce, int re, double s) {
  // The cube spans -1 to 1, so col and row run from 0 to 2. Neighbouring side faces share an edge:
  // face 0 ends at x 1, z -1 (col = 2), which is where face 1 starts.
  const double col = ce * s, row = re * s;
  switch (face) {
    case 0: glVertex3d(-1 + col, 1 - row, -1); break;
    case 1: glVertex3d(1, 1 - row, -1 + col); break;
    case 2: glVertex3d(1 - col, 1 - row, 1); break;
    case 3: glVertex3d(-1, 1 - row, 1 - col); break;
    case 4: glVertex3d(-1 + col, 1, 1 - row); break;
    default: glVertex3d(-1 + col, -1, -1 + row); break;
  }
}

// Row length and skips persist in the context, so they go back to their defaults after a picture's
// tiles are uploaded.
void ResetUnpack() {
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

}  // namespace

wxBEGIN_EVENT_TABLE(panoCanvas, wxGLCanvas)
  EVT_PAINT(panoCanvas::OnPaint)
  EVT_SIZE(panoCanvas::OnSize)
  EVT_ERASE_BACKGROUND(panoCanvas::OnEraseBackground)
wxEND_EVENT_TABLE()

panoCanvas::panoCanvas(wxWindow* parent, wxGLContext* shared, wxWindowID id, const wxPoint& pos,
                       const wxSize& size)
    : wxGLCanvas(parent, id, kGLAttributes, pos, size, 0, "GLPreviewCanvas"),
      m_matrix(BuildViewMatrix(0, 0)) {
  m_context = std::make_unique<wxGLContext>(this, shared);
  // The viewport stays 0 x 0 until the first size event; a size not yet known keeps aspect 1.
  if (size.GetWidth() > 0 && size.GetHeight() > 0)
    m_geometry.aspect = static_cast<double>(size.GetWidth()) / size.GetHeight();
}

panoCanvas::~panoCanvas() {
  // Textures die with the context; they are only deleted here when it can be made current.
  if (!m_textures.empty() || !m_orphans.empty()) ReleaseTextures();
}

bool panoCanvas::MakeCurrent() {
  // GTK refuses a current context for a window that is not realised on screen.
  if (!m_context || !IsShownOnScreen()) return false;
  // Callers must check the result; GL calls after a false would go to no context or to another
  // canvas's.
  return m_context->SetCurrent(*this);
}

void panoCanvas::InitGL() {
  // Runs its body once, on the first call that finds the context usable; later calls return here.
  if (m_glInitialised || !MakeCurrent()) return;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // Tiles are at most 256 texels wide: a driver limit of 4096 gives 256, one of 128 stays 128.
  m_textureSize = (maxSize > 256 || maxSize < 0) ? 256 : maxSize;
  glClearColor(0, 0, 0, 0);
  glShadeModel(GL_SMOOTH);
  // wxImage rows are packed RGB without padding; the default alignment of 4 would skew pictures
  // whose row bytes are not a multiple of 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_CULL_FACE);
  m_glInitialised = true;
}

void panoCanvas::SetupProjection() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The near and far planes 0.01 and 10 enclose the unit sphere as well as the cube, whose corners
  // lie about 1.73 from the eye.
  gluPerspective(m_view.fov, m_geometry.aspect, 0.01, 10);
  // The model-view stack is left selected, so the rotation that DrawFrame adds next lands behind
  // the view matrix.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMultMatrixf(m_matrix.data());
}

// Must run before LoadCubeTextures, which applies the m_cubeWrap chosen here. An old version is
// reported but does not stop the upload; it falls back to GL_REPEAT because GL_CLAMP_TO_EDGE only
// exists from OpenGL 1.2 on.
bool panoCanvas::CheckGLVersion() {
  const GLubyte* version = glGetString(GL_VERSION);
  if (!IsGLVersionBelow12(version ? reinterpret_cast<const char*>(version) : "")) {
    // Clamp to the edge: GL_CLAMP would blend the black border colour into every tile edge.
    m_cubeWrap = GL_CLAMP_TO_EDGE;
    return true;
  }
  m_cubeWrap = GL_REPEAT;
  wxLogError("the OpenGL version is lower than 1.2.");
  // Not from inside a paint: the box waits for the event loop.
  CallAfter([] {
    wxMessageBox(_("The OpenGL version on your computer is lower than 1.2, please update the video card driver."),
                 _("Quillmere Velmora Software"), wxOK | wxCENTRE);
  });
  return false;
}

void panoCanvas::SetPanorama(const wxImage& image, int kind) {
  const int w = image.IsOk() ? image.GetWidth() : 0, h = image.IsOk() ? image.GetHeight() : 0;
  m_kind = ChoosePanoKind(kind, w, h, m_kind);
  // Released before the new upload, so that the two pictures need not share texture memory.
  ReleaseTextures();
  m_pending = image;
  m_pendingKind = m_kind;
  if (MakeCurrent()) {
    InitGL();
    UploadPending();
  }
  Refresh(true);
}

void panoCanvas::UploadPending() {
  if (m_pendingKind == 0) {
    m_pending = wxImage();
    return;
  }
  // The request is taken out of the members before loading, so a picture that fails is reported
  // once and not tried again on the next paint.
  const wxImage image = m_pending;
  const int kind = m_pendingKind;
  m_pending = wxImage();
  m_pendingKind = 0;
  // Anything queued by an earlier call is not ours to report.
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
  wxBusyCursor busy;
  if (kind == kPanoSphere) {
    LoadSphereTextures(image);
  } else if (kind == kPanoCube) {
    CheckGLVersion();
    LoadCubeTextures(image);
  }
}

void panoCanvas::LoadSphereTextures(const wxImage& image) {
  const int w = image.IsOk() ? image.GetWidth() : 0, h = image.IsOk() ? image.GetHeight() : 0;
  m_sphere = PlanSphereTiles(w, h, m_textureSize);
  if (!m_sphere) {
    wxLogError("the panorama picture is empty (%d x %d); the viewer stays black.", w, h);
    return;
  }
  const SphereTilePlan& p = *m_sphere;
  try {
    m_textures.assign(p.TextureCount(), 0);
  } catch (const std::bad_alloc&) {
    wxLogError("no memory for the names of %d sphere textures.", p.TextureCount());
    // Without a plan DrawPanorama skips the sphere; m_texturesLoaded is still false from the
    // earlier release.
    m_sphere.reset();
    return;
  }
  glGenTextures(static_cast<GLsizei>(m_textures.size()), m_textures.data());
  const std::vector<unsigned char> black(static_cast<size_t>(p.textureSize) * p.textureSize, 0);
  const unsigned char* data = image.GetData();
  glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
  for (int i = 0; i < p.tilesDown; ++i)
    for (int j = 0; j < p.tilesAcross; ++j) {
      // Tiles are numbered row by row; DrawSphere binds them with the same formula.
      glBindTexture(GL_TEXTURE_2D, m_textures[i * p.tilesAcross + j]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, p.textureSize, p.textureSize, 0, GL_LUMINANCE,
                   GL_UNSIGNED_BYTE, black.data());
      glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
      // The pieces are read straight from the full picture, with w as the row stride. For w =
      // 1000, srcX 100 and srcY 2 start the read at pixel 2 * 1000 + 100 = 2100.
      for (const TexelUpload& u : p.Uploads(i, j)) {
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, u.srcX);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, u.srcY);
        glTexSubImage2D(GL_TEXTURE_2D, 0, u.texX, u.texY, u.width, u.height, GL_RGB,
                        GL_UNSIGNED_BYTE, data);
      }
    }
  ResetUnpack();
  m_texturesLoaded = CheckTexturesCreated();
}

void panoCanvas::LoadCubeTextures(const wxImage& image) {
  if (!image.IsOk()) {
    wxLogError(" create cubic texture fail.");
    return;
  }
  const auto plan = PlanCubeTiles(image.GetWidth(), image.GetHeight());
  if (!plan) {
    // Too short for six faces, or a face below one tile.
    wxLogError("create cubic face fail.");
    return;
  }
  m_textureSize = plan->textureSize;  // stays in force for later spheres as well
  const int T = plan->textureSize, n = plan->tilesPerEdge, S = plan->ScaledFace();
  try {
    m_textures.assign(plan->TextureCount(), 0);
  } catch (const std::bad_alloc&) {
    wxLogError("Cubic can't new the sizeof memory!.textures");
    return;
  }
  glGenTextures(static_cast<GLsizei>(m_textures.size()), m_textures.data());
  // Names are handed out by face, then row, then column, and DrawCube counts through them in the
  // same order.
  size_t next = 0;
  for (int f = 0; f < 6; ++f) {
    const FaceRect r = plan->Face(f);
    const wxImage face = image.GetSubImage(wxRect(r.x, r.y, r.width, r.height));
    if (!face.IsOk()) {
      wxLogError("create cubic face fail.");
      // The faces uploaded so far go too, so a cube is either complete or not shown.
      ReleaseTextures();
      return;
    }
    const wxImage scaled = face.Scale(S, S, wxIMAGE_QUALITY_NORMAL);
    if (!scaled.IsOk()) {
      wxLogError("scale fail");
      ReleaseTextures();
      return;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, S);
    for (int row = 0; row < n; ++row)
      for (int col = 0; col < n; ++col) {
        glBindTexture(GL_TEXTURE_2D, m_textures[next++]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, m_cubeWrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, m_cubeWrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The skips cut tile (row, col) out of the scaled face: with T = 256, row 1 and col 0
        // start 256 rows down.
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, col * T);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, row * T);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, T, T, 0, GL_RGB, GL_UNSIGNED_BYTE, scaled.GetData());
      }
  }
  ResetUnpack();
  // Set before the check, because a failed check releases the textures and must leave this at 0.
  m_cubeTiles = n;
  m_texturesLoaded = CheckTexturesCreated();
}

// GL keeps an error until it is read, so one query after the upload covers all its tiles. This
// relies on UploadPending having emptied the error queue beforehand.
bool panoCanvas::CheckTexturesCreated() {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return true;
  // Typically texture memory ran out on a big panorama: show nothing rather than half of it.
  const size_t count = m_textures.size();
  // This empties m_textures, which is why the count is taken first.
  ReleaseTextures();
  wxLogError("creating %zu panorama textures failed (OpenGL error 0x%x); the viewer stays black.",
             count, static_cast<unsigned>(error));
  CallAfter([] {
    wxMessageBox(_("The graphics card could not hold this panorama, so the viewer cannot show it."),
                 _("Quillmere Velmora Software"), wxOK | wxICON_ERROR | wxCENTRE);
  });
  return false;
}

// Names can only be deleted with the context current. They move to m_orphans first, and if the
// context is unavailable they stay there until a later release or the next DrawFrame.
void panoCanvas::ReleaseTextures() {
  m_orphans.insert(m_orphans.end(), m_textures.begin(), m_textures.end());
  m_textures.clear();
  m_texturesLoaded = false;
  m_sphere.reset();
  m_cubeTiles = 0;
  if (!m_orphans.empty() && MakeCurrent()) {
    glDeleteTextures(static_cast<GLsizei>(m_orphans.size()), m_orphans.data());
    m_orphans.clear();
  }
}

// The parked picture is dropped as well, otherwise the next paint would upload it and bring the
// panorama back.
void panoCanvas::DeleteTextures() {
  ReleaseTextures();
  m_pending = wxImage();
  m_pendingKind = 0;
  Refresh(false);
}

// m_view and m_matrix must change together: drawing uses the matrix while ScreenToYawPitch uses
// the angles. The fov needs no such step, as SetupProjection reads it for each frame.
void panoCanvas::SetView(const ViewAngles& view) {
  m_view = view;
  m_matrix = BuildViewMatrix(m_view.yaw, m_view.pitch);
}

// Applies the step without checking any limit and without asking for a repaint; both are left to
// the caller.
void panoCanvas::Rotate(double dyaw, double dpitch, double dfov) {
  SetView(AddViewAngles(m_view, {dyaw, dpitch, dfov}));
}

std::optional<ViewAngles> panoCanvas::ScreenToYawPitch(double x, double y, const ViewAngles& offset) const {
  // The leading :: is needed, since the member of the same name hides the free function.
  return ::ScreenToYawPitch(m_geometry, m_view, x, y, offset);
}

// Needs a current context because of glViewport. At a scale of 1.5, a client area of 800 x 600
// gets a viewport of 1200 x 900.
bool panoCanvas::SyncViewport() {
  const wxSize size = GetClientSize();
  if (!m_geometry.Resize(size.GetWidth(), size.GetHeight())) return false;
  // The viewport is in device pixels; angles and mouse positions stay in window units.
  const double scale = GetContentScaleFactor();
  glViewport(0, 0, static_cast<GLsizei>(std::lround(size.GetWidth() * scale)),
             static_cast<GLsizei>(std::lround(size.GetHeight() * scale)));
  return true;
}

// The caller must have made the context current and swaps the buffers itself. Orphans are deleted
// before a parked picture is uploaded, which frees their memory for it.
void panoCanvas::DrawFrame() {
  InitGL();
  if (!m_orphans.empty()) {
    glDeleteTextures(static_cast<GLsizei>(m_orphans.size()), m_orphans.data());
    m_orphans.clear();
  }
  // Either sign of a request counts: an invalid picture with a kind still has to reach the loader,
  // which logs the failure.
  if (m_pending.IsOk() || m_pendingKind != 0) UploadPending();
  const bool sized = SyncViewport();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (sized) {
    SetupProjection();
    // The half turn also holds for the overlays, so their lines share the panorama's world axes.
    glRotatef(180, 0, 1, 0);
    if (m_texturesLoaded) {
      glEnable(GL_TEXTURE_2D);
      // The vertex colour does not tint the picture.
      glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      DrawPanorama();
      // With texturing off, the overlay lines take their plain glColor.
      glDisable(GL_TEXTURE_2D);
    }
    DrawOverlays();
  }
  glFlush();
}

void panoCanvas::OnPaint(wxPaintEvent&) {
  // A paint handler has to create this DC even when it then draws nothing; on some platforms the
  // window would otherwise keep asking to be painted.
  wxPaintDC dc(this);
  if (!MakeCurrent()) return;
  DrawFrame();
  SwapBuffers();
}

void panoCanvas::OnSize(wxSizeEvent& event) {
  const wxSize size = GetClientSize();
  if (MakeCurrent()) {
    if (m_glInitialised) SyncViewport();
    else m_geometry.Resize(size.GetWidth(), size.GetHeight());
  } else {
    // The geometry follows the window even without a context, so mouse positions can be mapped
    // before the first paint.
    m_geometry.Resize(size.GetWidth(), size.GetHeight());
  }
  Refresh(false);
  event.Skip();
}

wxImage panoCanvas::RenderToImage() {
  if (!MakeCurrent()) return wxImage();
  DrawFrame();
  GLint vp[4] = {0, 0, 0, 0};
  // The viewport is in device pixels, so on a scaled display the picture is larger than the client
  // size.
  glGetIntegerv(GL_VIEWPORT, vp);
  const int w = vp[2], h = vp[3];
  if (w <= 0 || h <= 0) return wxImage();
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
  glFinish();
  // Read before SwapBuffers, after which the content of the back buffer is undefined.
  glReadBuffer(GL_BACK);
  // Rows are stored without padding: at w = 101 a row is 303 bytes, and the default alignment of 4
  // would write 304 and run past the vector.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  SwapBuffers();
  wxImage out(w, h);
  unsigned char* dst = out.GetData();
  for (int y = 0; y < h; ++y)  // GL rows run bottom up
    std::copy_n(&pixels[static_cast<size_t>(h - 1 - y) * w * 3], w * 3, dst + static_cast<size_t>(y) * w * 3);
  return out;
}

// Seen from inside, the sphere's strips run counter-clockwise and the cube's quads clockwise, so
// each needs the opposite cull face.
void panoCanvas::DrawPanorama() {
  if (m_kind == kPanoSphere && m_sphere) {
    glCullFace(GL_BACK);
    DrawSphere();
  } else if (m_kind == kPanoCube && m_cubeTiles > 0) {
    glCullFace(GL_FRONT);
    DrawCube();
  }
}

void panoCanvas::DrawSphere() {
  const SphereTilePlan& p = *m_sphere;
  for (int i = 0; i < p.tilesDown; ++i)
    for (int j = 0; j < p.tilesAcross; ++j) {
      glBindTexture(GL_TEXTURE_2D, m_textures[i * p.tilesAcross + j]);
      // One strip holds all bands of the tile, so GL also joins the left end of a band to the
      // right start of the next. From inside that joining quad is wound clockwise and is culled.
      glBegin(GL_QUAD_STRIP);
      // Latitude grows downwards: -pi/2 is the top pole, where y = -sin(a) = 1.
      double a = p.startLat + i * p.tileAngleHeight - M_PI / 2;
      for (int r = 0; r < p.stepsDown; ++r) {
        const double b = a + p.latStep;
        // Each band starts at the tile's right edge and walks left while s falls from sExtent to
        // 0, which keeps the picture unmirrored from inside.
        double l = p.startLon + (j + 1) * p.tileAngleWidth - M_PI / 2;
        const float tb = static_cast<float>((r + 1.0) / p.stepsDown * p.tExtent);
        const float ta = static_cast<float>(r * 1.0 / p.stepsDown * p.tExtent);
        for (int m = 0; m <= p.stepsAcross; ++m) {
          const float s = static_cast<float>(p.sExtent - p.sExtent * m / p.stepsAcross);
          glTexCoord2f(s, tb);
          glVertex3d(std::cos(l) * std::cos(b), -std::sin(b), std::sin(l) * std::cos(b));
          glTexCoord2f(s, ta);
          glVertex3d(std::cos(l) * std::cos(a), -std::sin(a), std::sin(l) * std::cos(a));
          l -= p.lonStep;
        }
        a = b;
      }
      glEnd();
    }
}

void panoCanvas::DrawCube() {
  const int n = m_cubeTiles;
  const double s = 2.0 / n;
  size_t next = 0;
  glColor4f(1, 1, 1, 1);
  for (int f = 0; f < 6; ++f)
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        glBindTexture(GL_TEXTURE_2D, m_textures[next++]);
        glBegin(GL_QUADS);
        // Texture row 0 is the top row of the picture and row edge 0 the top of a side face, so
        // nothing needs flipping.
        glTexCoord2f(0, 0);
        CubeCorner(f, c, r, s);
        glTexCoord2f(1, 0);
        CubeCorner(f, c + 1, r, s);
        glTexCoord2f(1, 1);
        CubeCorner(f, c + 1, r + 1, s);
        glTexCoord2f(0, 1);
        CubeCorner(f, c, r + 1, s);
        glEnd();
      }
}
