/*
 * Runs the loader's side of channel opening. Load and Release post a container holding a channel
 * reference to the loader's own queue. On the loader's thread, a load opens the channel and posts
 * it back to the player. A release only lets the container, and so its reference, go. Each loop
 * step drains the queue and then sleeps.
 */
#include "audio/music_loader.h"

#include <memory>

#include "audio/zel_channel.h"
#include "core/clock.h"
#include "core/log.h"

namespace zel {

namespace {

// Must equal TZelMusicPlayer::kMsgChannelReceived, the code the player's HandleMessage dispatches
// on.
constexpr uint32_t kMsgChannelReceived = 2;

}  // namespace

void TMusicLoader::Load(TZelChannel& channel) { Queue().Post(kMsgLoad, std::make_unique<TChannelContainer>(&channel)); }

void TMusicLoader::Release(TZelChannel& channel) {
  Queue().Post(kMsgRelease, std::make_unique<TChannelContainer>(&channel));
}

void TMusicLoader::HandleMessage(TThreadEventList*, uint32_t code, bool& handled, TObj* payload) {
  handled = true;
  auto* container = dynamic_cast<TChannelContainer*>(payload);
  ZEL_ASSERT(container != nullptr && container->Channel, "Music loader message without its channel");
  switch (code) {
    case kMsgLoad:
      container->Channel->Load();
      // A new container takes its own reference for the player's message; the loader's container
      // goes once this message is handled.
      fPlayer.Post(kMsgChannelReceived, std::make_unique<TChannelContainer>(container->Channel.Get()));
      break;
    case kMsgRelease:
      // The container's reference goes with the message; the last one
      // frees the channel here.
      break;
    default: ZEL_ASSERT(false, "Unknown EventID");
  }
}

void TMusicLoader::LoopStep() {
  Process();
  SleepMs(kLoopSleepMs);
}

}  // namespace zel
