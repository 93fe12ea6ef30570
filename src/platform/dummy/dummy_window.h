// The dummy window driver: a window that exists only in memory. It keeps
// what is set on it and answers with it, so code that places, shows and
// titles windows runs, and can be checked, without a window system.
#pragma once

#include "platform/window.h"

namespace zel {

class TDummyWindow final : public TPlatformWindow {
 public:
  explicit TDummyWindow(const TWindowSettings& settings);

  void SetTitle(const std::string& title) override { fTitle = title; }
  std::string Title() const override { return fTitle; }
  void Show() override { fVisible = true; }
  bool Visible() const override { return fVisible; }
  TWindowPoint Position() const override { return fPosition; }
  void SetPosition(TWindowPoint position) override { fPosition = position; }
  TWindowSize ClientSize() const override { return fSize; }
  void SetClientSize(TWindowSize size) override { fSize = size; }
  // None, as before a window manager framed the window, until a test
  // sets borders.
  std::optional<TFrameBorders> FrameBorders() const override { return fBorders; }
  void SetFrameBorders(const TFrameBorders& borders) { fBorders = borders; }
  bool Bordered() const override { return fBordered; }
  void SetBordered(bool bordered) override { fBordered = bordered; }
  void SetResizable(bool resizable) override { fResizable = resizable; }
  bool Resizable() const { return fResizable; }
  bool AlwaysOnTop() const override { return fOnTop; }
  void SetAlwaysOnTop(bool onTop) override { fOnTop = onTop; }

 private:
  std::string fTitle;
  bool fVisible;
  TWindowPoint fPosition;
  TWindowSize fSize;
  std::optional<TFrameBorders> fBorders;
  bool fBordered = true;
  bool fResizable = false;
  bool fOnTop = false;
};

}  // namespace zel
