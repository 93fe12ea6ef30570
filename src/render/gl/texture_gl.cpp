/*
 * Textures, their per-level surfaces, and render-target surfaces on GL. A texture reserves its
 * byte size in the store's budget, creates a GL texture with all levels allocated, and for target
 * kinds also a framebuffer; any failure undoes all of that. GetSurface makes one surface per level
 * on demand. Lock reads current pixels into a buffer-backed bitmap, and Unlock writes a writable
 * lock back and marks the level written. T3DSurfaceRT covers a target texture's level 0 as well as
 * the renderer's back buffer, whose rectangles it maps into the window's bottom-up framebuffer.
 * ReadRect and WriteRect expect the caller to have made the store current.
 */
#include "render/gl/texture_gl.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "imaging/pixel_format.h"
#include "render/gl/gl_results.h"
#include "render/gl/renderer_gl.h"

namespace zel {

// The table is indexed by kind. The first three kinds share one 32-bit BGRA layout. Only the
// assert guards the index against kTexKindLast.
const TGLTextureFormat& GLFormatOfKind(uint8_t kind) {
  static const TGLTextureFormat kFormats[] = {
      {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, FormatA8R8G8B8()},
      {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, FormatA8R8G8B8()},
      {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, FormatA8R8G8B8()},
      {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, FormatY8()},
      // Red in the high five bits, as the 16-bit device textures have it.
      {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, FormatB5G6R5()},
  };
  ZEL_ASSERT(kind <= kTexKindLast, "Unknown texture kind " + std::to_string(kind));
  return kFormats[kind];
}

namespace {

// Holds the memory a locked bitmap's rows point into.
class TLockBuffer : public TObj {
 public:
  // The bytes move into the TRefBitmap together with the row pointers, so the rows stay valid as
  // long as the bitmap lives.
  explicit TLockBuffer(size_t size) : Bytes(size) {}
  std::vector<uint8_t> Bytes;
};

// Every mode other than clamp and mirror wraps.
GLint AddressOf(uint8_t mode) {
  switch (mode) {
    case kAddressClamp: return GL_CLAMP_TO_EDGE;
    case kAddressMirror: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
  }
}

}  // namespace

// There is always at least one level. The byte total sums each level: for example, 256x64 RGBA
// with three levels gives 65536 + 16384 + 4096 = 86016 bytes. When the budget refuses that total,
// no GL object is made and the out-of-memory result is reported.
T3DTextureGL::T3DTextureGL(TDevStore* store, uint8_t kind, int width, int height, int levels, TGLResult& result)
    : T3DTexture(kind), TGLStoreObject(store), fWidth(width), fHeight(height), fLevels(std::max(1, levels)) {
  const TGLTextureFormat& format = GLFormatOfKind(kind);
  for (int level = 0; level < fLevels; ++level) {
    const T3DSize size = LevelSize(level);
    fBytes +=
        static_cast<size_t>(size.Width) * static_cast<size_t>(size.Height) * static_cast<size_t>(format.BytesPerPixel);
  }
  result = {};
  if (!fStore->Reserve(fBytes)) {
    result.Category = kResultOutOfVideoMemory;
    return;
  }
  fReserved = true;
  fWritten.assign(static_cast<size_t>(fLevels), false);
  TGLState& state = fStore->State();
  TakeGLResult();  // what earlier calls left is not this texture's
  glGenTextures(1, &fName);
  state.BindForEdit(fName);
  // Every level is allocated with no data, so its contents are undefined; fWritten tracks which
  // levels have received pixels.
  for (int level = 0; level < fLevels; ++level) {
    const T3DSize size = LevelSize(level);
    glTexImage2D(GL_TEXTURE_2D, level, format.Internal, size.Width, size.Height, 0, format.Format, format.Type,
                 nullptr);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  // MAX_LEVEL stops at the last allocated level, so the texture is complete without further
  // levels.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, fLevels - 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (kind == kTexKindLuminance) {
    // Luminance is sampled as grey and opaque.
    const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  } else if (kind == kTexKindTargetNoAlpha) {
    // A target without alpha reads as opaque, whatever was blended into it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
  }
  // This collects any error from creating the texture, its levels and its parameters.
  result = TakeGLResult();
  if (result.Category == kResultOk && IsRenderTargetKind(kind)) {
    glGenFramebuffers(1, &fFramebuffer);
    // The previous binding is put back so that creating a texture leaves the renderer's current
    // target bound.
    const GLuint previous = state.Framebuffer();
    state.BindFramebuffer(fFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fName, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    state.BindFramebuffer(previous);
    result = TakeGLResult();
    if (result.Category == kResultOk && status != GL_FRAMEBUFFER_COMPLETE) result.Category = kResultFailed;
  }
  // On failure the names are zeroed and the reservation returned, so the destructor releases
  // nothing twice.
  if (result.Category != kResultOk) {
    fStore->Delete(TGLName::Framebuffer, fFramebuffer);
    fStore->Delete(TGLName::Texture, fName);
    fFramebuffer = 0;
    fName = 0;
    fStore->Unreserve(fBytes);
    fReserved = false;
  }
}

// Each surface hears TextureGone before the surfaces are freed. The reservation and the GL names
// go back to the store only while the texture still has one.
T3DTextureGL::~T3DTextureGL() {
  // The store's lists and its garbage are shared with the drawing thread.
  std::lock_guard guard(DeviceLock());
  // A renderer drawing into this texture looks at its target surface, so it
  // hears of it before the surfaces go.
  if (fStore) {
    for (T3DRendererGL* renderer : fStore->Renderers()) renderer->TextureGone(this);
  }
  for (auto& surface : fSurfaces) {
    if (auto* gl = dynamic_cast<T3DSurfaceGL*>(surface.get())) gl->TextureGone();
  }
  fSurfaces.clear();
  if (fStore) {
    if (fReserved) fStore->Unreserve(fBytes);
    fStore->Delete(TGLName::Framebuffer, fFramebuffer);
    fStore->Delete(TGLName::Texture, fName);
  }
}

// The names and the reservation belonged to the store that is being freed, so they are dropped and
// nothing refers to them afterwards.
void T3DTextureGL::StoreGone() {
  TGLStoreObject::StoreGone();
  fName = 0;
  fFramebuffer = 0;
  fReserved = false;
}

// Each level halves both sides, never below 1: for example, 100x30 at level 5 is 3x1, because 30
// >> 5 is 0.
T3DSize T3DTextureGL::LevelSize(int level) const {
  return {std::max(1, fWidth >> level), std::max(1, fHeight >> level)};
}

// Out-of-range levels give null. Level 0 of a target kind is a T3DSurfaceRT so it can be drawn
// into. The texture owns every surface until it is destroyed.
T3DSurface* T3DTextureGL::GetSurface(int level) {
  if (level < 0 || level >= fLevels) return nullptr;
  if (fSurfaces.empty()) fSurfaces.resize(static_cast<size_t>(fLevels));
  auto& slot = fSurfaces[static_cast<size_t>(level)];
  if (!slot) {
    if (IsRenderTargetKind(fKind) && level == 0) {
      slot = std::make_unique<T3DSurfaceRT>(this);
    } else {
      slot = std::make_unique<T3DSurfaceGL>(this, level);
    }
  }
  return slot.get();
}

void T3DTextureGL::PreLoad() {
  // GL keeps no system-memory pool to upload from: content reaches the
  // device when a lock is released, so there is nothing left to do here.
}

// Mipmapped filtering is used only when the anisotropy argument is true, the texture is mipmapped
// and linear, and it has more than one level. The key packs U into bits 0-1, V into bits 2-3,
// filter into bit 4, mip into bit 5, anisotropy into bits 8-15 and the bias's float bit pattern
// into the top 32 bits. An unchanged key skips every GL call.
void T3DTextureGL::ApplySampler(TGLState& state, int unit, bool anisotropy, int maxAnisotropy, bool lodBias) {
  const bool mip = anisotropy && fMipmapped && fFilter == kFilterLinear && fLevels > 1;
  uint32_t biasBits = 0;
  if (mip && lodBias) std::memcpy(&biasBits, &fLodBias, sizeof(biasBits));
  const uint64_t key = static_cast<uint64_t>(fAddressU) | (static_cast<uint64_t>(fAddressV) << 2) |
                       (static_cast<uint64_t>(fFilter) << 4) | (static_cast<uint64_t>(mip) << 5) |
                       (static_cast<uint64_t>(mip ? maxAnisotropy & 0xFF : 1) << 8) |
                       (static_cast<uint64_t>(biasBits) << 32);
  if (key == fAppliedSampler) return;
  fAppliedSampler = key;
  // The parameters go to whatever is bound on this unit, so the caller must have bound this
  // texture there.
  state.SelectUnit(unit);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, AddressOf(fAddressU));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, AddressOf(fAddressV));
  const GLint plain = fFilter == kFilterNearest ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, plain);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mip ? GL_LINEAR_MIPMAP_LINEAR : plain);
  if (anisotropy) {
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, mip ? static_cast<float>(maxAnisotropy) : 1.0f);
  }
  // Any case other than mipmapped filtering with lodBias set resets the bias to 0, so a bias
  // applied earlier does not linger.
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, mip && lodBias ? fLodBias : 0.0f);
}

// ---------------------------------------------------------------------------

T3DSurfaceGL::T3DSurfaceGL(T3DTextureGL* texture, int level) : fTexture(texture), fLevel(level) {}

T3DSurfaceGL::~T3DSurfaceGL() = default;

// A surface with no texture falls back to the picture kind's format.
const TGLTextureFormat& T3DSurfaceGL::Format() const {
  return GLFormatOfKind(fTexture ? fTexture->Kind() : kTexKindPicture);
}

T3DSize T3DSurfaceGL::GetSize() { return fTexture ? fTexture->LevelSize(fLevel) : T3DSize{}; }

TCommonPixelFormat* T3DSurfaceGL::GetPixelFormat() { return Format().PixelFormat; }

// The result is null when the texture, its store or its GL name is missing, or when the context
// cannot be made current.
TDevStore* T3DSurfaceGL::EnterStore() {
  if (!fTexture || !fTexture->Store() || !fTexture->Name()) return nullptr;
  TDevStore* store = fTexture->Store();
  return store->MakeCurrent() ? store : nullptr;
}

bool T3DSurfaceGL::Written() const { return fTexture && fTexture->LevelWritten(fLevel); }

// The row length is given in pixels: for example, a pitch of 40 bytes at 4 bytes per pixel is 10.
// Rows are read at the same coordinates WriteRect uploads them to, so no flip is needed here. The
// read binding goes back to the state's framebuffer.
bool T3DSurfaceGL::ReadRect(const TRect& rect, uint8_t* pixels, size_t pitch) {
  const TGLTextureFormat& format = Format();
  TGLState& state = fTexture->Store()->State();
  // Only the rectangle is read: the level is attached to a framebuffer made
  // for the read (GL 3.3 has no read of part of a texture otherwise).
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fTexture->Name(), fLevel);
  const bool readable = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (readable) {
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / static_cast<size_t>(format.BytesPerPixel)));
    glReadPixels(rect.Left, rect.Top, rect.Width(), rect.Height(), format.Format, format.Type, pixels);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, state.Framebuffer());
  glDeleteFramebuffers(1, &framebuffer);
  if (readable) return TakeGLResult().Category == kResultOk;
  // The error left by the failed attach is discarded so it does not fail the fallback.
  TakeGLResult();
  // A format the driver cannot attach (5-6-5 need not be renderable on
  // GL 3.3): the whole level is read and the rectangle copied out of it.
  const T3DSize size = GetSize();
  // The whole level is fetched tightly packed. Then rows Top to Bottom-1 are copied from byte
  // offset Left times bytes per pixel into the caller's pitch; for example, Left 2 in 5-6-5 starts
  // 4 bytes in.
  const size_t levelPitch = static_cast<size_t>(size.Width) * static_cast<size_t>(format.BytesPerPixel);
  std::vector<uint8_t> level(levelPitch * static_cast<size_t>(size.Height));
  state.BindForEdit(fTexture->Name());
  glGetTexImage(GL_TEXTURE_2D, fLevel, format.Format, format.Type, level.data());
  if (TakeGLResult().Category != kResultOk) return false;
  const size_t rowBytes = static_cast<size_t>(rect.Width()) * static_cast<size_t>(format.BytesPerPixel);
  for (int y = rect.Top; y < rect.Bottom; ++y) {
    std::memcpy(pixels + static_cast<size_t>(y - rect.Top) * pitch,
                level.data() + static_cast<size_t>(y) * levelPitch +
                    static_cast<size_t>(rect.Left) * static_cast<size_t>(format.BytesPerPixel),
                rowBytes);
  }
  return true;
}

// The level is marked written only when the upload raised no GL error.
bool T3DSurfaceGL::WriteRect(const TRect& rect, const uint8_t* pixels, size_t pitch) {
  if (!fTexture) return false;
  const TGLTextureFormat& format = Format();
  TGLState& state = fTexture->Store()->State();
  state.BindForEdit(fTexture->Name());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / static_cast<size_t>(format.BytesPerPixel)));
  glTexSubImage2D(GL_TEXTURE_2D, fLevel, rect.Left, rect.Top, rect.Width(), rect.Height(), format.Format, format.Type,
                  pixels);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (TakeGLResult().Category != kResultOk) return false;
  fTexture->SetLevelWritten(fLevel);
  return true;
}

// Write locks are refused when CanWrite says no. The rectangle is clipped to the level, and an
// empty result gives null. For example, {-5,0,10,4} on an 8x8 RGBA level locks {0,0,8,4}, with a
// pitch of 32 and 128 bytes.
std::unique_ptr<TBitmap> T3DSurfaceGL::Lock(const TRect& rect, bool readOnly) {
  std::lock_guard guard(DeviceLock());
  if (!readOnly && !CanWrite()) return nullptr;
  if (!EnterStore()) return nullptr;
  const T3DSize size = GetSize();
  const TRect locked = rect.Intersect({0, 0, size.Width, size.Height});
  if (locked.IsEmpty()) return nullptr;
  TCommonPixelFormat* format = GetPixelFormat();
  const size_t pitch = static_cast<size_t>(locked.Width()) * static_cast<size_t>(format->BytesPerPixel());
  auto buffer = std::make_unique<TLockBuffer>(pitch * static_cast<size_t>(locked.Height()));
  // A writable lock shows what is there too, as a lock of device memory
  // would; a level nothing was sent to yet starts out zero.
  if ((readOnly || Written()) && !ReadRect(locked, buffer->Bytes.data(), pitch)) return nullptr;
  std::vector<uint8_t*> rows(static_cast<size_t>(locked.Height()));
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = buffer->Bytes.data() + y * pitch;
  auto bitmap =
      std::make_unique<TRefBitmap>(locked.Width(), locked.Height(), format, std::move(rows), std::move(buffer));
  // The clipped rectangle is kept with the bitmap pointer, so Unlock writes back exactly what was
  // handed out.
  fLocks.push_back({bitmap.get(), locked, readOnly});
  return bitmap;
}

// A bitmap that is not found gives false. The bitmap is freed on return in every case.
bool T3DSurfaceGL::Unlock(std::unique_ptr<TBitmap> bitmap) {
  std::lock_guard guard(DeviceLock());
  auto it = std::find_if(fLocks.begin(), fLocks.end(), [&](const TLock& lock) { return lock.Bitmap == bitmap.get(); });
  if (it == fLocks.end()) return false;
  const TLock lock = *it;
  fLocks.erase(it);
  // A read-only lock needs no GL work to release.
  if (lock.ReadOnly) return true;
  if (!EnterStore()) return false;
  const size_t pitch = static_cast<size_t>(lock.Rect.Width()) * static_cast<size_t>(bitmap->Format()->BytesPerPixel());
  return WriteRect(lock.Rect, bitmap->ScanLine(0), pitch);
}

// The whole level is locked read-only and drawn into the target at its origin.
bool T3DSurfaceGL::CopyToBitmap(TBitmap& target) {
  const T3DSize size = GetSize();
  auto bitmap = Lock({0, 0, size.Width, size.Height}, true);
  if (!bitmap) return false;
  target.Draw(bitmap->BoundsRect(), *bitmap, false, {0, 0});
  return Unlock(std::move(bitmap));
}

// ---------------------------------------------------------------------------

T3DSurfaceRT::T3DSurfaceRT(T3DTextureGL* texture) : T3DSurfaceGL(texture, 0) {}

// A back-buffer surface has no texture; its size comes from the renderer's panel.
T3DSurfaceRT::T3DSurfaceRT(T3DRendererGL* renderer) : fRenderer(renderer) {}

T3DSize T3DSurfaceRT::GetSize() {
  if (fRenderer) {
    const TRect panel = fRenderer->PanelRect();
    return {panel.Width(), panel.Height()};
  }
  return T3DSurfaceGL::GetSize();
}

TCommonPixelFormat* T3DSurfaceRT::GetPixelFormat() { return FormatA8R8G8B8(); }

// The back buffer, having no texture, uses 0: the window's default framebuffer.
GLuint T3DSurfaceRT::Framebuffer() const { return fTexture ? fTexture->Framebuffer() : 0; }

TDevStore* T3DSurfaceRT::EnterStore() {
  if (!fRenderer) return T3DSurfaceGL::EnterStore();
  TDevStore* store = fRenderer->Store();
  return store && store->MakeCurrent() ? store : nullptr;
}

// For the back buffer, the panel offset is added and y is flipped against the drawable height. For
// example, with height 600 and a panel top of 20, rect rows 0 to 100 become 580 and 480. Target
// textures pass their coordinates through.
void T3DSurfaceRT::ToFramebufferRect(const TRect& rect, GLint out[4]) const {
  if (fRenderer) {
    const TRect panel = fRenderer->PanelRect();
    const int height = fRenderer->DrawableHeight();
    out[0] = panel.Left + rect.Left;
    out[1] = height - (panel.Top + rect.Top);
    out[2] = panel.Left + rect.Right;
    out[3] = height - (panel.Top + rect.Bottom);
  } else {
    out[0] = rect.Left;
    out[1] = rect.Top;
    out[2] = rect.Right;
    out[3] = rect.Bottom;
  }
}

// Pixels are always BGRA with 4 bytes per pixel, hence the pitch divided by 4. The lower of the
// two y values is where glReadPixels starts.
bool T3DSurfaceRT::ReadRect(const TRect& rect, uint8_t* pixels, size_t pitch) {
  TDevStore* store = fRenderer ? fRenderer->Store() : fTexture->Store();
  GLint gl[4];
  ToFramebufferRect(rect, gl);
  const GLint y = std::min(gl[1], gl[3]);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, Framebuffer());
  glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / 4));
  glReadPixels(gl[0], y, rect.Width(), rect.Height(), GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, store->State().Framebuffer());
  if (TakeGLResult().Category != kResultOk) return false;
  // Only the back buffer's mapping puts the top row above the bottom one. There the rows are
  // swapped in pairs, and the middle row of an odd height stays where it is.
  if (gl[1] > gl[3]) {
    // The window's rows run bottom up.
    std::vector<uint8_t> row(pitch);
    for (int top = 0, bottom = rect.Height() - 1; top < bottom; ++top, --bottom) {
      uint8_t* a = pixels + static_cast<size_t>(top) * pitch;
      uint8_t* b = pixels + static_cast<size_t>(bottom) * pitch;
      std::memcpy(row.data(), a, pitch);
      std::memcpy(a, b, pitch);
      std::memcpy(b, row.data(), pitch);
    }
  }
  return true;
}

// The back buffer has no texture, so it cannot be written and the call gives false.
bool T3DSurfaceRT::WriteRect(const TRect& rect, const uint8_t* pixels, size_t pitch) {
  return fTexture && T3DSurfaceGL::WriteRect(rect, pixels, pitch);
}

}  // namespace zel
