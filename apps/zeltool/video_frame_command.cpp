// zeltool video-frame: a clip's frame as a video object would get it, from
// the video extractor (its worker decoding into an RGBA image), saved as a
// PNG.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "core/strings.h"
#include "imaging/image_lib_store.h"
#include "tool.h"
#include "video/video_extractor.h"

namespace zel::tool {

namespace {

// After parsing, exactly one of index and time is set.
struct TVideoFrameOptions {
  std::string clip, out;
  std::optional<int64_t> index;
  std::optional<double> time;
  bool loop = false;
};

// A --time with nothing after it is taken as a plain argument, so the count check below refuses
// it. Any failure gives the usage error.
std::optional<TVideoFrameOptions> ParseVideoFrame(TArguments arguments) {
  TVideoFrameOptions options;
  std::vector<std::string> plain;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--loop") {
      options.loop = true;
    } else if (arguments[i] == "--time" && i + 1 < arguments.size()) {
      const std::string& text = arguments[++i];
      char* end = nullptr;
      options.time = std::strtod(text.c_str(), &end);
      if (text.empty() || *end != '\0') return std::nullopt;
    } else {
      plain.push_back(arguments[i]);
    }
  }
  // With --time the plain arguments are CLIP OUT, else CLIP INDEX OUT; OUT is always the last.
  if (plain.size() != (options.time ? 2u : 3u)) return std::nullopt;
  options.clip = plain[0];
  options.out = plain.back();
  if (!options.time) {
    // A frame index must be a whole non-negative number.
    options.index = TryStrToInt(AsciiToString(plain[1]));
    if (!options.index || *options.index < 0) return std::nullopt;
  }
  return options;
}

// The RGBA plane as a 32-bit bitmap (both hold bytes B, G, R, A).
std::unique_ptr<TDirectBitmap> RgbaBitmap(TYUVImage& image) {
  // Copied one row at a time because the plane's rows come as separate pointers, each
  // PlaneRowBytes long.
  auto bitmap = std::make_unique<TDirectBitmap>(image.Width(), image.Height(), FormatA8R8G8B8());
  const auto rows = image.PlaneRows(TYUVPlane::Rgba);
  const size_t bytes = static_cast<size_t>(image.PlaneRowBytes(TYUVPlane::Rgba));
  for (int y = 0; y < image.Height(); ++y) std::memcpy(bitmap->ScanLine(y), rows[static_cast<size_t>(y)], bytes);
  return bitmap;
}

int SaveFrame(const TVideoFrameOptions& options, TZelVideoExtractor& extractor, double ms) {
  extractor.Request(ms, true);
  std::optional<TTakenFrame> taken = extractor.TakeNearest(0, ms);
  // Fails when nothing came back, when the entry has no frame number, or when its image is stale.
  if (!taken || taken->Entry.Frame < 0 || taken->Entry.Image->Stale()) {
    return Fail("video-frame", "the frame cannot be decoded from " + options.clip);
  }
  const std::unique_ptr<TDirectBitmap> bitmap = RgbaBitmap(*taken->Entry.Image);
  std::unique_ptr<TFileStream> out;
  try {
    out = TFileStream::CreateWrite(options.out);
  } catch (const EFileError&) {
    return Fail("video-frame", "cannot write " + options.out);
  }
  SavePng(*bitmap, *out);
  // Prints the frame's number and size, for example "12 1920 1080".
  std::printf("%d %d %d\n", taken->Entry.Frame, bitmap->Width(), bitmap->Height());
  // The entry goes back to the extractor only after it has been saved and printed.
  extractor.GiveBack(std::move(taken->Entry));
  return 0;
}

}  // namespace

int RunVideoFrame(TArguments arguments) {
  const std::optional<TVideoFrameOptions> options = ParseVideoFrame(arguments);
  if (!options) return UsageError("video-frame");
  try {
    std::unique_ptr<TStream> stream = TFileStream::OpenRead(options->clip);
    std::unique_ptr<TFrameSource> source = CreateWinVideoSource(Utf8ToString(options->clip), std::move(stream));
    if (!source) return Fail("video-frame", "the media library cannot decode " + options->clip);
    const double rate = source->Params().FrameRate;
    // An index is asked at the time its frame starts to be shown.
    const double ms = options->time ? *options->time : static_cast<double>(*options->index) * 1000.0 / rate;
    auto extractor = MakeRef<TZelVideoExtractor>(std::move(source), options->loop);
    const TVideoParams params = extractor->Params();
    // The one RGBA image the extractor decodes into; it must be given before SaveFrame requests a
    // frame.
    extractor->AddImage(MakeRef<TYUVImage>(params.Width, params.Height, TYUVLayout::Rgba));
    const int result = SaveFrame(*options, *extractor, ms);
    // The extractor is stopped whether or not the frame was saved.
    extractor->Stop();
    return result;
  } catch (const EFileError& e) {
    return Fail("video-frame", "cannot open " + options->clip + ": " + e.Message());
  } catch (const std::exception& e) {
    return Fail("video-frame", e.what());
  }
}

}  // namespace zel::tool
