/*
 * Converts runs of pixels from one pixel format to another and hands out one shared converter
 * object per pair of formats. GetConverter asks a process-wide registry, which, under a lock,
 * looks up the pair by a "source->destination" name key. On a miss it builds a general converter:
 * a plain copy for the same format, a bit-level converter when either format is bit-packed, and a
 * byte-mapping converter otherwise. The registry's constructor first registers hand-written
 * converters for common pairs, so those keys are found before any general one would be built. The
 * registry owns every converter; callers get a const pointer and call ConvertRun with runs of
 * count pixels.
 */
#include "imaging/pixel_converter.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/hash_list.h"
#include "core/sync.h"

namespace zel {

namespace {

// Pixels of up to 8 bytes, little-endian in memory.
uint64_t LoadPixel(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  // Reads from the highest byte down, so p[0] lands in the low bits: bytes {0x34, 0x12} with bytes
  // = 2 give 0x1234.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
void StorePixel(uint8_t* p, int bytes, uint64_t v) {
  // The inverse of LoadPixel: the low byte is written first.
  for (int i = 0; i < bytes; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

class TDirectConvertor : public TConvertOperator {
 public:
  using TConvertOperator::TConvertOperator;
  void ConvertRun(uint8_t* destination, const uint8_t* source, int count) const override {
    // memmove allows the two buffers to overlap; a count of zero or less writes nothing.
    if (count > 0) std::memmove(destination, source, static_cast<size_t>(count) * Source()->BytesPerPixel());
  }
};

// Neither format bit-packed: each destination byte comes from a source byte
// or is a fixed fill.
class TByteConvertor : public TConvertOperator {
 public:
  TByteConvertor(TCommonPixelFormat* source, TCommonPixelFormat* destination) : TConvertOperator(source, destination) {
    const int bytes = destination->BytesPerPixel();
    // Each byte starts as "fill with 0", so a destination byte that no channel covers comes out
    // zero.
    fMap.assign(static_cast<size_t>(bytes), {-1, 0});
    for (const auto& channel : destination->Channels()) {
      // An 'X' channel is padding: it is never read from the source, and since it is not alpha it
      // is filled with 0.
      const TPixelChannel* from = channel.Key() == u'X' ? nullptr : source->ChannelFor(channel.Key());
      const bool maximal = channel.Key() == u'A';
      const int width = channel.Bits / 8;
      for (int k = 0; k < width; ++k) {
        const int index = channel.Shift / 8 + k;
        if (index >= bytes) continue;
        if (from) {
          // Wider and narrower channels line up at their top bytes.
          const int sourceByte = from->Shift / 8 + k + (from->Bits / 8 - width);
          if (sourceByte >= from->Shift / 8) {
            fMap[static_cast<size_t>(index)] = {sourceByte, 0};
            continue;
          }
        }
        // Reached for a channel missing from the source and for the low bytes of a widened one.
        // Alpha fills with 255, so a format without alpha converts as opaque.
        fMap[static_cast<size_t>(index)] = {-1, static_cast<uint8_t>(maximal ? 255 : 0)};
      }
    }
  }

  void ConvertRun(uint8_t* destination, const uint8_t* source, int count) const override {
    const int sourceBytes = Source()->BytesPerPixel();
    // fMap has one entry per destination byte, so its size is the destination stride.
    const int bytes = static_cast<int>(fMap.size());
    for (int i = 0; i < count; ++i, source += sourceBytes, destination += bytes)
      for (int k = 0; k < bytes; ++k) {
        const auto& m = fMap[static_cast<size_t>(k)];
        destination[k] = m.from >= 0 ? source[m.from] : m.fill;
      }
  }

 private:
  struct TByteSource {
    int from;
    uint8_t fill;
  };
  std::vector<TByteSource> fMap;
};

// Either format bit-packed: each destination channel comes from the source
// channel of the same letter through a table.
class TBitConvertor : public TConvertOperator {
 public:
  TBitConvertor(TCommonPixelFormat* source, TCommonPixelFormat* destination) : TConvertOperator(source, destination) {
    for (const auto& channel : destination->Channels()) {
      if (channel.Key() == u'X') continue;
      const TPixelChannel* from = source->ChannelFor(channel.Key());
      // All ones across the channel's width; shifting a 64-bit value by 64 is undefined, hence the
      // separate case.
      const uint64_t maxValue = channel.Bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << channel.Bits) - 1;
      if (!from) {
        // A destination alpha with no source alpha is set fully opaque in fFixed, which is ORed
        // into every pixel. Other missing channels stay 0.
        if (channel.Key() == u'A') fFixed |= maxValue << channel.Shift;
        continue;
      }
      TMapping mapping{from->Shift, from->Bits, channel.Shift, channel.Bits, {}};
      // A table only for source channels of at most 16 bits (at most 65536 entries); wider
      // channels call Scale for each pixel.
      if (from->Bits <= 16) {
        mapping.table.resize(size_t{1} << from->Bits);
        for (uint64_t v = 0; v < mapping.table.size(); ++v) mapping.table[v] = Scale(v, from->Bits, channel.Bits);
      }
      fMappings.push_back(std::move(mapping));
    }
  }

  // Equal widths copy; narrowing drops low bits; widening fills the new low
  // bits with ones, except that zero stays zero.
  static uint64_t Scale(uint64_t v, int from, int to) {
    // Example for 5 to 8 bits: 31 gives (31 << 3) | 7 = 255 and 1 gives 15. From 8 to 5 bits, 255
    // >> 3 gives 31.
    if (from == to) return v;
    if (from > to) return v >> (from - to);
    if (v == 0) return 0;
    const int extra = to - from;
    return (v << extra) | ((uint64_t{1} << extra) - 1);
  }

  void ConvertRun(uint8_t* destination, const uint8_t* source, int count) const override {
    const int sourceBytes = Source()->BytesPerPixel();
    const int bytes = Destination()->BytesPerPixel();
    for (int i = 0; i < count; ++i, source += sourceBytes, destination += bytes) {
      const uint64_t in = LoadPixel(source, sourceBytes);
      // Bits of 'X' channels and of missing non-alpha channels stay zero.
      uint64_t out = fFixed;
      for (const auto& m : fMappings) {
        const uint64_t mask = m.fromBits >= 64 ? ~uint64_t{0} : (uint64_t{1} << m.fromBits) - 1;
        const uint64_t v = (in >> m.fromShift) & mask;
        out |= (m.table.empty() ? Scale(v, m.fromBits, m.toBits) : m.table[v]) << m.toShift;
      }
      StorePixel(destination, bytes, out);
    }
  }

 private:
  struct TMapping {
    int fromShift, fromBits, toShift, toBits;
    std::vector<uint64_t> table;
  };
  std::vector<TMapping> fMappings;
  uint64_t fFixed = 0;
};

// "A8" or "Y8" to 24-bit colour (the byte three times) or to the 16-bit
// formats (the grey value packed as a 5-6-5 or 5-5-5 grey).
class TAYtoRGBConvertor : public TConvertOperator {
 public:
  using TConvertOperator::TConvertOperator;
  void ConvertRun(uint8_t* destination, const uint8_t* source, int count) const override {
    const int bytes = Destination()->BytesPerPixel();
    if (bytes == 3) {
      // All three bytes get the source byte, so the channel order of the destination does not
      // matter.
      for (int i = 0; i < count; ++i, destination += 3) destination[0] = destination[1] = destination[2] = source[i];
      return;
    }
    // Formats are compared by identity; any 2-byte destination other than FormatB5G6R5 takes the
    // 5-5-5 layout. Example: v = 200 gives five = 25 and v >> 2 = 50, so the packed value is (25
    // << 11) | (50 << 5) | 25 = 0xCE59.
    const bool sixBitGreen = Destination() == FormatB5G6R5();
    for (int i = 0; i < count; ++i, destination += 2) {
      const uint32_t v = source[i];
      const uint32_t five = v >> 3;
      const uint32_t packed = sixBitGreen ? (five << 11) | ((v >> 2) << 5) | five : (five << 10) | (five << 5) | five;
      destination[0] = static_cast<uint8_t>(packed);
      destination[1] = static_cast<uint8_t>(packed >> 8);
    }
  }
};

class TRGBToRGBA : public TConvertOperator {
 public:
  using TConvertOperator::TConvertOperator;
  void ConvertRun(uint8_t* destination, const uint8_t* source, int count) const override {
    for (int i = 0; i < count; ++i, source += 3, destination += 4) {
      destination[0] = source[0];
      destination[1] = source[1];
      destination[2] = source[2];
      // A source without alpha becomes opaque.
      destination[3] = 255;
    }
  }
};

class TRGBAToRGB : public TConvertOperator {
 public:
  using TConvertOperator::TConvertOperator;
  void ConvertRun(uint8_t* destination, const uint8_t* source, int count) const override {
    for (int i = 0; i < count; ++i, source += 4, destination += 3) {
      destination[0] = source[0];
      destination[1] = source[1];
      destination[2] = source[2];
    }
  }
};

// 16-bit sources widened by plain shifts (low bits zero).
class TR5G6B5ToBGR8 : public TConvertOperator {
 public:
  using TConvertOperator::TConvertOperator;
  void ConvertRun(uint8_t* destination, const uint8_t* source, int count) const override {
    for (int i = 0; i < count; ++i, source += 2, destination += 3) {
      const uint32_t v = source[0] | (source[1] << 8);
      // Multiplying by 8 or by 4 leaves the low bits zero, so the maximum of 31 becomes 248, not
      // 255 as Scale would give. The source's low bits go to destination byte 0.
      destination[0] = static_cast<uint8_t>((v & 0x1F) * 8);
      destination[1] = static_cast<uint8_t>(((v >> 5) & 0x3F) * 4);
      destination[2] = static_cast<uint8_t>(((v >> 11) & 0x1F) * 8);
    }
  }
};

class TX1R5G5B5ToBGR8 : public TConvertOperator {
 public:
  using TConvertOperator::TConvertOperator;
  void ConvertRun(uint8_t* destination, const uint8_t* source, int count) const override {
    for (int i = 0; i < count; ++i, source += 2, destination += 3) {
      const uint32_t v = source[0] | (source[1] << 8);
      destination[0] = static_cast<uint8_t>((v & 0x1F) * 8);
      destination[1] = static_cast<uint8_t>(((v >> 5) & 0x1F) * 8);
      destination[2] = static_cast<uint8_t>(((v >> 10) & 0x1F) * 8);
    }
  }
};

class TBGRAToPremulBGRA : public TConvertOperator {
 public:
  using TConvertOperator::TConvertOperator;
  void ConvertRun(uint8_t* destination, const uint8_t* source, int count) const override {
    for (int i = 0; i < count; ++i, source += 4, destination += 4) {
      const uint32_t alpha = source[3];
      // Zero and full alpha are handled apart because >> 8 divides by 256: 255 * 255 >> 8 gives
      // 254, not 255. Example: 255 at alpha 128 gives 32640 >> 8 = 127.
      if (alpha == 0) {
        std::memset(destination, 0, 4);
      } else if (alpha == 255) {
        std::memmove(destination, source, 4);
      } else {
        destination[0] = static_cast<uint8_t>((source[0] * alpha) >> 8);
        destination[1] = static_cast<uint8_t>((source[1] * alpha) >> 8);
        destination[2] = static_cast<uint8_t>((source[2] * alpha) >> 8);
        destination[3] = static_cast<uint8_t>(alpha);
      }
    }
  }
};

TString PairKey(TCommonPixelFormat* source, TCommonPixelFormat* destination) {
  // The registry finds converters only by this key, so two formats must never share a name.
  return source->Name() + u"->" + destination->Name();
}

class TConverterRegistry {
 public:
  static TConverterRegistry& Instance() {
    static TConverterRegistry registry;
    return registry;
  }

  const TConvertOperator* Get(TCommonPixelFormat* source, TCommonPixelFormat* destination) {
    // The lock covers both the lookup and the insertion, so two threads asking for the same pair
    // get the same converter.
    std::lock_guard guard(fLock);
    const TString key = PairKey(source, destination);
    // A converter stays in the registry for the registry's life, so the pointer returned here
    // stays valid for that long.
    if (TEntry* entry = fConverters.Find(key)) return entry->Converter.get();
    std::unique_ptr<TConvertOperator> converter;
    if (source == destination)
      converter = std::make_unique<TDirectConvertor>(source, destination);
    else if (source->BitPacked() || destination->BitPacked())
      converter = std::make_unique<TBitConvertor>(source, destination);
    else
      converter = std::make_unique<TByteConvertor>(source, destination);
    return Add(std::move(converter));
  }

 private:
  TConverterRegistry() {
    // Runs once, on the first call of Instance, since the registry is a function-local static.
    for (const char* from : {"A8", "Y8"})
      for (const char* to : {"R8G8B8", "B8G8R8", "B5G6R5", "B5G5R5X1"}) Register<TAYtoRGBConvertor>(from, to);
    Register<TRGBToRGBA>("R8G8B8", "A8R8G8B8");
    Register<TRGBToRGBA>("B8G8R8", "A8B8G8R8");
    Register<TRGBToRGBA>("R8G8B8", "A8r8g8b8");
    Register<TRGBToRGBA>("B8G8R8", "A8b8g8r8");
    Register<TRGBAToRGB>("A8R8G8B8", "R8G8B8");
    Register<TRGBAToRGB>("A8B8G8R8", "B8G8R8");
    Register<TR5G6B5ToBGR8>("R5G6B5", "R8G8B8");
    Register<TX1R5G5B5ToBGR8>("X1R5G5B5", "R8G8B8");
    Register<TBGRAToPremulBGRA>("A8R8G8B8", "A8r8g8b8");
    Register<TBGRAToPremulBGRA>("A8B8G8R8", "A8b8g8r8");
  }

  template <typename Converter>
  void Register(const char* from, const char* to) {
    Add(std::make_unique<Converter>(PixelFormat(std::string_view(from)), PixelFormat(std::string_view(to))));
  }

  const TConvertOperator* Add(std::unique_ptr<TConvertOperator> converter) {
    // FindOrAdd followed by assignment replaces, and destroys, any converter already stored under
    // the key. Get calls Add only after a miss.
    TEntry* entry = fConverters.FindOrAdd(PairKey(converter->Source(), converter->Destination()));
    entry->Converter = std::move(converter);
    return entry->Converter.get();
  }

  struct TEntry : TKeyItem {
    using TKeyItem::TKeyItem;
    std::unique_ptr<TConvertOperator> Converter;
  };
  TCriticalSection fLock;
  THashListOf<TEntry> fConverters{251};
};

}  // namespace

const TConvertOperator* GetConverter(TCommonPixelFormat* source, TCommonPixelFormat* destination) {
  // Both formats must be given; the key is built from their names.
  ZEL_ASSERT(source != nullptr && destination != nullptr, "GetConverter - Format not Assigned");
  return TConverterRegistry::Instance().Get(source, destination);
}

}  // namespace zel
