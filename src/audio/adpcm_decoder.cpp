/*
 * Decodes Microsoft ADPCM blocks to 16-bit samples and converts between the wave format's extra
 * bytes and TAdpcmFormat. DecodeAdpcmBlocks cuts the input into BlockAlign-sized blocks for
 * DecodeAdpcmBlock. That function fills one TChannelState per channel from the block header, then
 * runs every 4-bit code through ExpandNibble, which predicts from the two newest samples and
 * adapts the step. AdpcmSamplesInBlock and AdpcmFrameCount give sample counts without decoding,
 * for lengths and seeking.
 */
#include "audio/adpcm_decoder.h"

#include <algorithm>
#include <limits>

namespace zel {

const std::array<TAdpcmCoefficients, TAdpcmFormat::kMaxCoefficients> kStandardAdpcmCoefficients = {
    {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};

namespace {

// How the step size follows each 4-bit code (in 1/256).
constexpr std::array<int32_t, 16> kAdaptation = {230, 230, 230, 230, 307, 409, 512, 614,
                                                 768, 614, 512, 409, 307, 230, 230, 230};
// The step never drops below this.
constexpr int64_t kMinDelta = 16;
// Nor grows past this, so that the next step (x 768 / 256) and the code's
// product (x 8) stay far inside 64 bits; a damaged block saturates instead.
constexpr int64_t kMaxDelta = std::numeric_limits<int32_t>::max() / 768;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int16_t Le16s(const uint8_t* p) { return static_cast<int16_t>(Le16(p)); }

// Holds one channel's predictor during a block: the coefficients and step from the header, then
// the two latest output samples, which each code updates.
struct TChannelState {
  int64_t Coef1 = 0;
  int64_t Coef2 = 0;
  int64_t Delta = 0;
  int64_t Sample1 = 0;  // the newest sample
  int64_t Sample2 = 0;
};

int16_t ClampSample(int64_t value) {
  return static_cast<int16_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// One 4-bit code to the next sample. The prediction divides by 256
// rounding toward zero, the step adapts by a table.
int16_t ExpandNibble(TChannelState& state, uint8_t code) {
  // Integer division truncates toward zero: a sum of -300 gives -1, not -2.
  const int64_t prediction = (state.Sample1 * state.Coef1 + state.Sample2 * state.Coef2) / 256;
  // Codes 8 to 15 are negative: 9 gives -7 and 15 gives -1.
  const int64_t signedCode = code >= 8 ? code - 16 : code;
  const int16_t sample = ClampSample(prediction + signedCode * state.Delta);
  state.Sample2 = state.Sample1;
  state.Sample1 = sample;
  // The table is indexed by the unsigned code; with a step of 256, code 4 gives (307 x 256) >> 8 =
  // 307.
  state.Delta = std::clamp<int64_t>((kAdaptation[code] * state.Delta) >> 8, kMinDelta, kMaxDelta);
  return sample;
}

// Reads the per-channel headers; false on a bad predictor index.
bool ReadBlockHeader(std::span<const uint8_t> block, const TAdpcmFormat& format, TChannelState* states) {
  const int32_t channels = format.Channels;
  for (int32_t c = 0; c < channels; ++c) {
    const uint8_t predictor = block[c];
    // An index at or past the count would reach coefficient pairs the file did not supply, so the
    // block is refused.
    if (predictor >= format.CoefficientCount) return false;
    TChannelState& state = states[c];
    state.Coef1 = format.Coefficients[predictor].Coef1;
    state.Coef2 = format.Coefficients[predictor].Coef2;
    // With c channels, the header has the predictor bytes at 0, then the steps, the newest samples
    // and the older samples, two bytes each per channel; the caller has already checked that the
    // block holds all 7 x c bytes.
    state.Delta = Le16s(&block[channels + 2 * c]);
    state.Sample1 = Le16s(&block[3 * channels + 2 * c]);
    state.Sample2 = Le16s(&block[5 * channels + 2 * c]);
  }
  return true;
}

}  // namespace

int32_t AdpcmSamplesInBlock(int32_t blockBytes, int32_t channels) {
  // Example: a mono block of 256 bytes gives 2 + 249 x 2 = 500; a stereo block of 512 gives 2 +
  // 498 x 2 / 2 = 500.
  if (channels < 1 || channels > 2 || blockBytes < 7 * channels) return 0;
  return 2 + (blockBytes - 7 * channels) * 2 / channels;
}

int64_t AdpcmFrameCount(int64_t dataSize, const TAdpcmFormat& format) {
  if (dataSize <= 0 || format.BlockAlign <= 0) return 0;
  const int64_t blocks = dataSize / format.BlockAlign;
  // Example: 600 bytes of 256-byte mono blocks with 500 samples each are 2 whole blocks plus a
  // rest of 88, which gives 2 + 81 x 2 = 164, so 1164 frames in all; a rest shorter than the
  // headers adds nothing.
  const int32_t rest = static_cast<int32_t>(dataSize % format.BlockAlign);
  const int32_t last = rest >= format.HeaderSize() ? AdpcmSamplesInBlock(rest, format.Channels) : 0;
  return blocks * format.SamplesPerBlock + std::min(last, format.SamplesPerBlock);
}

bool ReadAdpcmFormat(const TWaveFormat& format, const TExtraFormat& extra, TAdpcmFormat& result) {
  // The result is cleared first, so a refused format leaves nothing half filled.
  result = TAdpcmFormat();
  if (format.Channels < 1 || format.Channels > 2) return false;
  if (format.BlockAlign < 7 * format.Channels || format.BlockAlign > TAdpcmFormat::kMaxBlockAlign) return false;
  result.Channels = format.Channels;
  result.BlockAlign = format.BlockAlign;
  const int32_t room = AdpcmSamplesInBlock(format.BlockAlign, format.Channels);
  const int32_t samples = Le16(&extra[0]);
  // 0 (some writers leave it out) means all the block holds.
  result.SamplesPerBlock = samples == 0 ? room : samples;
  if (result.SamplesPerBlock < 2 || result.SamplesPerBlock > room) return false;
  // Pairs beyond the seven kept are ignored rather than refused.
  result.CoefficientCount = std::min<int32_t>(Le16(&extra[2]), TAdpcmFormat::kMaxCoefficients);
  if (result.CoefficientCount == 0) return false;
  for (int32_t i = 0; i < result.CoefficientCount; ++i) {
    result.Coefficients[i] = {Le16s(&extra[4 + 4 * i]), Le16s(&extra[6 + 4 * i])};
  }
  return true;
}

TExtraFormat MakeAdpcmExtra(int32_t samplesPerBlock, std::span<const TAdpcmCoefficients> coefficients) {
  TExtraFormat extra{};
  const size_t count = std::min<size_t>(coefficients.size(), TAdpcmFormat::kMaxCoefficients);
  auto put16 = [&](size_t at, int32_t value) {
    extra[at] = static_cast<uint8_t>(value & 0xFF);
    extra[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  };
  put16(0, samplesPerBlock);
  put16(2, static_cast<int32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    put16(4 + 4 * i, coefficients[i].Coef1);
    put16(6 + 4 * i, coefficients[i].Coef2);
  }
  return extra;
}

TAdpcmResult DecodeAdpcmBlock(std::span<const uint8_t> block, const TAdpcmFormat& format,
                              std::vector<int16_t>& output) {
  const int32_t channels = format.Channels;
  if (channels < 1 || channels > 2 || format.CoefficientCount < 1 ||
      format.CoefficientCount > TAdpcmFormat::kMaxCoefficients) {
    return TAdpcmResult::BadFormat;
  }
  // This is checked before the cast to int32_t, so a huge span cannot wrap.
  if (block.size() > static_cast<size_t>(TAdpcmFormat::kMaxBlockAlign)) return TAdpcmResult::BlockTooLarge;
  const int32_t blockBytes = static_cast<int32_t>(block.size());
  if (blockBytes < format.HeaderSize()) return TAdpcmResult::BlockTooShort;
  TChannelState states[2];
  if (!ReadBlockHeader(block, format, states)) return TAdpcmResult::BadPredictor;

  // The count is clamped to what the bytes hold, so a short last block yields fewer samples: a
  // 100-byte mono block gives 2 + 93 x 2 = 188 even when 500 are expected.
  const int32_t samples = std::min(std::max(format.SamplesPerBlock, 2), AdpcmSamplesInBlock(blockBytes, channels));
  const size_t start = output.size();
  // The output grows only after every check has passed, so a failed block appends nothing.
  output.resize(start + static_cast<size_t>(samples) * channels);
  int16_t* out = output.data() + start;
  // The older header sample comes out first, then the newer one.
  for (int32_t c = 0; c < channels; ++c) *out++ = static_cast<int16_t>(states[c].Sample2);
  for (int32_t c = 0; c < channels; ++c) *out++ = static_cast<int16_t>(states[c].Sample1);
  // The codes follow each other as the interleaved samples do: in stereo
  // one byte is one frame, in mono one byte is two samples.
  const int32_t codes = (samples - 2) * channels;
  const uint8_t* data = block.data() + format.HeaderSize();
  for (int32_t i = 0; i < codes; ++i) {
    const uint8_t byte = data[i / 2];
    // Even positions take the high nibble; in stereo, i % channels sends high nibbles to the left
    // state and low nibbles to the right, while in mono both go to the one state.
    const uint8_t code = (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
    *out++ = ExpandNibble(states[i % channels], code);
  }
  return TAdpcmResult::Ok;
}

int64_t DecodeAdpcmBlocks(std::span<const uint8_t> input, const TAdpcmFormat& format, bool final,
                          std::vector<int16_t>& output, TAdpcmResult* result) {
  if (result) *result = TAdpcmResult::Ok;
  if (format.BlockAlign <= 0) {
    if (result) *result = TAdpcmResult::BadFormat;
    return 0;
  }
  const size_t blockAlign = static_cast<size_t>(format.BlockAlign);
  size_t done = 0;
  while (done < input.size()) {
    const size_t length = std::min(blockAlign, input.size() - done);
    // A short tail waits for more input unless final: 600 bytes with a 256-byte align return 512
    // when not final and 600 when final.
    if (length < blockAlign && !final) break;
    const TAdpcmResult decoded = DecodeAdpcmBlock(input.subspan(done, length), format, output);
    if (decoded != TAdpcmResult::Ok) {
      if (result) *result = decoded;
      // The failing block's bytes stay unconsumed, while the blocks before it count as consumed.
      break;
    }
    done += length;
  }
  return static_cast<int64_t>(done);
}

}  // namespace zel
