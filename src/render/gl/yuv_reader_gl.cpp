/*
 * Reads the renderer's back buffer drawing area back as YUV 4:2:0 planes without stalling on each
 * frame. Queue runs in the renderer's context: the first time it links the shader pass and makes
 * the textures, framebuffer and pixel buffers, then Convert copies the frame, draws the conversion
 * and starts an asynchronous read into the next pixel buffer, fenced. TakeOldest takes queued
 * buffers in order, waits on the fence, maps the buffer and copies the planes out. At most Depth
 * frames are under way, and fPending holds their buffer indices oldest first. Any failure sets
 * fFailed, after which Queue and TakeOldest both return false.
 */
#include "render/gl/yuv_reader_gl.h"

#include <cstring>
#include <string>

#include "core/log.h"
#include "render/gl/dev_store.h"
#include "render/gl/gl_results.h"
#include "render/gl/gl_state.h"
#include "render/gl/renderer_gl.h"

namespace zel {

namespace {

// One triangle that covers the target.
constexpr const char* kVertexSource = R"(#version 330 core
void main() {
  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Target row r < height: the Y row of the frame's row r. Past it the rows
// hold the U plane and then the V plane, each sample k of a plane at
// position k of the rows taken as one line; a chroma sample is the mean of
// its 2 x 2 pixels. The source holds the frame bottom up, as GL reads it.
constexpr const char* kFragmentSource = R"(#version 330 core
uniform sampler2D uSource;
uniform ivec2 uSize;
out vec4 oColor;
vec3 Rgb(ivec2 p) { return texelFetch(uSource, ivec2(p.x, uSize.y - 1 - p.y), 0).rgb; }
void main() {
  int w = uSize.x, h = uSize.y;
  int x = int(gl_FragCoord.x), r = int(gl_FragCoord.y);
  float v;
  if (r < h) {
    v = 16.0 + 219.0 * dot(Rgb(ivec2(x, r)), vec3(0.2126, 0.7152, 0.0722));
  } else {
    int k = (r - h) * w + x;
    int cw = w / 2;
    int plane = cw * (h / 2);
    bool red = k >= plane;
    if (red) k -= plane;
    ivec2 p = ivec2(k % cw, k / cw) * 2;
    vec3 c = (Rgb(p) + Rgb(p + ivec2(1, 0)) + Rgb(p + ivec2(0, 1)) + Rgb(p + ivec2(1, 1))) * 0.25;
    v = 128.0 + 224.0 * dot(c, red ? vec3(0.5, -0.45415, -0.04585) : vec3(-0.11457, -0.38543, 0.5));
  }
  oColor = vec4(v / 255.0, 0.0, 0.0, 1.0);
}
)";

// Compiles one stage; a failure logs the driver's message and returns 0 instead of a shader.
GLuint CompileStage(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  char text[1024] = {};
  glGetShaderInfoLog(shader, sizeof text, nullptr, text);
  Log().Write(std::string("YUV read-back shader not compiled: ") + text);
  glDeleteShader(shader);
  return 0;
}

// Returns 0 if either stage fails to compile or the link fails; the stages are deleted either way,
// since a linked program no longer needs them.
GLuint LinkProgram() {
  const GLuint vertex = CompileStage(GL_VERTEX_SHADER, kVertexSource);
  const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, kFragmentSource);
  GLuint program = 0;
  if (vertex && fragment) {
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      Log().Write("YUV read-back program not linked");
      glDeleteProgram(program);
      program = 0;
    }
  }
  if (vertex) glDeleteShader(vertex);
  if (fragment) glDeleteShader(fragment);
  return program;
}

}  // namespace

// A depth below 1 still gets one pixel buffer.
TYuvFrameReaderGL::TYuvFrameReaderGL(T3DRendererGL& renderer, int32_t width, int32_t height, int depth)
    : fRenderer(renderer), fWidth(width), fHeight(height), fBuffers(static_cast<size_t>(depth < 1 ? 1 : depth)) {}

TYuvFrameReaderGL::~TYuvFrameReaderGL() {
  // GL objects can only be deleted with the context current, so the release runs inside it.
  fRenderer.RunInContext([this](TDevStore& store) {
    Free(store);
    return true;
  });
}

void TYuvFrameReaderGL::Free(TDevStore& store) {
  // Names the state still holds would not be bound again when reused.
  TGLState& state = store.State();
  state.Unbind(fSource);
  state.Unbind(fTarget);
  state.Forget(fProgram, fVertexArray, 0);
  // The state's cached framebuffer is reset only when it is this reader's, leaving any other
  // binding alone.
  if (state.Framebuffer() == fFramebuffer) state.BindFramebuffer(0);
  for (TBuffer& buffer : fBuffers) {
    if (buffer.fence) glDeleteSync(buffer.fence);
    if (buffer.pixels) glDeleteBuffers(1, &buffer.pixels);
    buffer = {};
  }
  if (fFramebuffer) glDeleteFramebuffers(1, &fFramebuffer);
  if (fTarget) glDeleteTextures(1, &fTarget);
  if (fSource) glDeleteTextures(1, &fSource);
  if (fVertexArray) glDeleteVertexArrays(1, &fVertexArray);
  if (fProgram) glDeleteProgram(fProgram);
  fFramebuffer = fTarget = fSource = fVertexArray = fProgram = 0;
  fPending.clear();
}

bool TYuvFrameReaderGL::Make(TDevStore& store) {
  // Set before any work, so a Make that fails is not tried again; Queue marks the reader failed
  // anyway.
  fMade = true;
  fProgram = LinkProgram();
  if (!fProgram) return false;
  fSourceSizeLocation = glGetUniformLocation(fProgram, "uSize");
  glGenVertexArrays(1, &fVertexArray);
  TGLState& state = store.State();
  // Each texture has a single level, nearest filtering and no storage contents; the shader reads
  // it with texelFetch.
  const auto texture = [&](GLuint& name, GLint format, GLenum layout, int32_t w, int32_t h) {
    glGenTextures(1, &name);
    state.BindForEdit(name);
    glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, layout, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  };
  texture(fSource, GL_RGBA8, GL_RGBA, fWidth, fHeight);
  // Height 1.5 h holds Y and both chroma planes: at 640 x 480, rows 0..479 are Y and 240 more rows
  // hold U (320 x 240 = 76800 samples, 120 rows of 640) then V.
  texture(fTarget, GL_R8, GL_RED, fWidth, fHeight * 3 / 2);
  // No texture unit keeps the target, which Convert draws into while only the source is sampled.
  state.Unbind(fTarget);
  glGenFramebuffers(1, &fFramebuffer);
  const GLuint previous = state.Framebuffer();
  state.BindFramebuffer(fFramebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fTarget, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // The caller's framebuffer binding comes back whether or not the check passes.
  state.BindFramebuffer(previous);
  if (!complete) return false;
  for (TBuffer& buffer : fBuffers) {
    glGenBuffers(1, &buffer.pixels);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer.pixels);
    // Each buffer is sized by Yuv420Bytes, which the glReadPixels of width x 1.5 height single
    // bytes in Convert writes into.
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(Yuv420Bytes(fWidth, fHeight)), nullptr, GL_STREAM_READ);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // Success also needs no GL error recorded during the whole setup.
  return TakeGLResult().Category == kResultOk;
}

bool TYuvFrameReaderGL::Convert(TDevStore& store) {
  TGLState& state = store.State();
  const GLuint previous = state.Framebuffer();
  // The drawing area of the back buffer, whose rows run bottom up.
  const TRect panel = fRenderer.PanelRect();
  // GL counts rows from the bottom: a drawable 800 high with panel top 100 and height 480 gives
  // bottom 220, the rows 100..579 counted from the top.
  const GLint bottom = fRenderer.DrawableHeight() - panel.Top - fHeight;
  // The copy reads from the default framebuffer, where the back buffer is.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  state.BindForEdit(fSource);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, panel.Left, bottom, fWidth, fHeight);
  state.BindFramebuffer(fFramebuffer);
  state.SetViewport(0, 0, fWidth, fHeight * 3 / 2);
  state.SetScissor(false);
  state.SetCull(false, GL_CCW);
  // Source-only blending, so each written byte is exactly the shader's value.
  state.SetBlend({GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, GL_FUNC_ADD, GL_FUNC_ADD});
  state.UseProgram(fProgram);
  glUniform2i(fSourceSizeLocation, fWidth, fHeight);
  state.BindTexture(0, fSource);
  state.SelectUnit(0);
  // Core profile needs a vertex array bound to draw, even though the triangle takes its corners
  // from gl_VertexID.
  state.BindVertexArray(fVertexArray);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  TBuffer& buffer = fBuffers[fNext];
  glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer.pixels);
  // With a pack buffer bound, the pointer is an offset and the read lands in the buffer without
  // waiting here.
  glReadPixels(0, 0, fWidth, fHeight * 3 / 2, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // The fence lets TakeOldest wait until this read has finished.
  buffer.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  state.BindFramebuffer(previous);
  if (TakeGLResult().Category != kResultOk) return false;
  fPending.push_back(fNext);
  // Buffers are used round-robin; Queue refuses while Depth are pending, so a buffer is not reused
  // before it is taken.
  fNext = (fNext + 1) % fBuffers.size();
  return true;
}

bool TYuvFrameReaderGL::Queue() {
  // A failed reader stays failed, and a full queue refuses more frames.
  if (fFailed || Pending() >= Depth()) return false;
  const bool ok = fRenderer.RunInContext([this](TDevStore& store) {
    if (!fMade && !Make(store)) return false;
    return fProgram != 0 && Convert(store);
  });
  if (!ok) fFailed = true;
  return ok;
}

// planes must have room for Yuv420Bytes(width, height) bytes; the oldest frame leaves the queue
// even if reading it fails.
bool TYuvFrameReaderGL::TakeOldest(uint8_t* planes) {
  if (fFailed || fPending.empty()) return false;
  const size_t index = fPending.front();
  fPending.pop_front();
  const bool ok = fRenderer.RunInContext([&](TDevStore&) {
    TBuffer& buffer = fBuffers[index];
    if (buffer.fence) {
      // Waits without a timeout; the flush makes sure the commands reach the GPU first.
      glClientWaitSync(buffer.fence, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
      glDeleteSync(buffer.fence);
      buffer.fence = nullptr;
    }
    const size_t bytes = Yuv420Bytes(fWidth, fHeight);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer.pixels);
    const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT);
    if (mapped) std::memcpy(planes, mapped, bytes);
    // Unmapping can report the contents lost, which counts as a failure.
    const bool unmapped = mapped && glUnmapBuffer(GL_PIXEL_PACK_BUFFER) == GL_TRUE;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return unmapped && TakeGLResult().Category == kResultOk;
  });
  if (!ok) fFailed = true;
  return ok;
}

}  // namespace zel
