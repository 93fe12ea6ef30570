// The layer above the slides (dialogs, the navigation panel, the logo) as
// the engine sees it; before a show is open the engine works with one that
// holds nothing.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/strings.h"
#include "draw/draw_item.h"
#include "show/action_info.h"

namespace zel {

class TMouseData;

class TThirdSlideLayer : public TDrawItem {
 public:
  // The show time of this frame.
  virtual void SetTime(double time) = 0;
  // An open dialog that pauses the show holds it.
  virtual bool HoldsShow() const = 0;
  virtual bool DialogOpen() const = 0;
  virtual void OpenDialog(const TString& name) = 0;
  virtual void CloseDialog() = 0;
  // Before going to another slide: the dialogs that hold the show go.
  virtual void CloseDialogsForNavigation() = 0;
  // The action of what the pointer is over, when the layer took the event.
  virtual std::optional<TString> HitTest(const TMouseData& mouse, bool& took) = 0;
  // Whether anything in the layer changed since it was last drawn.
  virtual bool Changed() const = 0;

  // --- The navigation panel (none by default) ---------------------------------
  // The actions of one pointer event on the panel, in order; the panel's
  // no-op alone when it took the event without one; none when the event
  // is not the panel's.
  virtual std::vector<TZelActionInfo> PanelPointer(const TMouseData&) { return {}; }
  // Whether the pointer was over the panel at the last event.
  virtual bool OverPanel() const { return false; }
  // Whether the show plays, for the panel's play button and time track.
  virtual void SetPlaying(bool) {}
  // Frames grabbed for printing and saving are taken without the panel.
  virtual void SetPanelHidden(bool) {}

  // What the layer changes by itself, without a message, on the program's
  // clock (TickCount): the engine draws every frame while the clock is
  // before ChangingUntil (a fade that runs), and wakes at NextChangeAt when
  // nothing else is due (a panel that starts hiding after a while). A layer
  // whose parts change by themselves answers for the soonest of them.
  static constexpr uint64_t kNoChangeDue = std::numeric_limits<uint64_t>::max();
  virtual uint64_t ChangingUntil() const { return 0; }
  virtual uint64_t NextChangeAt() const { return kNoChangeDue; }
};

class TNullThirdSlide : public TThirdSlideLayer {
 public:
  void SetTime(double) override {}
  bool HoldsShow() const override { return false; }
  bool DialogOpen() const override { return false; }
  void OpenDialog(const TString&) override {}
  void CloseDialog() override {}
  void CloseDialogsForNavigation() override {}
  std::optional<TString> HitTest(const TMouseData&, bool& took) override {
    took = false;
    return std::nullopt;
  }
  bool Changed() const override { return false; }
  void Draw(TDeviceDrawer&) override {}
};

}  // namespace zel
