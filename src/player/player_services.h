// Wires the process: installs every process-wide service the lower layers
// call and the higher ones provide. Both programs (the player and zeltool)
// and the tests that run a show end to end call it first, so that they all
// decode, draw and sound alike.
#pragma once

namespace zel {

// Installs each service below (idempotent: calling it again changes nothing).
//
//   service                 declared in                    provided by
//   gPictureDecoder         package/picture_cache.h        imaging: the picture decoders
//   gPlaceholderMaker       package/picture_cache.h        textout: the text placeholder
//   gTransitionFactory      show/zel_filter.h              effects: the transition catalogue
//   gCustomEffectHook       effects/custom_effect.h        player: effects made from a show's slides
//   gCompositeSoundHooks    audio/music_system.h           audio: composite sound descriptions
//   gMediaLibraryParser     audio/media_info_extractor.h   video: sound formats through the media library
//   gVideoSourceFactory     show/video_frame_source.h      player: clips through the show's accessor
//   decoder makers, plug-in decoders (audio/decoder_factory.h, audio/dll_converter.h):
//                                                          video: the media-library and WMA decoders
//
// Left at their defaults here (tests replace them):
//   gWaveOutDeviceFactory   audio/wave_out.h               the chosen device: SDL, null or WAV file
//   gBitmapFactory          imaging/bitmap.h               system bitmaps
//   gVectorizerFactory      textout/vector_text.h          FreeType's vectorizer
//   gLoaderCallback         core/loader_callback.h         installed by the engine while a show plays
//   gSlideLoadingCallback   show/zel_slide.h               none: slides build at full speed
//   gAssertionHook          core/obj.h                     none: reports go to the log and stderr
//   gStylesBaseFolder       package/name_translation.h     empty: beside the player
// Limits and settings read on hot paths stay plain atomics that tests lower:
//   SetMaxPicturePixels, SetPictureBudget, SetJpegFastDecoding (imaging/),
//   SetScreenResolution (textout/), SetDefBitmapClass (imaging/bitmap.h).
// Two process-wide values are not services: the log (core/log.h), read on
// every line without a lock, is chosen once from the command line before
// threads start; the close receiver (platform/termination_signals.h), set by
// the event loop while it runs, is replaced only after a call in progress
// has returned, which a copied service value cannot promise.
void InstallPlayerServices();

}  // namespace zel
