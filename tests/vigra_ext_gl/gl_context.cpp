/*
 * Sets up an off-screen GLX context once per process and draws fragment programs with it into a
 * float texture that is copied back to memory. The constructor opens display, pixel buffer and
 * context in that order and stores a failure as text instead of throwing, so ok() has to be asked
 * before render(). Each render() builds its own program, texture and framebuffer and deletes them
 * again; only the context is shared between calls. A failed draw returns a message and no pixels.
 */
#include "tests/vigra_ext_gl/gl_context.h"

// Has to come before the GL headers, which declare functions such as glCreateShader only when it
// is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace gl_test {

// The null and zero defaults tell the destructor which objects were created when the constructor
// stopped early.
struct GlContext::Impl {
  Display* display = nullptr;
  GLXPbuffer pbuffer = 0;
  GLXContext context = nullptr;
};

GlContext& GlContext::instance() {
  // Built on the first call and destroyed at exit. GLX makes a context current for one thread, so
  // render() belongs on the thread that made this first call.
  static GlContext context;
  return context;
}

GlContext::GlContext() : impl_(new Impl) {
  Impl& g = *impl_;
  g.display = XOpenDisplay(nullptr);
  if (g.display == nullptr) {
    error_ = "no X display (run under xvfb-run -a)";
    return;
  }
  const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(g.display, DefaultScreen(g.display), attributes, &count);
  if (configs == nullptr || count == 0) {
    error_ = "no GLX configuration with pixel buffers";
    return;
  }
  // GLX needs a drawable to make a context current, but render() draws into its own framebuffer,
  // so 16 x 16 does not limit the image size.
  const int size[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};
  g.pbuffer = glXCreatePbuffer(g.display, configs[0], size);
  g.context = glXCreateNewContext(g.display, configs[0], GLX_RGBA_TYPE, nullptr, True);
  XFree(configs);
  current_ = g.context != nullptr && glXMakeContextCurrent(g.display, g.pbuffer, g.pbuffer, g.context);
  if (!current_) error_ = "cannot make a GLX context current";
}

GlContext::~GlContext() {
  Impl& g = *impl_;
  if (g.display != nullptr) {
    // The context is released before it and its drawable are destroyed, and the display is closed
    // last because the other calls need it.
    glXMakeContextCurrent(g.display, None, None, nullptr);
    if (g.context != nullptr) glXDestroyContext(g.display, g.context);
    if (g.pbuffer != 0) glXDestroyPbuffer(g.display, g.pbuffer);
    XCloseDisplay(g.display);
  }
  delete impl_;
}

Rendered GlContext::render(const std::string& fragmentSource, int width, int height, float sampleF) {
  Rendered result;
  const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
  const char* text = fragmentSource.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint status = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (!status) {
    char log[4096];
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    result.error = std::string("compile: ") + log;
    glDeleteShader(shader);
    return result;
  }
  const GLuint program = glCreateProgram();
  // No vertex shader is attached: the fixed pipeline passes positions and texture coordinates on.
  glAttachShader(program, shader);
  glLinkProgram(program);
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  if (!status) {
    result.error = "link failed";
    glDeleteProgram(program);
    glDeleteShader(shader);
    return result;
  }
  GLuint texture = 0, fbo = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // A 32-bit float format keeps negative values and values above 1, such as source coordinates,
  // without clamping.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  // The error is only noted here, so that the clean-up at the end runs; the pixels are dropped
  // there.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) result.error = "incomplete framebuffer";
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one pixel. With texture coordinates equal to the vertices, the centre of column 3
  // receives 3.5.
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glUseProgram(program);
  const GLint f = glGetUniformLocation(program, "sampleF");
  // The location is -1 when the linked program has no active uniform of this name.
  if (f >= 0) glUniform1f(f, sampleF);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  glBegin(GL_QUADS);
  for (const auto& c : corners) {
    glTexCoord2f(c[0], c[1]);
    glVertex2f(c[0], c[1]);
  }
  glEnd();
  result.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, result.pixels.data());
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &texture);
  glDeleteProgram(program);
  glDeleteShader(shader);
  // Checked once for the whole call; an earlier, more specific message is kept.
  if (glGetError() != GL_NO_ERROR && result.error.empty()) result.error = "GL error";
  if (!result.error.empty()) result.pixels.clear();
  return result;
}

}  // namespace gl_test
