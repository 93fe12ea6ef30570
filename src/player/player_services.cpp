/*
 * Installs, in one call, the services the player relies on: picture loading, text placeholders,
 * transitions, custom effects, media-library audio, composite sound and the player's video
 * sources.
 */
#include "player/player_services.h"

#include "audio/composite_sound.h"
#include "effects/transition_catalogue.h"
#include "imaging/picture_loading.h"
#include "player/player_video_source.h"
#include "player/real_slide_filter.h"
#include "textout/text_placeholder.h"
#include "video/media_library.h"

namespace zel {

void InstallPlayerServices() {
  InstallPictureLoading();
  InstallTextPlaceholder();
  InstallTransitions();
  InstallCustomEffects();
  RegisterMediaLibraryAudio();
  RegisterCompositeSound();
  InstallPlayerVideoSources();
}

}  // namespace zel
