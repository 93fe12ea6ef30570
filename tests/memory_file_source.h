// Package entries held in memory by name, for tests that open pictures and
// projects through a file accessor without writing files.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/streams.h"
#include "package/file_source.h"

namespace zel::testing_support {

class TMemoryFileSource : public TFileSource {
 public:
  explicit TMemoryFileSource(std::map<TString, std::string> files) : fFiles(std::move(files)) {}
  std::unique_ptr<TStream> Open(TStringView name) override {
    const auto found = fFiles.find(TString(name));
    if (found == fFiles.end()) return nullptr;
    return std::make_unique<TStringStream>(found->second);
  }

 private:
  std::map<TString, std::string> fFiles;
};

}  // namespace zel::testing_support
