#include "player/show_identity.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

#include "video/content_hash.h"

namespace zel {

std::string ShowContentHash(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return {};
  const std::unique_ptr<TContentHash> hash = CreateSha256();
  if (!hash) return {};
  // A label first, so that the hash names a show of this player and
  // nothing else made of the same bytes.
  constexpr std::string_view kLabel = "zelplayer show\n";
  hash->Update(reinterpret_cast<const uint8_t*>(kLabel.data()), kLabel.size());
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize count = in.gcount();
    if (count > 0) hash->Update(reinterpret_cast<const uint8_t*>(buffer.data()), static_cast<size_t>(count));
  }
  if (in.bad()) return {};
  return hash->FinishHex();
}

}  // namespace zel
