/*
 * Decodes JPEG pictures through libjpeg, at full size or scaled by 1/2, 1/4 or 1/8, for
 * TJpegBitmapStore's levels 0 to 3. LoadJpegPicture reads the whole stream, checks the start and
 * end markers, and reads only the header to learn the size, colour and coding. It then keeps the
 * file bytes in the store, and each ReadNativeLevel decodes them again through DecodeJpeg. libjpeg
 * errors and stop requests from the progress callback arrive by longjmp into ReadHeader or
 * ReadLines, each with its own setjmp, leaving the code in TJpegErrorManager.
 */
#include "imaging/jpeg_bitmap_store.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csetjmp>
#include <cstring>

#include "imaging/stream_bytes.h"

namespace zel {

namespace {

// Read at each scaled header read, so a change takes effect at the next decode.
std::atomic<bool> gFastDecoding{false};

// libjpeg reports errors by a long jump back into the phase that called it;
// nothing with a destructor lives across a jump target.
struct TJpegErrorManager {
  // pub must stay first: libjpeg hands back a pointer to it, and the code casts that pointer to
  // the whole struct. code holds the libjpeg message code, or -1 when the progress callback asked
  // to stop.
  jpeg_error_mgr pub;
  jmp_buf jump;
  int code;
};

// The same layout rule applies, with pub first. stopped tells DecodeJpeg that the long jump came
// from a stop rather than an error.
struct TJpegProgress {
  jpeg_progress_mgr pub;
  const TBitmapProgress* progress;
  bool stopped;
};

// Keeps the code and long-jumps to the running phase's setjmp, so it never returns.
void ErrorExit(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
  manager->code = manager->pub.msg_code;
  std::longjmp(manager->jump, 1);
}

// Warnings are ignored, except running out of data: a cut-off file is not
// a picture.
void EmitMessage(j_common_ptr cinfo, int level) {
  // Negative levels are warnings in libjpeg; of these, only premature end of data is made an
  // error.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) ErrorExit(cinfo);
}

// Nothing is printed.
void OutputMessage(j_common_ptr) {}

// The fraction is the completed passes plus the share of the current pass, over all passes. With 3
// passes, 1 done and 50 of 100 units of the second, it is (1 + 0.5) / 3 = 0.5. An empty callback
// is skipped; one that returns false sets stopped and code -1, then long-jumps out of the decode.
void ProgressMonitor(j_common_ptr cinfo) {
  auto* monitor = reinterpret_cast<TJpegProgress*>(cinfo->progress);
  if (!monitor->progress || !*monitor->progress) return;
  const jpeg_progress_mgr& p = monitor->pub;
  const double passes = p.total_passes > 0 ? p.total_passes : 1;
  const double inPass = p.pass_limit > 0 ? static_cast<double>(p.pass_counter) / static_cast<double>(p.pass_limit) : 0;
  const float fraction = static_cast<float>((p.completed_passes + inPass) / passes);
  if (!(*monitor->progress)(std::min(fraction, 1.0f))) {
    monitor->stopped = true;
    auto* manager = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
    manager->code = -1;
    std::longjmp(manager->jump, 1);
  }
}

struct TJpegHeader {
  JDIMENSION width, height;
  int components;
  bool grey;
  bool progressive;
  bool arithmetic;
};

// Huffman coding spends at least one bit on every 8 x 8 block (512 pixels a
// byte); arithmetic coding can do better on flat pictures. No real picture
// comes near these.
constexpr int64_t kHuffmanPixelsPerByte = 1024;
constexpr int64_t kArithmeticPixelsPerByte = 16384;

// The file's whole size counts as the picture data, headers included.
bool JpegDataSuffices(const TJpegHeader& header, size_t fileSize) {
  return PictureDataSuffices("JPEG", header.width, header.height, static_cast<int64_t>(fileSize),
                             header.arithmetic ? kArithmeticPixelsPerByte : kHuffmanPixelsPerByte);
}

void InstallErrors(jpeg_decompress_struct& cinfo, TJpegErrorManager& errors) {
  // Must run before ReadHeader, because jpeg_create_decompress needs the error manager in place.
  // It also lets DestroyDecompress tell that the struct was set up.
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = ErrorExit;
  errors.pub.emit_message = EmitMessage;
  errors.pub.output_message = OutputMessage;
  errors.code = 0;
}

// Phase one: the header and, for a decode, the output parameters.
bool ReadHeader(jpeg_decompress_struct& cinfo, TJpegErrorManager& errors, const uint8_t* data, size_t size,
                int scaleDenominator, TJpegHeader& header) {
  // Errors from libjpeg land here and the phase returns false, with the code left in errors.
  if (setjmp(errors.jump)) return false;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  header.components = cinfo.num_components;
  header.grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  header.progressive = jpeg_has_multiple_scans(&cinfo);
  header.arithmetic = cinfo.arith_code != FALSE;
  // The library's own whole-picture buffers (progressive pictures) stay
  // within what is left of the picture budget.
  cinfo.mem->max_memory_to_use =
      std::max<long>(1, static_cast<long>(std::min<int64_t>(PictureBudget() - PictureMemoryInUse(), LONG_MAX)));
  header.width = cinfo.image_width;
  header.height = cinfo.image_height;
  // A denominator of 0 reads the header only, as LoadJpegPicture does. Otherwise the output is
  // scaled by 1/denominator: level 2 asks for 1/4, so a 4000 x 3000 picture gives 1000 x 750, and
  // the header reports that scaled size.
  if (scaleDenominator > 0) {
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(scaleDenominator);
    cinfo.out_color_space = JCS_EXT_BGR;  // memory order blue, green, red: "R8G8B8"
    const bool fast = gFastDecoding.load();
    // Fast mode uses the fast integer DCT and plain upsampling, trading quality for speed.
    cinfo.dct_method = fast ? JDCT_IFAST : JDCT_ISLOW;
    cinfo.do_fancy_upsampling = fast ? FALSE : TRUE;
    jpeg_calc_output_dimensions(&cinfo);
    header.width = cinfo.output_width;
    header.height = cinfo.output_height;
  }
  return true;
}

// Phase two: the scan lines, straight into the bitmap's rows.
bool ReadLines(jpeg_decompress_struct& cinfo, TJpegErrorManager& errors, JSAMPROW* rows, JDIMENSION height) {
  // Needs its own setjmp, since ReadHeader's frame has returned.
  if (setjmp(errors.jump)) return false;
  jpeg_start_decompress(&cinfo);
  // The output must match the rows prepared from the header and have three bytes a pixel;
  // otherwise the phase fails through ErrorExit.
  if (cinfo.output_height != height || cinfo.output_components != 3) ERREXIT(&cinfo, JERR_BAD_LENGTH);
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION done = cinfo.output_scanline;
    // Each call continues after the rows already done. A call that gives no rows is treated as
    // running out of input, so the loop cannot spin.
    if (jpeg_read_scanlines(&cinfo, rows + done, cinfo.output_height - done) == 0) ERREXIT(&cinfo, JERR_INPUT_EOF);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

void DestroyDecompress(jpeg_decompress_struct& cinfo) {
  // Only a struct whose error manager was installed is destroyed.
  if (cinfo.err) jpeg_destroy_decompress(&cinfo);
}

std::string JpegErrorText(int code) { return "JPEG error #" + std::to_string(code); }

// A whole file ends with the end-of-image marker (perhaps followed by a few
// bytes of padding); a cut-off one does not.
bool HasEndMarker(const std::vector<uint8_t>& file) {
  // Only the last 4096 bytes are searched for FF D9, scanning backwards; for a 10,000-byte file
  // the pairs start at bytes 5904 to 9998. Smaller files are searched from byte 2, after the start
  // marker.
  const size_t from = file.size() > 4096 ? file.size() - 4096 : 2;
  for (size_t i = file.size(); i >= from + 2; --i)
    if (file[i - 2] == 0xFF && file[i - 1] == 0xD9) return true;
  return false;
}

}  // namespace

void SetJpegFastDecoding(bool fast) { gFastDecoding.store(fast); }
bool JpegFastDecoding() { return gFastDecoding.load(); }

std::unique_ptr<TBitmap> DecodeJpeg(const uint8_t* data, size_t size, int level, const TBitmapProgress& progress) {
  ZEL_ASSERT(level >= 0 && level <= 3, "DecodeJpeg - Level out of Range");
  jpeg_decompress_struct cinfo{};
  TJpegErrorManager errors{};
  TJpegProgress monitor{};
  InstallErrors(cinfo, errors);
  TJpegHeader header{};
  // Levels 0 to 3 ask for scale denominators 1, 2, 4 and 8.
  if (!ReadHeader(cinfo, errors, data, size, 1 << level, header)) {
    DestroyDecompress(cinfo);
    throw EJpegError(JpegErrorText(errors.code));
  }
  if (!PictureSizeAllowed(header.width, header.height) || header.components == 4 ||
      (level == 0 && !JpegDataSuffices(header, size))) {
    DestroyDecompress(cinfo);
    throw EJpegError(JpegErrorText(JERR_IMAGE_TOO_BIG));
  }
  const TPictureMemoryScope pictureMemory;
  monitor.pub.progress_monitor = ProgressMonitor;
  monitor.progress = &progress;
  cinfo.progress = &monitor.pub;

  std::unique_ptr<TBitmap> bitmap;
  std::vector<JSAMPROW> rows;
  // jpeg_decompress_struct has no destructor, so an allocation failure must destroy it by hand
  // before the exception passes on.
  try {
    bitmap = CreateBitmap(static_cast<int>(header.width), static_cast<int>(header.height), FormatR8G8B8(), progress);
    rows.resize(header.height);
  } catch (...) {
    DestroyDecompress(cinfo);
    throw;
  }
  for (JDIMENSION y = 0; y < header.height; ++y) rows[y] = bitmap->ScanLine(static_cast<int>(y));
  const bool ok = ReadLines(cinfo, errors, rows.data(), header.height);
  DestroyDecompress(cinfo);
  // A stop also makes ReadLines return false, so stopped is checked first and becomes EAbort
  // rather than a JPEG error.
  if (monitor.stopped) throw EAbort();
  if (!ok) throw EJpegError(JpegErrorText(errors.code));
  if (progress) progress(1.0f);
  return bitmap;
}

TJpegBitmapStore::TJpegBitmapStore(TString name, int width, int height, bool grey, bool progressive,
                                   std::vector<uint8_t> file, TPostLoadHook postLoad)
    : TSysBitmapStore(std::move(name), width, height, grey ? FormatY8() : FormatB8G8R8(), std::move(postLoad)),
      fGrey(grey), fProgressive(progressive), fFile(std::move(file)) {}

std::unique_ptr<TBitmap> TJpegBitmapStore::ReadNativeLevel(int level) {
  // Every level decodes again from the file bytes the store keeps.
  if (level < 0 || level > 3) return nullptr;
  return DecodeJpeg(fFile.data(), fFile.size(), level, Progress());
}

TRef<TBitmapStore> LoadJpegPicture(TStream& stream, const TString& name, const TLoadParams& params) {
  std::vector<uint8_t> file;
  // A stream that does not begin with the JPEG start marker, or is cut off before its end marker,
  // is declined without an error.
  if (!ReadRemaining(stream, file) || file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return nullptr;
  if (!HasEndMarker(file)) return nullptr;
  jpeg_decompress_struct cinfo{};
  TJpegErrorManager errors{};
  InstallErrors(cinfo, errors);
  TJpegHeader header{};
  const bool ok = ReadHeader(cinfo, errors, file.data(), file.size(), 0, header);
  DestroyDecompress(cinfo);
  // A header libjpeg cannot read raises an error, which LoadImage logs and treats as declining.
  if (!ok) throw EJpegError(JpegErrorText(errors.code));
  // Four-component (CMYK) pictures have no conversion to colour here.
  if (header.width == 0 || header.height == 0 || header.components == 4) return nullptr;
  if (!PictureSizeAllowed(header.width, header.height) || !JpegDataSuffices(header, file.size())) return nullptr;
  int width = static_cast<int>(header.width), height = static_cast<int>(header.height);
  // Codes 6 and 8 exchange the width and height, since the hook turns the decoded bitmap.
  if (OrientationSwapsSize(params.Orientation)) std::swap(width, height);
  auto store = MakeRef<TJpegBitmapStore>(name, width, height, header.grey, header.progressive, std::move(file),
                                         OrientationHook(params.Orientation));
  store->SetProgress(params.Progress);
  return store;
}

}  // namespace zel
