// The composite description fuzz entry point in every test run: the
// committed seed corpus, the seeds made here, then random mutations of them
// all. With ZEL_FUZZ_SEEDS set to a folder, the seeds made here are written
// there (that is how the committed corpus was made).
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio/composite_params.h"
#include "fuzz_driver.h"

namespace zel::fuzzing {
namespace {

// Adds the item through params.AddItem and fills its four placement fields. It returns the item so
// that a caller can chain on its Volumes, as the first and third descriptions do.
TCompositeItem& AddItem(TCompositeParams& params, TStringView name, int32_t timeLine, int32_t begin, int32_t duration) {
  TCompositeItem& item = params.AddItem();
  item.FileName = name;
  item.TimeLine = timeLine;
  item.BeginTime = begin;
  item.Duration = duration;
  return item;
}

// Most seeds are written by WriteCompositeDescription from parameters, so they stay readable as
// the writer changes. All are turned into UTF-8 because the entry point takes bytes and reads them
// back with Utf8ToString.
std::vector<std::string> Seeds() {
  std::vector<TString> texts;
  {
    TCompositeParams params;
    params.Duration = 600;
    AddItem(params, u"a.wav", 0, 0, 300);
    AddItem(params, u"b.wav", 200, 20, 300).Volumes.AddEnvelope().Add(0, 0);
    // The chained envelope reference is not kept, so the second point, at time 100, is added
    // through Items[1].
    params.Items[1]->Volumes[0].Add(100, 1000);
    texts.push_back(WriteCompositeDescription(params));
  }
  {
    TCompositeParams params;
    params.Duration = 400;
    AddItem(params, u"mono8.wav", 0, 0, 100);
    // missing.wav is not among the fuzz entry point's members, and bad.wav there is noise rather
    // than a WAV file, so both stand for members that fail to open.
    AddItem(params, u"missing.wav", 50, 0, 100);
    AddItem(params, u"float.wav", 120, 10, 200);
    AddItem(params, u"six.wav", 150, 0, 100);
    AddItem(params, u"bad.wav", 10, 0, 50);
    params.MainVolumes().AddEnvelope().Add(0, 1000);
    params.MainVolumes()[0].Add(300, 0);
    texts.push_back(WriteCompositeDescription(params));
    // Two parts one after the other.
    texts.push_back(texts[0] + texts.back());
  }
  {
    TCompositeParams params;
    params.Duration = 5200;
    AddItem(params, u"a.wav", 5100, 0, 15);
    // Negative time line and begin values, and a large envelope value, also go through the writer.
    AddItem(params, u"a.wav", -100, 50, 300);
    AddItem(params, u"b.wav", 0, -20, 2000).Volumes.AddEnvelope().Add(10, 2000000);
    texts.push_back(WriteCompositeDescription(params));
  }
  const TString guid = kCompositeGuid;
  texts.push_back(guid +
                  u"[Main]/nDuration=300/n[0]/nFileName=a.wav/nDuration=300/nFadeCount=1000000/n"
                  u"[Vol_0_7_0]/n0=0/n1=500/n[Vol_0_0_0]/n0=10/n1=x/n");
  texts.push_back(guid + u"[Main]/nDuration=100/n[0]/nFileName=a//b.wav/nDuration=100/n/");
  // This text has no GUID, so the entry point puts one in front. What follows it is also what
  // ParseVolumeParamsText reads there: comma-separated colon pairs with a junk entry.
  texts.push_back(u"44100:65536,88200:0,junk,1:2");
  std::vector<std::string> inputs;
  for (const auto& text : texts) inputs.push_back(StringToUtf8(text));
  return inputs;
}

TEST(CompositeFuzz, SeedCorpus) {
  const auto made = Seeds();
  const char* folder = std::getenv("ZEL_FUZZ_SEEDS");
  for (size_t i = 0; i < made.size(); ++i) {
    if (folder) std::ofstream(std::string(folder) + "/composite_" + std::to_string(i), std::ios::binary) << made[i];
    EXPECT_EQ(Feed(made[i]), 0);
  }
  const auto committed = Corpus(ZEL_COMPOSITE_CORPUS);
  // Only the counts are compared, not the contents, so the committed corpus cannot hold fewer
  // inputs than Seeds makes.
  ASSERT_GE(committed.size(), made.size());
  for (const auto& input : committed) EXPECT_EQ(Feed(input), 0);
}

TEST(CompositeFuzz, RandomMutations) {
  auto inputs = Corpus(ZEL_COMPOSITE_CORPUS);
  for (auto& seed : Seeds()) inputs.push_back(std::move(seed));
  static const char kAlphabet[] = "[]=/n_0123456789-:,VolMainDurationFileNameTimeLineBeginFadeCount.wav";
  // sizeof counts the terminating NUL, so subtracting one keeps NUL out of the insertable bytes.
  // The alphabet's keys and brackets make inserts likely to form section and key names. The fixed
  // seed repeats the same 1500 inputs on every run.
  FeedMutations(inputs, std::string(kAlphabet, sizeof kAlphabet - 1), 1500, 20240612);
}

}  // namespace
}  // namespace zel::fuzzing
