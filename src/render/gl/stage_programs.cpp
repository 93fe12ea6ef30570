/*
 * Builds and caches the GL programs the renderer draws with. FixedStageKey packs one set-up of the
 * fixed stages into a 32-bit key, and FixedPixelShader turns that key back into preprocessor
 * defines for the stage fragment source. BuildShaderSource puts each source behind its version
 * line and wraps vertex sources so the target fix-up runs after them. Get finds a program by
 * vertex id, pixel id and key; on a miss it compiles the fixed stages it needs and links. It
 * remembers the last hit and every failed key. Purge and Clear drop entries when a shader or the
 * whole context goes away.
 */
#include "render/gl/stage_programs.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/log.h"
#include "render/gl/gl_state.h"
#include "render/shader_interface.h"
#include "render/shader_sources.h"

namespace zel {

namespace {
// Above the alpha modes of eight stages (bits 6 to 21).
constexpr uint32_t kSharedColorBit = 1u << 22;
}  // namespace

// Key layout: bits 0-3 texture count, bit 4 modulate colour, bit 5 modulate alpha, two bits per
// stage from bit 6, bit 22 shared colour. For example, two textures with colour modulated and
// alpha modes 1 and 2 give 2 + 16 + (1 << 6) + (2 << 8) = 594.
uint32_t FixedStageKey(int textureCount, bool modulateColor, bool modulateAlpha, const uint8_t* alphaModes,
                       bool sharedColor) {
  // The count keeps only four bits, so a count of 16 or more wraps into a smaller one.
  uint32_t key = static_cast<uint32_t>(textureCount) & 0xF;
  if (sharedColor) key |= kSharedColorBit;
  key |= (modulateColor ? 1u : 0u) << 4;
  key |= (modulateAlpha ? 1u : 0u) << 5;
  // Only the stages below the count add their mode, so modes left in unused slots never make two
  // keys differ. Each mode keeps only two bits.
  for (int i = 0; i < textureCount; ++i) key |= (static_cast<uint32_t>(alphaModes[i]) & 3u) << (6 + 2 * i);
  return key;
}

// The defines always follow the version line, because GLSL wants #version first.
std::string BuildShaderSource(std::string_view source, bool vertex, std::string_view defines) {
  std::string version = "#version 330 core\n";
  std::string_view body = source;
  // Skip blank lines before a version line of the caller's own.
  const size_t start = body.find_first_not_of(" \t\r\n");
  // The caller's #version line, up to but not including its newline, replaces the default 330 core
  // line. The body then starts after that line, or is empty when the source is nothing but that
  // line.
  if (start != std::string_view::npos && body.substr(start, 8) == "#version") {
    const size_t end = body.find('\n', start);
    version =
        std::string(body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)) + "\n";
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
  }
  std::string result = version;
  result += defines;
  if (vertex) {
    // The caller's main becomes a function that ours calls, so the fix-up
    // runs after whatever the shader wrote.
    result += "#define main zel_user_main\n#line 1\n";
    result += body;
    result += "\n#undef main\n";
    result += ShaderSource("target_fixup.vert");
  } else {
    // Fragment sources are passed through unwrapped; only the line numbering is reset.
    result += "#line 1\n";
    result += body;
  }
  return result;
}

// When glCreateShader gives no object, the function returns 0 without touching *log. A failed
// compile fills *log (when given) from the info log and deletes the object, so the caller never
// owns a broken shader.
GLuint CompileShader(bool vertex, const std::string& source, std::string* log) {
  const GLuint shader = glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  if (!shader) return 0;
  const GLchar* text = source.c_str();
  const GLint length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  GLint size = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &size);
  std::string text2(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) glGetShaderInfoLog(shader, size, nullptr, text2.data());
  if (log) *log = text2;
  glDeleteShader(shader);
  return 0;
}

// One slot per colour mode is compiled on first use. A failed compile leaves the slot at 0, so the
// next call tries to compile again.
GLuint TProgramCache::FixedVertexShader(bool flatColor) {
  GLuint& shader = fFixedVertex[flatColor ? 1 : 0];
  if (!shader) {
    std::string log;
    const std::string defines = std::string("#define SHARED_COLOR ") + (flatColor ? "1" : "0") + "\n";
    shader = CompileShader(true, BuildShaderSource(ShaderSource("stage.vert"), true, defines), &log);
    if (!shader) Log().Write("Fixed vertex stage: " + log);
  }
  return shader;
}

// A failed compile is stored as 0 under its key, so later calls return 0 at once without compiling
// again.
GLuint TProgramCache::FixedPixelShader(uint32_t key) {
  auto it = fFixedPixel.find(key);
  if (it != fFixedPixel.end()) return it->second;
  std::string defines;
  const int count = static_cast<int>(key & 0xF);
  defines += "#define TEX_COUNT " + std::to_string(count) + "\n";
  defines += "#define MOD_COLOR " + std::to_string((key >> 4) & 1) + "\n";
  defines += "#define MOD_ALPHA " + std::to_string((key >> 5) & 1) + "\n";
  defines += "#define SHARED_COLOR " + std::string((key & kSharedColorBit) ? "1" : "0") + "\n";
  // Every ALPHA_MODE_i up to kMaxTextureStages is defined, with stages at or beyond the count set
  // to 0. That keeps the fragment source free of undefined macros.
  for (int i = 0; i < kMaxTextureStages; ++i) {
    const uint32_t mode = i < count ? (key >> (6 + 2 * i)) & 3 : 0;
    defines += "#define ALPHA_MODE_" + std::to_string(i) + " " + std::to_string(mode) + "\n";
  }
  std::string log;
  const GLuint shader = CompileShader(false, BuildShaderSource(ShaderSource("stage.frag"), false, defines), &log);
  if (!shader) Log().Write("Fixed texture stages: " + log);
  fFixedPixel[key] = shader;
  return shader;
}

// The shaders are detached right after linking; the program keeps the linked code, so the shader
// objects can be deleted on their own schedule. Uniforms the program lacks keep location -1.
std::optional<TGLProgram> TProgramCache::Link(TGLState& state, GLuint vertexShader, GLuint pixelShader) {
  const GLuint program = glCreateProgram();
  if (!program) return std::nullopt;
  glAttachShader(program, vertexShader);
  glAttachShader(program, pixelShader);
  glLinkProgram(program);
  glDetachShader(program, vertexShader);
  glDetachShader(program, pixelShader);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint size = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &size);
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) glGetProgramInfoLog(program, size, nullptr, text.data());
    Log().Write("Shader link: " + text);
    glDeleteProgram(program);
    return std::nullopt;
  }
  TGLProgram result;
  result.Name = program;
  result.Matrix = glGetUniformLocation(program, "uMatrix");
  result.Flip = glGetUniformLocation(program, "uZelFlipY");
  result.VertexRegisters = glGetUniformLocation(program, "vc");
  result.PixelRegisters = glGetUniformLocation(program, "pc");
  // The register arrays are as long as the shader declares them.
  GLint uniforms = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
  for (GLint i = 0; i < uniforms; ++i) {
    char name[64];
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, static_cast<GLuint>(i), sizeof(name), nullptr, &size, &type, name);
    const std::string_view n(name);
    if (n == "vc" || n == "vc[0]") result.VertexRegisterCount = std::min(size, kMaxVertexRegisters);
    if (n == "pc" || n == "pc[0]") result.PixelRegisterCount = std::min(size, kMaxPixelRegisters);
  }
  // The program must be current for glUniform calls. Each sampler uTex<i> the program declares is
  // tied to texture unit i.
  state.UseProgram(program);
  for (int i = 0; i < kMaxTextureStages; ++i) {
    const std::string sampler = "uTex" + std::to_string(i);
    const GLint location = glGetUniformLocation(program, sampler.c_str());
    if (location >= 0) glUniform1i(location, i);
  }
  // The flip starts at 1 and FlipValue records it, so the first draw with that value sends
  // nothing.
  if (result.Flip >= 0) {
    glUniform1f(result.Flip, 1.0f);
    result.FlipValue = 1.0f;
  }
  return result;
}

// The third part of the key is the fixed key only when there is no pixel shader id. Programs with
// a pixel shader of their own therefore share one entry whatever the stage set-up. Ids, not GL
// names, form the key, because names can be reused after a deletion.
TGLProgram* TProgramCache::Get(TGLState& state, uint32_t vertexId, GLuint vertexShader, uint32_t pixelId,
                               GLuint pixelShader, uint32_t fixedKey) {
  const TKey key{vertexId, pixelId, pixelId ? 0u : fixedKey};
  if (fLast && key == fLastKey) return fLast;
  auto it = fPrograms.find(key);
  if (it == fPrograms.end()) {
    // A key that once failed returns null without another attempt until Purge or Clear forgets it.
    if (fFailed.count(key)) return nullptr;
    // A fixed pixel stage of a shared-colour key reads its colour flat, and
    // the fixed vertex stage must say so too (the renderer asks for such a
    // key only without shaders of its own).
    const bool flatColor = !pixelShader && (fixedKey & kSharedColorBit) != 0;
    const GLuint vs = vertexShader ? vertexShader : FixedVertexShader(flatColor);
    const GLuint ps = pixelShader ? pixelShader : FixedPixelShader(fixedKey);
    std::optional<TGLProgram> linked;
    if (vs && ps) linked = Link(state, vs, ps);
    if (!linked) {
      fFailed[key] = true;
      return nullptr;
    }
    // std::map keeps element addresses stable across inserts, so fLast stays valid until Purge or
    // Clear erases entries; both reset it.
    it = fPrograms.emplace(key, *linked).first;
  }
  fLastKey = key;
  fLast = &it->second;
  return fLast;
}

// Entries whose vertex or pixel id matches are removed. Their program names are only appended to
// the caller's list, not deleted here. Failed entries with that id are forgotten too, so a later
// shader under the id gets a fresh link.
void TProgramCache::Purge(uint32_t shaderId, std::vector<GLuint>& programs) {
  for (auto it = fPrograms.begin(); it != fPrograms.end();) {
    if (std::get<0>(it->first) == shaderId || std::get<1>(it->first) == shaderId) {
      programs.push_back(it->second.Name);
      it = fPrograms.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = fFailed.begin(); it != fFailed.end();) {
    if (std::get<0>(it->first) == shaderId || std::get<1>(it->first) == shaderId) {
      it = fFailed.erase(it);
    } else {
      ++it;
    }
  }
  fLast = nullptr;
}

// When deleteObjects is false the names are dropped without GL calls, for a context that no longer
// exists.
void TProgramCache::Clear(bool deleteObjects) {
  if (deleteObjects) {
    for (auto& [key, program] : fPrograms) glDeleteProgram(program.Name);
    for (GLuint shader : fFixedVertex) {
      if (shader) glDeleteShader(shader);
    }
    for (auto& [key, shader] : fFixedPixel) {
      if (shader) glDeleteShader(shader);
    }
  }
  fPrograms.clear();
  fFailed.clear();
  fFixedPixel.clear();
  fFixedVertex[0] = fFixedVertex[1] = 0;
  fLast = nullptr;
}

}  // namespace zel
