// The sound card's keeper: a card found gone is closed, the mix is dropped
// at the clock's pace meanwhile (so the frames played, and the show clock,
// go on), the card is tried again less and less often, and once it opens
// the mix is its own again.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/output_keeper.h"

namespace zel {
namespace {

class TFakePort : public TOutputPort {
 public:
  bool Open() override {
    opens.push_back(now);
    connected = openable;
    return openable;
  }
  void Close() override { ++closes; }
  bool Connected() override { return connected; }

  uint64_t now = 0;
  bool connected = true;
  bool openable = false;
  int closes = 0;
  std::vector<uint64_t> opens;
};

class OutputKeeper : public ::testing::Test {
 protected:
  // Steps the keeper every kStepMs up to the time.
  void RunTo(uint64_t ms) {
    while (fPort.now < ms) {
      fPort.now += TOutputKeeper::kStepMs;
      fKeeper.Step(fPort.now);
    }
  }

  TFakePort fPort;
  int64_t fMixed = 0;
  TOutputKeeper fKeeper{fPort, [this](int16_t*, int64_t frames) { fMixed += frames; }, 44100};
};

TEST_F(OutputKeeper, AConnectedCardIsLeftAlone) {
  RunTo(5000);
  EXPECT_FALSE(fKeeper.Lost());
  EXPECT_EQ(fMixed, 0);
  EXPECT_EQ(fPort.closes, 0);
  EXPECT_TRUE(fPort.opens.empty());
}

TEST_F(OutputKeeper, WhileTheCardIsGoneTheMixIsDroppedAtTheClocksPace) {
  RunTo(1000);
  fPort.connected = false;
  RunTo(1020);
  EXPECT_TRUE(fKeeper.Lost());
  EXPECT_EQ(fPort.closes, 1);
  RunTo(1520);
  // Half a second of frames, to the frame.
  EXPECT_EQ(fMixed, 22050);
  RunTo(11020);
  EXPECT_EQ(fMixed, 441000);
  EXPECT_EQ(fKeeper.DroppedFrames(), 441000);
}

TEST_F(OutputKeeper, TheCardIsTriedAgainLessOftenAndTakesTheMixBackWhenItOpens) {
  fPort.connected = false;
  RunTo(20);
  RunTo(20 + 2000 + 4000 + 8000);
  EXPECT_EQ(fPort.opens, (std::vector<uint64_t>{2020, 6020, 14020}));
  fPort.openable = true;
  RunTo(14020 + 16000);
  EXPECT_EQ(fPort.opens.back(), 30020u);
  EXPECT_FALSE(fKeeper.Lost());
  const int64_t mixed = fMixed;
  EXPECT_EQ(mixed, 30000 * 44100 / 1000);
  RunTo(40000);
  EXPECT_EQ(fMixed, mixed);
  // Gone again: the retries start short again.
  fPort.connected = false;
  fPort.openable = false;
  RunTo(40020);
  RunTo(42020);
  EXPECT_EQ(fPort.opens.back(), 42020u);
}

}  // namespace
}  // namespace zel
