// Zeroed memory for bitmap pixels. Large blocks are mapped straight from the
// system as fresh zero pages and marked for huge pages: a 24-megapixel
// picture is 72 MB, and faulting it in 4 KB pages costs about as much as
// decoding it at a reduced size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

namespace zel {

// Decoded pictures share one budget of memory for the whole process: a
// quarter of the physical memory, or ZEL_PICTURE_BUDGET_MB megabytes when
// that is set. Pixel memory made while a TPictureMemoryScope is alive on
// the thread, and every TPictureCharge, count against it until freed; what
// would go over it is refused with EPictureBudget and a log line.
class EPictureBudget : public std::bad_alloc {
 public:
  explicit EPictureBudget(std::string message) : fMessage(std::move(message)) {}
  const char* what() const noexcept override { return fMessage.c_str(); }

 private:
  std::string fMessage;
};

// The budget in bytes; an override of 0 or less goes back to the default.
int64_t PictureBudget();
void SetPictureBudget(int64_t bytes);
// The bytes charged now.
int64_t PictureMemoryInUse();
// Whether this many more bytes would fit now.
bool PictureMemoryFits(int64_t bytes);

// Counts pixel memory made on this thread as picture memory while alive.
class TPictureMemoryScope {
 public:
  TPictureMemoryScope();
  ~TPictureMemoryScope();
  TPictureMemoryScope(const TPictureMemoryScope&) = delete;
  TPictureMemoryScope& operator=(const TPictureMemoryScope&) = delete;
  static bool Active();
};

// A charge of a decoder's working memory for as long as it lives; raises
// EPictureBudget when it does not fit.
class TPictureCharge {
 public:
  TPictureCharge() = default;
  explicit TPictureCharge(size_t bytes);
  TPictureCharge(const TPictureCharge&) = delete;
  TPictureCharge& operator=(const TPictureCharge&) = delete;
  TPictureCharge(TPictureCharge&& other) noexcept;
  TPictureCharge& operator=(TPictureCharge&& other) noexcept;
  ~TPictureCharge();
  size_t Bytes() const { return fBytes; }

 private:
  size_t fBytes = 0;
};

class TPixelMemory {
 public:
  TPixelMemory() = default;
  // Raises std::bad_alloc when the memory cannot be had. Zeroed unless the
  // caller sets every byte itself.
  explicit TPixelMemory(size_t size, bool zeroed = true);
  TPixelMemory(const TPixelMemory&) = delete;
  TPixelMemory& operator=(const TPixelMemory&) = delete;
  TPixelMemory(TPixelMemory&& other) noexcept;
  TPixelMemory& operator=(TPixelMemory&& other) noexcept;
  ~TPixelMemory();

  uint8_t* Data() const { return fData; }
  size_t Size() const { return fSize; }

 private:
  void Release() noexcept;
  TPictureCharge fCharge;  // when made as picture memory
  uint8_t* fData = nullptr;
  size_t fSize = 0;
  void* fMapping = nullptr;  // when mapped: the whole mapping
  size_t fMappingSize = 0;
};

}  // namespace zel
