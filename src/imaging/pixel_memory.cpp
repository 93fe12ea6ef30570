/*
 * Keeps the process-wide count of picture memory and allocates pixel blocks that charge it. Each
 * TPictureCharge adds its bytes to one atomic counter when made and takes them off when destroyed
 * or moved over. TPixelMemory takes a charge only while a TPictureMemoryScope is open on the
 * calling thread, then gets its block either from an anonymous mapping aligned for huge pages or
 * from malloc or calloc. Release gives back both the block and its charge.
 */
#include "imaging/pixel_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

#include "core/log.h"

namespace zel {

namespace {
constexpr size_t kMapThreshold = size_t{4} << 20;
constexpr size_t kHugePage = size_t{2} << 20;
constexpr int64_t kMegabyte = int64_t{1} << 20;

std::atomic<int64_t> gBudgetOverride{0};
std::atomic<int64_t> gInUse{0};
thread_local int tScopeDepth = 0;

// The environment variable is read on every call and used only when it is a whole positive number
// below 2^40 megabytes; otherwise the quarter of physical memory applies, computed once, or 1 GB
// when the system does not report its memory.
int64_t DefaultBudget() {
  if (const char* text = std::getenv("ZEL_PICTURE_BUDGET_MB")) {
    char* end = nullptr;
    const long long megabytes = std::strtoll(text, &end, 10);
    if (end != text && *end == '\0' && megabytes > 0 && megabytes < (int64_t{1} << 40)) return megabytes * kMegabyte;
  }
  static const int64_t quarter = [] {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return int64_t{1} << 30;
    return static_cast<int64_t>(pages) * pageSize / 4;
  }();
  return quarter;
}

int64_t Megabytes(int64_t bytes) { return (bytes + kMegabyte - 1) / kMegabyte; }

}  // namespace

int64_t PictureBudget() {
  const int64_t set = gBudgetOverride.load();
  return set > 0 ? set : DefaultBudget();
}
void SetPictureBudget(int64_t bytes) { gBudgetOverride.store(bytes); }
int64_t PictureMemoryInUse() { return gInUse.load(); }
bool PictureMemoryFits(int64_t bytes) { return bytes >= 0 && gInUse.load() + bytes <= PictureBudget(); }

TPictureMemoryScope::TPictureMemoryScope() { ++tScopeDepth; }
TPictureMemoryScope::~TPictureMemoryScope() { --tScopeDepth; }
bool TPictureMemoryScope::Active() { return tScopeDepth > 0; }

TPictureCharge::TPictureCharge(size_t bytes) {
  const int64_t budget = PictureBudget();
  // Adding before checking means each concurrent charge sees the bytes of the others, so two
  // charges cannot both take the same remaining room; one that does not fit is taken back at once.
  const auto wanted = static_cast<int64_t>(std::min<size_t>(bytes, size_t{INT64_MAX} / 2));
  const int64_t before = gInUse.fetch_add(wanted);
  if (before + wanted > budget) {
    gInUse.fetch_sub(wanted);
    std::string message = "picture memory budget exceeded: " + std::to_string(Megabytes(wanted)) + " MB wanted, " +
                          std::to_string(Megabytes(before)) + " of " + std::to_string(Megabytes(budget)) + " MB in use";
    Log().Write("Picture refused: " + message);
    throw EPictureBudget(std::move(message));
  }
  fBytes = static_cast<size_t>(wanted);
}

TPictureCharge::TPictureCharge(TPictureCharge&& other) noexcept : fBytes(std::exchange(other.fBytes, 0)) {}

TPictureCharge& TPictureCharge::operator=(TPictureCharge&& other) noexcept {
  if (this != &other) {
    if (fBytes) gInUse.fetch_sub(static_cast<int64_t>(fBytes));
    fBytes = std::exchange(other.fBytes, 0);
  }
  return *this;
}

TPictureCharge::~TPictureCharge() {
  if (fBytes) gInUse.fetch_sub(static_cast<int64_t>(fBytes));
}

TPixelMemory::TPixelMemory(size_t size, bool zeroed) : fSize(size) {
  // Charged before allocating: if the allocation then throws, the already built fCharge member is
  // destroyed and gives its bytes back.
  if (TPictureMemoryScope::Active()) fCharge = TPictureCharge(size);
  if (size >= kMapThreshold) {
    // Room to start on a huge-page boundary.
    fMappingSize = (size + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
    void* mapping = mmap(nullptr, fMappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping != MAP_FAILED) {
      fMapping = mapping;
      const auto address = reinterpret_cast<uintptr_t>(mapping);
      const uintptr_t aligned = (address + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
      fData = reinterpret_cast<uint8_t*>(aligned);
#ifdef MADV_HUGEPAGE
      madvise(fData, fMappingSize - (aligned - address), MADV_HUGEPAGE);
#endif
      return;
    }
    // A failed mapping falls through to the heap.
    fMappingSize = 0;
  }
  // A size of zero still allocates one byte, so Data is not null after a successful construction.
  fData = static_cast<uint8_t*>(zeroed ? std::calloc(size > 0 ? size : 1, 1) : std::malloc(size > 0 ? size : 1));
  if (!fData) throw std::bad_alloc();
}

TPixelMemory::TPixelMemory(TPixelMemory&& other) noexcept
    : fCharge(std::move(other.fCharge)), fData(std::exchange(other.fData, nullptr)),
      fSize(std::exchange(other.fSize, 0)), fMapping(std::exchange(other.fMapping, nullptr)),
      fMappingSize(std::exchange(other.fMappingSize, 0)) {}

TPixelMemory& TPixelMemory::operator=(TPixelMemory&& other) noexcept {
  if (this != &other) {
    Release();
    fCharge = std::move(other.fCharge);
    fData = std::exchange(other.fData, nullptr);
    fSize = std::exchange(other.fSize, 0);
    fMapping = std::exchange(other.fMapping, nullptr);
    fMappingSize = std::exchange(other.fMappingSize, 0);
  }
  return *this;
}

TPixelMemory::~TPixelMemory() { Release(); }

void TPixelMemory::Release() noexcept {
  // Unmaps from the start of the mapping itself, not from the aligned fData.
  if (fMapping)
    munmap(fMapping, fMappingSize);
  else
    std::free(fData);
  fData = nullptr;
  fMapping = nullptr;
  fCharge = TPictureCharge();
}

}  // namespace zel
