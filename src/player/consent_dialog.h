// Asking the viewer whether a show may start something: the question, the
// three answers, and the dialog behind an interface (SDL's message box in
// the player, a scripted one in tests).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zel {

enum class TConsentAnswer : uint8_t { RunOnce, Always, DontRun };

struct TConsentQuestion {
  // The show's file, as the viewer knows it.
  std::string show;
  // Exactly what would run or open (DescribeTarget).
  std::string what;
};

// The dialog's caption and text, and its buttons in the order shown.
extern const char* const kConsentCaption;
std::string ConsentMessage(const TConsentQuestion& question);
extern const char* const kRunOnceButton;  // "Run once"
extern const char* const kAlwaysButton;   // "Always for this show"
extern const char* const kDontRunButton;  // "Don't run"

class TConsentDialog {
 public:
  virtual ~TConsentDialog() = default;
  // The viewer's answer; DontRun when the dialog cannot be shown or is
  // closed without one.
  virtual TConsentAnswer Ask(const TConsentQuestion& question) = 0;
};

// What a scripted dialog was asked and will answer, kept by the test.
struct TConsentScript {
  // Answers in order; DontRun once they run out.
  std::deque<TConsentAnswer> answers;
  std::vector<TConsentQuestion> asked;
};

class TScriptedConsentDialog final : public TConsentDialog {
 public:
  explicit TScriptedConsentDialog(TConsentScript& script) : fScript(script) {}
  TConsentAnswer Ask(const TConsentQuestion& question) override;

 private:
  TConsentScript& fScript;
};

}  // namespace zel
