/*
 * Provides CreateSha256, a TContentHash built on libavutil's AVSHA. Bytes are fed through Update,
 * and FinishHex returns the digest as lowercase hex. CreateSha256 allocates and sets up the
 * context, and the hash object frees it.
 */
#include "video/content_hash.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

namespace zel {

namespace {

class TAvSha256 final : public TContentHash {
 public:
  explicit TAvSha256(AVSHA* context) : fContext(context) {}
  ~TAvSha256() override { av_free(fContext); }
  TAvSha256(const TAvSha256&) = delete;
  TAvSha256& operator=(const TAvSha256&) = delete;

  void Update(const uint8_t* bytes, size_t count) override { av_sha_update(fContext, bytes, count); }
  std::string FinishHex() override {
    static constexpr char kDigits[] = "0123456789abcdef";
    uint8_t digest[32];
    av_sha_final(fContext, digest);
    std::string text;
    // Each of the 32 digest bytes gives two digits, high nibble first, so the text is 64
    // characters.
    for (const uint8_t byte : digest) {
      text += kDigits[byte >> 4];
      text += kDigits[byte & 15];
    }
    return text;
  }

 private:
  AVSHA* fContext;
};

}  // namespace

std::unique_ptr<TContentHash> CreateSha256() {
  AVSHA* context = av_sha_alloc();
  if (!context) return nullptr;
  if (av_sha_init(context, 256) != 0) {
    av_free(context);
    return nullptr;
  }
  return std::make_unique<TAvSha256>(context);
}

}  // namespace zel
