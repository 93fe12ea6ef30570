/*
 * Keeps a vertex list in a CPU-side interleaved copy and streams it into a GL array buffer used as
 * a ring. Fill writes vertices into the copy and marks it dirty. Bind uploads the filled prefix
 * once per change into the next free span of the ring and reports that span's first vertex as the
 * base vertex for drawing. The vertex array records the attribute layout once: position, then the
 * optional colour, then each texture coordinate pair. StoreGone zeroes the GL names, after which
 * Bind refuses and the destructor hands nothing to the store.
 */
#include "render/gl/vertex_list_gl.h"

#include <algorithm>
#include <cstring>

#include "render/engine_3d.h"
#include "render/shader_interface.h"

namespace zel {

T3DVertexListGL::T3DVertexListGL(TDevStore* store, int vertexCount, bool hasColor, int texCoordCount)
    : T3DVertexList(vertexCount, hasColor, texCoordCount), TGLStoreObject(store),
      fVertices(static_cast<size_t>(vertexCount) * static_cast<size_t>(Stride())) {
  TGLState& state = fStore->State();
  glGenVertexArrays(1, &fVertexArray);
  glGenBuffers(1, &fBuffer);
  state.BindVertexArray(fVertexArray);
  state.BindArrayBuffer(fBuffer);
  // Room for many sends of the whole list, within a megabyte (and never
  // less than one list).
  constexpr size_t kRingBytes = size_t{1} << 20;
  // A list of zero vertices still counts as one byte, so the division below is never by zero.
  const size_t listBytes = std::max<size_t>(fVertices.size(), 1);
  // With a 32-byte stride and 1000 vertices, listBytes is 32000 and 1 MiB / 32000 gives 32 copies;
  // a 2000-byte list would give 524, clamped to 64.
  const size_t ringLists = std::clamp<size_t>(kRingBytes / listBytes, 1, 64);
  // The ring is counted in vertices, so Bind can compare it with fRingUsed + fValidEnd directly.
  fRingVertices = static_cast<int>(ringLists) * vertexCount;
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ringLists * listBytes), nullptr, GL_STREAM_DRAW);
  const GLsizei stride = Stride();
  glEnableVertexAttribArray(kAttribPosition);
  glVertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  // The byte offset of the next attribute within one vertex: position takes 12 bytes (three
  // floats), colour 4, and each texture pair 8, matching how Fill packs a vertex.
  size_t offset = 12;
  if (hasColor) {
    // The 32-bit ARGB colour lies in memory as blue, green, red, alpha.
    glEnableVertexAttribArray(kAttribColor);
    glVertexAttribPointer(kAttribColor, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offset));
    offset += 4;
  }
  for (int i = 0; i < texCoordCount; ++i) {
    const GLuint attrib = static_cast<GLuint>(kAttribTex0 + i);
    glEnableVertexAttribArray(attrib);
    glVertexAttribPointer(attrib, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
    offset += 8;
  }
  // Unbinding the vertex array keeps later buffer or attribute calls from changing this list's
  // recorded layout.
  state.BindVertexArray(0);
}

// Deletion is handed to the store under the device lock, and only while the store is still
// attached.
T3DVertexListGL::~T3DVertexListGL() {
  std::lock_guard guard(DeviceLock());
  if (fStore) {
    fStore->Delete(TGLName::VertexArray, fVertexArray);
    fStore->Delete(TGLName::Buffer, fBuffer);
  }
}

// With zero names, Bind returns false and nothing is deleted later.
void T3DVertexListGL::StoreGone() {
  TGLStoreObject::StoreGone();
  fVertexArray = 0;
  fBuffer = 0;
}

bool T3DVertexListGL::Fill(std::span<const T3DVertex> source, int first, int count) {
  // Rejects a range outside the list or longer than the source; nothing is written then.
  if (first < 0 || count < 0 || first + count > fVertexCount || static_cast<size_t>(count) > source.size())
    return false;
  const size_t stride = static_cast<size_t>(Stride());
  // Vertex first starts at first * stride bytes into the CPU copy.
  uint8_t* out = fVertices.data() + static_cast<size_t>(first) * stride;
  for (int i = 0; i < count; ++i) {
    const T3DVertex& v = source[static_cast<size_t>(i)];
    uint8_t* p = out;
    std::memcpy(p, &v.X, 12);
    p += 12;
    if (fHasColor) {
      std::memcpy(p, &v.Color, 4);
      p += 4;
    }
    // Copies only the texture pairs this list was made with.
    std::memcpy(p, v.Tex, 8 * static_cast<size_t>(fTexCoordCount));
    out += stride;
  }
  // Bind uploads vertices 0 to fValidEnd, so filling 10..19 after 0..4 uploads 20 vertices.
  fValidEnd = std::max(fValidEnd, first + count);
  fDirty = true;
  return true;
}

bool T3DVertexListGL::Bind(TGLState& state, GLint& baseVertex) {
  // Zero after StoreGone, when the store no longer owns the objects.
  if (!fVertexArray) return false;
  state.BindVertexArray(fVertexArray);
  // An unchanged list, or one never filled, reuses the base vertex of its last upload.
  if (fDirty && fValidEnd > 0) {
    state.BindArrayBuffer(fBuffer);
    const size_t stride = static_cast<size_t>(Stride());
    // Each upload goes after the previous ones; one that would run past the ring's end starts over
    // at 0 in fresh storage.
    if (fRingUsed + fValidEnd > fRingVertices) {
      // The ring is full: fresh storage, while the driver may still read
      // the old one.
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(static_cast<size_t>(fRingVertices) * stride), nullptr,
                   GL_STREAM_DRAW);
      fRingUsed = 0;
    }
    // Byte position of this upload in the ring; fRingUsed counts vertices.
    const GLintptr offset = static_cast<GLintptr>(static_cast<size_t>(fRingUsed) * stride);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(static_cast<size_t>(fValidEnd) * stride);
    // No draw has used this part since the storage was made, so there is
    // nothing to wait for.
    void* target = glMapBufferRange(GL_ARRAY_BUFFER, offset, bytes,
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (target) {
      std::memcpy(target, fVertices.data(), static_cast<size_t>(bytes));
      glUnmapBuffer(GL_ARRAY_BUFFER);
    } else {
      // If mapping fails, the same bytes go through a plain copy into the buffer.
      glBufferSubData(GL_ARRAY_BUFFER, offset, bytes, fVertices.data());
    }
    // Draws must add this base vertex, since the data now starts fRingUsed vertices into the
    // buffer.
    fBase = fRingUsed;
    fRingUsed += fValidEnd;
    fDirty = false;
  }
  baseVertex = fBase;
  return true;
}

}  // namespace zel
