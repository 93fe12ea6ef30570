/*
 * Owns one GL context per draw device and tracks the objects, renderers and pending deletions that
 * belong to it. Objects register when they are built and unregister when they go. The store's
 * destructor empties both lists, tells each object and renderer that the store is gone, and then
 * deletes the context. TryMakeCurrent binds the context to one owning thread, resets the state
 * cache on first use, and runs deletions that Delete queued while the context was not current. A
 * byte budget lets Reserve refuse memory, and TScopedCurrent borrows a context and then puts back
 * the thread's previous one.
 */
#include "render/gl/dev_store.h"

#include <algorithm>

#include "core/log.h"
#include "render/engine_3d.h"
#include "render/gl/renderer_gl.h"

namespace zel {

TGLStoreObject::TGLStoreObject(TDevStore* store) : fStore(store) {
  // A null store makes an object that is never listed; it acts as if its store had already gone.
  if (fStore) fStore->Add(this);
}

TGLStoreObject::~TGLStoreObject() {
  // The lock is taken here too because an object may be destroyed on any thread while the store
  // walks or changes its list.
  std::lock_guard guard(DeviceLock());
  if (fStore) fStore->Remove(this);
}

// ---------------------------------------------------------------------------

bool HasResetStatusQuery() {
  return epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_KHR_robustness") ||
         epoxy_has_gl_extension("GL_ARB_robustness");
}

TDevStore::TDevStore(SDL_Window* window, SDL_GLContext context, bool robust)
    : fWindow(window), fContext(context), fRobust(robust) {}

TDevStore::~TDevStore() {
  std::lock_guard guard(DeviceLock());
  // Each object is taken out before it hears of the loss: its notification
  // may free it, or free others, which then find the list without them.
  while (!fObjects.empty()) {
    TGLStoreObject* object = fObjects.front();
    fObjects.erase(fObjects.begin());
    object->StoreGone();
    // OnLost is copied first because the callback may destroy the object, and the function with
    // it.
    const std::function<void()> lost = object->DeviceObject().OnLost;
    if (lost) lost();
  }
  while (!fRenderers.empty()) {
    T3DRendererGL* renderer = fRenderers.front();
    fRenderers.erase(fRenderers.begin());
    renderer->StoreGone();
  }
  // The context takes every remaining GL object with it.
  fGarbage.clear();
  fPrograms.Clear(false);
  if (fContext) {
    if (SDL_GL_GetCurrentContext() == fContext) SDL_GL_MakeCurrent(fWindow, nullptr);
    SDL_GL_DeleteContext(fContext);
    fContext = nullptr;
  }
  fOwner = {};
}

bool TDevStore::IsCurrent() const {
  // Both the context and the window must match. The same context current with another window
  // counts as not current.
  return fContext && SDL_GL_GetCurrentContext() == fContext && SDL_GL_GetCurrentWindow() == fWindow;
}

TMakeCurrent TDevStore::TryMakeCurrent() {
  if (!fContext) return TMakeCurrent::Failed;
  const std::thread::id self = std::this_thread::get_id();
  if (!IsCurrent()) {
    // A context is current on one thread at a time: while the drawing
    // thread holds it, a call from elsewhere is refused without asking the
    // driver, whose refusal would look like a lost device.
    if (fOwner != std::thread::id{} && fOwner != self) return TMakeCurrent::Busy;
    if (SDL_GL_MakeCurrent(fWindow, fContext) != 0) {
      Log().Write(std::string("SDL_GL_MakeCurrent: ") + SDL_GetError());
      return TMakeCurrent::Failed;
    }
  }
  // The owner is recorded even when the context was already current, so that thread stays the
  // owner until ReleaseCurrent.
  fOwner = self;
  if (!fInitialised) {
    // The state cache starts from the context's defaults the first time the context is made
    // current on any thread.
    fState.Reset();
    fInitialised = true;
  }
  if (!fSwapIntervalApplied) {
    // Not every driver can pace by the display (the offscreen one cannot);
    // the renderer paces by sleeping in any case.
    SDL_GL_SetSwapInterval(SwapInterval);
    fSwapIntervalApplied = true;
  }
  // Deletions queued while no thread had the context current run now that it is current here.
  if (!fGarbage.empty()) CollectGarbage();
  return TMakeCurrent::Ok;
}

void TDevStore::ReleaseCurrent() {
  if (!IsCurrent()) return;
  SDL_GL_MakeCurrent(fWindow, nullptr);
  // Clearing the owner lets another thread's TryMakeCurrent pass the Busy check.
  fOwner = {};
}

bool TDevStore::WasReset() {
  // A non-robust context, a context not current on this thread, or a GL without the query all
  // report no reset.
  if (!fRobust || !IsCurrent() || !HasResetStatusQuery()) return false;
  return glGetGraphicsResetStatus() != GL_NO_ERROR;
}

void TDevStore::Add(TGLStoreObject* object) {
  std::lock_guard guard(DeviceLock());
  fObjects.push_back(object);
}

void TDevStore::Remove(TGLStoreObject* object) {
  std::lock_guard guard(DeviceLock());
  auto it = std::find(fObjects.begin(), fObjects.end(), object);
  // Removing an object that is not listed, for example one the destructor has already taken out,
  // does nothing.
  if (it != fObjects.end()) fObjects.erase(it);
}

size_t TDevStore::TextureCount() const {
  size_t count = 0;
  for (TGLStoreObject* object : fObjects) {
    // Counts by the dynamic type of each device object, so the cost grows with the number of
    // listed objects.
    if (dynamic_cast<T3DTexture*>(&object->DeviceObject())) ++count;
  }
  return count;
}

void TDevStore::AddRenderer(T3DRendererGL* renderer) {
  // Adding the same renderer twice keeps one entry.
  if (std::find(fRenderers.begin(), fRenderers.end(), renderer) == fRenderers.end()) fRenderers.push_back(renderer);
}

void TDevStore::RemoveRenderer(T3DRendererGL* renderer) {
  auto it = std::find(fRenderers.begin(), fRenderers.end(), renderer);
  if (it != fRenderers.end()) fRenderers.erase(it);
}

void TDevStore::Delete(TGLName kind, GLuint name) {
  std::lock_guard guard(DeviceLock());
  // Name 0 is ignored, and without a context there is nothing left to delete.
  if (!name || !fContext) return;
  if (!IsCurrent()) {
    // When the context is not current on this thread, the name is queued and deleted by the next
    // successful TryMakeCurrent.
    fGarbage.emplace_back(kind, name);
    return;
  }
  switch (kind) {
    case TGLName::Texture:
      // The state cache forgets the name before GL deletes it, so a name reused later is not
      // mistaken for one still bound.
      fState.Unbind(name);
      glDeleteTextures(1, &name);
      break;
    case TGLName::Framebuffer:
      if (fState.Framebuffer() == name) fState.BindFramebuffer(0);
      glDeleteFramebuffers(1, &name);
      break;
    case TGLName::Buffer:
      fState.Forget(0, 0, name);
      glDeleteBuffers(1, &name);
      break;
    case TGLName::VertexArray:
      fState.Forget(0, name, 0);
      glDeleteVertexArrays(1, &name);
      break;
    case TGLName::Shader: glDeleteShader(name); break;
    case TGLName::Program:
      fState.Forget(name, 0, 0);
      glDeleteProgram(name);
      break;
  }
}

void TDevStore::CollectGarbage() {
  // The queue is moved out before the loop, so Delete never appends to the vector being walked.
  auto garbage = std::move(fGarbage);
  fGarbage.clear();
  for (auto& [kind, name] : garbage) Delete(kind, name);
}

bool TDevStore::Reserve(size_t bytes) {
  // A budget of 0 means no limit. With a 100 MB budget and 90 MB in use, a 16 MB request fails and
  // nothing is counted.
  if (fBudget && fInUse + bytes > fBudget) return false;
  fInUse += bytes;
  return true;
}

// Clamped at zero, so releasing more than was reserved leaves 0 instead of wrapping around.
void TDevStore::Unreserve(size_t bytes) { fInUse -= std::min(bytes, fInUse); }

void TDevStore::DestroyContext() {
  std::lock_guard guard(DeviceLock());
  if (!fContext) return;
  fGarbage.clear();
  fPrograms.Clear(false);
  // The context is released first when this thread holds it, so the thread is not left with a
  // deleted context.
  if (SDL_GL_GetCurrentContext() == fContext) SDL_GL_MakeCurrent(fWindow, nullptr);
  SDL_GL_DeleteContext(fContext);
  // Renderers keep the store, but HasContext is now false and TryMakeCurrent answers Failed, which
  // is how device loss reaches them.
  fContext = nullptr;
  fOwner = {};
}

// ---------------------------------------------------------------------------

TScopedCurrent::TScopedCurrent(SDL_Window* window, SDL_GLContext context)
    : fPreviousWindow(SDL_GL_GetCurrentWindow()), fPreviousContext(SDL_GL_GetCurrentContext()), fWindow(window) {
  // Nothing is switched when the requested pair is already current; a null context fails.
  fOk = context &&
        (context == fPreviousContext && window == fPreviousWindow ? true : SDL_GL_MakeCurrent(window, context) == 0);
}

TScopedCurrent::~TScopedCurrent() {
  // The earlier context is put back only when something changed it; when the thread had none, the
  // borrowed context is released.
  if (fPreviousContext) {
    if (SDL_GL_GetCurrentContext() != fPreviousContext || SDL_GL_GetCurrentWindow() != fPreviousWindow) {
      SDL_GL_MakeCurrent(fPreviousWindow, fPreviousContext);
    }
  } else if (SDL_GL_GetCurrentContext()) {
    SDL_GL_MakeCurrent(fWindow, nullptr);
  }
}

}  // namespace zel
