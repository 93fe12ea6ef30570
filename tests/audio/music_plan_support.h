// Music plans from project text: the show source and the music source the
// player builds, and the composite descriptions they hold read back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/composite_params.h"
#include "audio/music_source.h"
#include "show/show_project_support.h"
#include "show/zel_source.h"

namespace zel::music_testing {

using show_testing::ParseProject;

// A show source that owns its document; the music source over it.
struct TMusicPlan {
  std::unique_ptr<TZelSource> source;
  std::unique_ptr<TZelMusicSource> music;
};

inline std::unique_ptr<TZelSource> SourceOf(const std::string& text) {
  return std::make_unique<TZelSource>(nullptr, false, ParseProject(text).release(), true, u"zelplayer");
}

inline TMusicPlan PlanOf(const std::string& text, TZelMusicSource::TFileLength lengths = {}) {
  TMusicPlan plan;
  plan.source = SourceOf(text);
  plan.music = std::make_unique<TZelMusicSource>(*plan.source, std::move(lengths));
  return plan;
}

// A description read back as the composite decoder reads it.
inline std::unique_ptr<TCompositeParams> Described(const TString& description) {
  auto params = std::make_unique<TCompositeParams>();
  EXPECT_TRUE(ReadCompositeDescription(description, *params)) << StringToUtf8(description);
  return params;
}

using TPoints = std::vector<TVolumeItem>;
inline std::vector<TPoints> Envelopes(const TCompositeItem& item) {
  std::vector<TPoints> envelopes;
  for (const auto& envelope : item.Volumes.Envelopes) envelopes.push_back(envelope->Items);
  return envelopes;
}

}  // namespace zel::music_testing
