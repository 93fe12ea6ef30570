// The music loader: opens the files of scheduled channels on a thread of
// its own, so that the player's thread never waits for a file or a
// decoder, and frees them there when their last reference goes.
#pragma once

#include <cstdint>

#include "app/zel_thread.h"

namespace zel {

class TZelChannel;

class TMusicLoader : public TZelThread {
 public:
  static constexpr uint32_t kMsgLoad = 1;
  static constexpr uint32_t kMsgRelease = 3;
  static constexpr uint32_t kLoopSleepMs = 10;

  // player is the queue told (message 2) when a channel has been opened.
  explicit TMusicLoader(TThreadEventList& player) : fPlayer(player) {}
  ~TMusicLoader() override { Stop(); }

  // Posts the channel to be opened (the loader takes a reference).
  void Load(TZelChannel& channel);
  // Posts the caller's reference to be dropped on the loader's thread.
  void Release(TZelChannel& channel);

 protected:
  void HandleMessage(TThreadEventList* sender, uint32_t code, bool& handled, TObj* payload) override;
  void LoopStep() override;

 private:
  TThreadEventList& fPlayer;
};

}  // namespace zel
