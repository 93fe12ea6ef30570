// The dialog window on SDL: a plain window with a software renderer that
// copies the dialog's picture to the screen, and its own event loop that
// keeps to this window while the dialog is up. What the program's event
// loop must not miss (the request to end, its wake-ups, other windows'
// changes) is kept and handed back when the dialog goes; other windows'
// keys and clicks are dropped, as a modal dialog does.
#include <SDL.h>

#include <optional>
#include <vector>

#include "platform/sdl/sdl_window.h"

#include "platform/dialog_window.h"

namespace zel {

namespace {

std::optional<TDialogKey> DialogKeyOf(const SDL_KeyboardEvent& key) {
  switch (key.keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return TDialogKey::Enter;
    case SDLK_ESCAPE: return TDialogKey::Escape;
    case SDLK_TAB: return (key.keysym.mod & KMOD_SHIFT) != 0 ? TDialogKey::BackTab : TDialogKey::Tab;
    case SDLK_BACKSPACE: return TDialogKey::Backspace;
    default: return std::nullopt;
  }
}

class TSdlDialogWindow final : public TDialogWindow {
 public:
  TSdlDialogWindow(SDL_Window* window, SDL_Renderer* renderer) : fWindow(window), fRenderer(renderer) {}
  ~TSdlDialogWindow() override;

  void Present(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) override;
  TDialogInput WaitInput() override;

 private:
  std::optional<TDialogInput> Translate(const SDL_Event& event);
  void Redraw();

  SDL_Window* fWindow;
  SDL_Renderer* fRenderer;
  SDL_Texture* fTexture = nullptr;
  std::vector<SDL_Event> fDeferred;
};

TSdlDialogWindow::~TSdlDialogWindow() {
  SDL_StopTextInput();
  if (fTexture) SDL_DestroyTexture(fTexture);
  SDL_DestroyRenderer(fRenderer);
  SDL_DestroyWindow(fWindow);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // Handed back once the window's own events are done with.
  for (SDL_Event& event : fDeferred) SDL_PushEvent(&event);
}

void TSdlDialogWindow::Present(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
  if (fTexture) SDL_DestroyTexture(fTexture);
  fTexture = SDL_CreateTexture(fRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
  if (fTexture) SDL_UpdateTexture(fTexture, nullptr, pixels.data(), width * 4);
  Redraw();
}

void TSdlDialogWindow::Redraw() {
  SDL_RenderClear(fRenderer);
  if (fTexture) SDL_RenderCopy(fRenderer, fTexture, nullptr, nullptr);
  SDL_RenderPresent(fRenderer);
}

TDialogInput TSdlDialogWindow::WaitInput() {
  SDL_Event event;
  while (SDL_WaitEvent(&event) != 0) {
    if (std::optional<TDialogInput> input = Translate(event)) return *input;
  }
  // The event queue is broken: nothing more can come.
  return TDialogInput{};
}

std::optional<TDialogInput> TSdlDialogWindow::Translate(const SDL_Event& event) {
  const Uint32 id = SDL_GetWindowID(fWindow);
  TDialogInput input;
  // The program's own events, and other windows' changes, are its loop's.
  const bool otherWindow = event.type == SDL_WINDOWEVENT && event.window.windowID != id;
  if (event.type == SDL_QUIT || event.type >= SDL_USEREVENT || otherWindow) fDeferred.push_back(event);
  switch (event.type) {
    case SDL_QUIT:
      // Cancels the dialog; the program ends once it is gone.
      return input;
    case SDL_WINDOWEVENT:
      if (otherWindow) return std::nullopt;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) return input;
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) Redraw();
      return std::nullopt;
    case SDL_TEXTINPUT:
      if (event.text.windowID != id) return std::nullopt;
      input.kind = TDialogInputKind::Text;
      input.text = event.text.text;
      return input;
    case SDL_KEYDOWN: {
      const std::optional<TDialogKey> key = DialogKeyOf(event.key);
      if (event.key.windowID != id || !key) return std::nullopt;
      input.kind = TDialogInputKind::Key;
      input.key = *key;
      return input;
    }
    case SDL_MOUSEBUTTONUP:
      if (event.button.windowID != id || event.button.button != SDL_BUTTON_LEFT) return std::nullopt;
      input.kind = TDialogInputKind::Click;
      input.x = event.button.x;
      input.y = event.button.y;
      return input;
    default: return std::nullopt;
  }
}

}  // namespace

std::unique_ptr<TDialogWindow> CreateDialogWindow(const std::string& title, TWindowSize size, const TRect& monitor,
                                                  const TPlatformWindow* parent, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  const int x = monitor.Left + (monitor.Width() - size.width) / 2;
  const int y = monitor.Top + (monitor.Height() - size.height) / 2;
  SDL_Window* window =
      SDL_CreateWindow(title.c_str(), x, y, size.width, size.height, SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (!renderer) {
    error = SDL_GetError();
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // Where the window system knows modal windows, the show's window waits.
  if (SDL_Window* owner = SdlWindowOf(parent)) SDL_SetWindowModalFor(window, owner);
  SDL_RaiseWindow(window);
  SDL_StartTextInput();
  return std::make_unique<TSdlDialogWindow>(window, renderer);
}

}  // namespace zel
