// The message codes' numbers, which the threads' queues carry, and the way
// back from a number to the engine's code.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "player/engine_messages.h"

namespace zel {
namespace {

TEST(EngineMessageCodes, TheNumbersStayAsTheQueuesKnowThem) {
  EXPECT_EQ(CodeNumber(TEngineMessage::Mouse), 11u);
  EXPECT_EQ(CodeNumber(TEngineMessage::GrabFrame), 13u);
  EXPECT_EQ(CodeNumber(TEngineMessage::CloseDialog), 15u);
  EXPECT_EQ(CodeNumber(TEngineMessage::OpenHelp), 16u);
  EXPECT_EQ(CodeNumber(TEngineMessage::SlideWindow), 101u);
  EXPECT_EQ(CodeNumber(TEngineMessage::Open), 102u);
  EXPECT_EQ(CodeNumber(TEngineMessage::Pause), 103u);
  EXPECT_EQ(CodeNumber(TViewerMessage::FirstFrame), 1u);
  EXPECT_EQ(CodeNumber(TViewerMessage::Position), 2u);
  EXPECT_EQ(CodeNumber(TViewerMessage::Action), 12u);
  EXPECT_EQ(CodeNumber(TViewerMessage::GrabbedFrame), 14u);
  EXPECT_EQ(CodeNumber(TViewerMessage::WindowGeometry), 17u);
}

TEST(EngineMessageCodes, EveryEngineCodeComesBackFromItsNumber) {
  for (TEngineMessage code :
       {TEngineMessage::Mouse, TEngineMessage::GrabFrame, TEngineMessage::CloseDialog, TEngineMessage::OpenHelp,
        TEngineMessage::SlideWindow, TEngineMessage::Open, TEngineMessage::Pause}) {
    const std::optional<TEngineMessage> back = EngineMessageOf(CodeNumber(code));
    ASSERT_TRUE(back.has_value()) << CodeNumber(code);
    EXPECT_EQ(*back, code);
  }
}

TEST(EngineMessageCodes, NumbersOfNoEngineMessageNameNone) {
  // The viewer's numbers among them: they never go to the engine.
  for (uint32_t number : {0u, 1u, 2u, 12u, 14u, 17u, 100u, 104u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(EngineMessageOf(number).has_value()) << number;
  }
}

}  // namespace
}  // namespace zel
