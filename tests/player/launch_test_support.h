// What the tests of starting programs share: a folder of their own with
// harmless scripts that leave marker files, waiting for the markers, and a
// process starter that records instead of starting.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "player/process_starter.h"

namespace zel::testing_support {

// A fresh folder under the temporary folder, removed with everything in it.
struct TLaunchFolder {
  std::filesystem::path path = Make();
  ~TLaunchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  std::string File(const std::string& name) const { return (path / name).string(); }
  static std::filesystem::path Make() {
    std::string name = (std::filesystem::temp_directory_path() / "zel-launch-XXXXXX").string();
    return mkdtemp(name.data()) != nullptr ? std::filesystem::path(name) : std::filesystem::path();
  }
};

inline void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A shell script (executable) with the body after its "#!/bin/sh" line.
inline void WriteScript(const std::string& path, const std::string& body) {
  WriteText(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Started processes run on their own: waits (bounded) for a file to hold
// at least the number of lines.
inline bool LinesSoon(const std::filesystem::path& path, size_t lines = 1) {
  for (int i = 0; i < 1000; ++i) {
    const std::string text = ReadText(path);
    size_t count = 0;
    for (char c : text) count += c == '\n' ? 1 : 0;
    if (count >= lines) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

inline size_t LineCount(const std::filesystem::path& path) {
  size_t count = 0;
  for (char c : ReadText(path)) count += c == '\n' ? 1 : 0;
  return count;
}

// Records what would start; answers Started.
class TRecordingStarter final : public TProcessStarter {
 public:
  explicit TRecordingStarter(std::vector<TLaunchTarget>& started) : fStarted(started) {}
  TLaunchResult Start(const TLaunchTarget& target) override {
    fStarted.push_back(target);
    return TLaunchResult::Started;
  }

 private:
  std::vector<TLaunchTarget>& fStarted;
};

}  // namespace zel::testing_support
