/*
 * Keeps the process-wide list of picture loaders and runs them on a stream; it also holds the size
 * limits and orientation turns the decoders share. The standard decoders register once, under
 * gRegistryLock, on the first LoadImage or RegisterLoader call. LoadImage copies the list and
 * keeps the loaders whose extensions include the name's extension, or all of them when the name
 * has none. It tries them in order and rewinds the stream after each one that declines. A loader
 * declines by returning nothing or by raising; only EAbort passes through to the caller.
 */
#include "imaging/image_loader.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/log.h"
#include "imaging/bmp_decoder.h"
#include "imaging/gfx_bitmap_store.h"
#include "imaging/gif_decoder.h"
#include "imaging/heif_decoder.h"
#include "imaging/image_lib_store.h"
#include "imaging/jpeg_bitmap_store.h"
#include "imaging/webp_decoder.h"

namespace zel {

namespace {

// One registration: the loader and its normalized extensions, with empty ones dropped.
struct TLoaderEntry {
  TImageLoader Loader;
  std::vector<TString> Extensions;
};

// Guards the list. Loaders is a function-local static, so the list exists whenever it is first
// used.
std::mutex gRegistryLock;
std::vector<TLoaderEntry>& Loaders() {
  static std::vector<TLoaderEntry> loaders;
  return loaders;
}

// Callers hold gRegistryLock.
void AddLoader(TImageLoader loader, const std::vector<TString>& extensions) {
  TLoaderEntry entry{std::move(loader), {}};
  for (const auto& extension : extensions) {
    TString e = NormalizeExtension(extension);
    if (!e.empty()) entry.Extensions.push_back(std::move(e));
  }
  Loaders().push_back(std::move(entry));
}

// The system's own decoders, in the order they are tried.
void RegisterStandardLoaders() {
  AddLoader(LoadGfxContainer, {u".vxgfx", u".bmp", u".dib", u".png", u".gif"});
  AddLoader(LoadBmpPicture, {u".bmp", u".dib"});
  AddLoader(LoadJpegPicture, {u".jpg", u".jpeg", u".jpe", u".jfif"});
  AddLoader(LoadGifPicture, {u".gif"});
  AddLoader(LoadPngPicture, {u".png"});
  AddLoader(LoadWebpPicture, {u".webp"});
  AddLoader(LoadHeifPicture, {u".heic", u".heif", u".hif", u".avif"});
}

void EnsureStandardLoaders() {
  static std::once_flag once;
  // call_once registers the standard decoders exactly once, even when the first calls race. Any
  // entries already in the list are moved behind them.
  std::call_once(once, [] {
    std::lock_guard guard(gRegistryLock);
    // Anything registered before first use goes after the system's own.
    std::vector<TLoaderEntry> early = std::move(Loaders());
    Loaders().clear();
    RegisterStandardLoaders();
    for (auto& entry : early) Loaders().push_back(std::move(entry));
  });
}

// 2^28 pixels, which is 268,435,456, for example 16384 x 16384. It is atomic so that it can change
// while other threads decode.
std::atomic<int64_t> gMaxPicturePixels{int64_t{1} << 28};

// Peeks at eight bytes and puts the position back, so the loaders still start at the same place.
bool StartsWithPngSignature(TStream& stream) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const int64_t start = stream.GetPosition();
  uint8_t head[8] = {};
  const int32_t got = stream.Read(std::span<uint8_t>(head, 8));
  stream.SetPosition(start);
  return got == 8 && std::memcmp(head, kSignature, 8) == 0;
}

}  // namespace

// Trims spaces and tabs, drops one leading asterisk, lowers the case and adds a dot: " *.JPG " and
// "jpg" both give ".jpg". "*" gives an empty result, which AddLoader drops.
TString NormalizeExtension(TStringView extension) {
  size_t begin = 0, end = extension.size();
  while (begin < end && (extension[begin] == u' ' || extension[begin] == u'\t')) ++begin;
  while (end > begin && (extension[end - 1] == u' ' || extension[end - 1] == u'\t')) --end;
  if (begin < end && extension[begin] == u'*') ++begin;
  TString result = LowerCase(extension.substr(begin, end - begin));
  if (result.empty()) return result;
  if (result[0] != u'.') result.insert(result.begin(), u'.');
  return result;
}

TString ExtensionOf(TStringView name) {
  // A dot before the last slash or backslash belongs to a folder, so "pics.d/file" gives nothing,
  // while "photo.JPG" gives ".jpg".
  const size_t dot = name.find_last_of(u'.');
  if (dot == TStringView::npos) return {};
  const size_t separator = name.find_last_of(u"\\/");
  if (separator != TStringView::npos && separator > dot) return {};
  return LowerCase(name.substr(dot));
}

void RegisterLoader(TImageLoader loader, const std::vector<TString>& extensions) {
  EnsureStandardLoaders();
  std::lock_guard guard(gRegistryLock);
  AddLoader(std::move(loader), extensions);
}

std::unique_ptr<TImage> LoadImage(TStream& stream, const TString& name, const TLoadParams& params) {
  EnsureStandardLoaders();
  TString extension = ExtensionOf(name);
  const int64_t start = stream.GetPosition();
  try {
    // A PNG saved under a .bmp name is routed to the PNG loader.
    if (extension == u".bmp" && StartsWithPngSignature(stream)) extension = u".png";
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception&) {
    return nullptr;  // a stream that cannot be read holds no picture
  }

  // The list is copied under the lock and tried without it. Loaders may take their time, and a
  // registration made meanwhile changes nothing here.
  std::vector<TLoaderEntry> loaders;
  {
    std::lock_guard guard(gRegistryLock);
    loaders = Loaders();
  }
  for (const auto& entry : loaders) {
    // With no extension, every loader is tried.
    if (!extension.empty() &&
        std::find(entry.Extensions.begin(), entry.Extensions.end(), extension) == entry.Extensions.end())
      continue;
    TRef<TBitmapStore> store;
    try {
      // Each loader runs inside its own TPictureMemoryScope.
      const TPictureMemoryScope pictureMemory;
      store = entry.Loader(stream, name, params);
    } catch (const EAbort&) {
      // A request to stop the loading thread is not a decoding failure.
      stream.SetPosition(start);
      throw;
    } catch (const std::exception& e) {
      Log().Write("LoadImage: " + StringToUtf8(name) + ": " + e.what());
      // Other failures are logged and count as declining.
      store = nullptr;
    }
    if (store) return std::make_unique<TImage>(std::move(store));
    try {
      // Rewinds for the next loader; a stream that cannot seek ends the search with nothing.
      stream.SetPosition(start);
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  return nullptr;
}

std::unique_ptr<TImage> LoadImage(std::unique_ptr<TStream> stream, const TString& name, const TLoadParams& params) {
  if (!stream) return nullptr;
  return LoadImage(*stream, name, params);
}

std::unique_ptr<TImage> LoadImageFile(const std::string& fileName, const TLoadParams& params) {
  std::unique_ptr<TFileStream> file;
  try {
    file = TFileStream::OpenRead(fileName);
  } catch (const std::exception&) {
    return nullptr;
  }
  if (!file || !file->IsOpen()) return nullptr;
  try {
    return LoadImage(*file, Utf8ToString(fileName), params);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception&) {
    return nullptr;  // a folder, or a file that fails while being read
  }
}

int64_t MaxPicturePixels() { return gMaxPicturePixels.load(); }
void SetMaxPicturePixels(int64_t pixels) { gMaxPicturePixels.store(pixels); }
// Each side is at most 65535, so the product cannot overflow. For example, 20000 x 20000 is
// 400,000,000 pixels, above the default limit, and is refused.
bool PictureSizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= 65535 && height <= 65535 && width * height <= MaxPicturePixels();
}

bool PictureDataSuffices(const char* kind, int64_t width, int64_t height, int64_t dataBytes, int64_t pixelsPerByte) {
  if (width <= 0 || height <= 0 || dataBytes < 0) return false;
  const int64_t pixels = width * height;  // both below 2^31 where callers come from
  // Pictures of up to 65,536 pixels pass whatever their data.
  if (pixels <= kSmallPicturePixels) return true;
  // The first test keeps dataBytes * pixelsPerByte + kSmallPicturePixels within int64. For a 4000
  // x 3000 Huffman JPEG at 1024 pixels a byte, the 12,000,000 pixels need at least 11,655 bytes.
  if (dataBytes <= (INT64_MAX - kSmallPicturePixels) / pixelsPerByte &&
      pixels <= dataBytes * pixelsPerByte + kSmallPicturePixels)
    return true;
  Log().Write(std::string("Picture refused: ") + kind + " states " + std::to_string(width) + " x " +
              std::to_string(height) + " pixels but holds " + std::to_string(dataBytes) + " bytes of picture data");
  return false;
}

// ---------------------------------------------------------------------------

std::unique_ptr<TBitmap> RotateBitmap(const TBitmap& source, int orientation) {
  const int w = source.Width(), h = source.Height();
  // For codes 6 and 8 the result has its width and height exchanged.
  const bool swap = OrientationSwapsSize(orientation);
  std::unique_ptr<TBitmap> result =
      CreateBitmap(swap ? h : w, swap ? w : h, source.Format(), source.Progress(), nullptr, TBitmapClass::None);
  const size_t bpp = static_cast<size_t>(source.Format()->BytesPerPixel());
  for (int y = 0; y < result->Height(); ++y) {
    uint8_t* out = result->ScanLine(y);
    for (int x = 0; x < result->Width(); ++x, out += bpp) {
      int sx, sy;
      // Each output pixel fetches its source pixel. With code 6 and a 4 x 2 source the result is 2
      // x 4, and its top-left pixel comes from source (0, 1), the bottom-left, as a clockwise turn
      // needs. Any other code copies the picture unchanged.
      switch (orientation) {
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 6: sx = y, sy = h - 1 - x; break;  // clockwise
        case 8: sx = w - 1 - y, sy = x; break;  // counter-clockwise
        default: sx = x, sy = y; break;
      }
      std::memcpy(out, source.ScanLine(sy) + static_cast<size_t>(sx) * bpp, bpp);
    }
  }
  return result;
}

TPostLoadHook OrientationHook(int orientation) {
  if (orientation != 3 && orientation != 6 && orientation != 8) return {};
  // The hook replaces the decoded bitmap with the turned one.
  return [orientation](std::unique_ptr<TBitmap>& bitmap) { bitmap = RotateBitmap(*bitmap, orientation); };
}

bool OrientationSwapsSize(int orientation) { return orientation == 6 || orientation == 8; }

}  // namespace zel
