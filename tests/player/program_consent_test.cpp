// The guarded launcher with the viewer's consent: nothing a show names
// starts without it (marker files stay absent), "Run once", "Always for
// this show" (remembered by the show's content in the configuration
// folder, across players) and "Don't run" (asked once, logged once); the
// policies that decide without asking; the addresses that are free; the
// documents and programs the rules refuse whatever the answer; and the
// same command at most once a second.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "launch_test_support.h"
#include "log_capture.h"
#include "player/actions.h"
#include "player/consent_dialog.h"
#include "player/consent_store.h"
#include "player/guarded_launcher.h"
#include "player/program_consent.h"
#include "player/show_identity.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::LineCount;
using testing_support::LinesSoon;
using testing_support::ReadText;
using testing_support::TLaunchFolder;
using testing_support::TLogCapture;
using testing_support::TRecordingStarter;
using testing_support::WriteScript;
using testing_support::WriteText;

// A show file with a script and a document beside it, a configuration
// folder of its own, and a launcher whose starter records (or, with
// RealStarter, starts for real) and whose dialog answers from a script.
class Consent : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(fRoot.path.empty());
    fs::create_directories(fRoot.path / "show");
    WriteText(ShowFile(), "[Main]\nopt_slidescount=1\n");
    WriteScript(InShow("tool.sh"), "echo ran >> '" + Marker() + "'\n");
    WriteText(InShow("notes.txt"), "notes\n");
    fConsent = MakeConsent(fScript);
    fLauncher = std::make_unique<TGuardedLauncher>(*fConsent, fClock, std::make_unique<TRecordingStarter>(fStarted));
    fLauncher->SetShowFolder(fRoot.File("show"));
  }
  std::unique_ptr<TProgramConsent> MakeConsent(TConsentScript& script, TProgramPolicy policy = TProgramPolicy::Ask) {
    auto consent = std::make_unique<TProgramConsent>(std::make_unique<TScriptedConsentDialog>(script),
                                                     TConsentStore(fRoot.File("config/zelplayer")));
    consent->SetPolicy(policy, "the test's policy");
    consent->SetShow(ShowFile());
    return consent;
  }
  void RealStarter() { fLauncher->SetStarter(MakeSystemStarter()); }

  std::string ShowFile() const { return fRoot.File("show/show.zel"); }
  std::string InShow(const std::string& name) const { return fRoot.File("show/" + name); }
  std::string Marker() const { return fRoot.File("marker"); }
  std::string Real(const std::string& path) const { return fs::canonical(path).string(); }

  TRunResult Run(const char16_t* text) { return RunApplication(text, Utf8ToString(fRoot.File("show/")), *fLauncher); }
  std::vector<std::string> StartedPaths() const {
    std::vector<std::string> paths;
    for (const TLaunchTarget& target : fStarted) paths.push_back(target.path);
    return paths;
  }
  std::vector<std::string> Asked() const {
    std::vector<std::string> asked;
    for (const TConsentQuestion& question : fScript.asked) asked.push_back(question.what);
    return asked;
  }

  TLogCapture fLog;
  TLaunchFolder fRoot;
  TVirtualClock fClock{100000};
  TConsentScript fScript;
  std::vector<TLaunchTarget> fStarted;
  std::unique_ptr<TProgramConsent> fConsent;
  std::unique_ptr<TGuardedLauncher> fLauncher;
};

TEST_F(Consent, WithoutConsentNothingRunsAndNoFileChanges) {
  RealStarter();
  fScript.answers = {TConsentAnswer::DontRun};
  EXPECT_EQ(Run(u"tool.sh"), TRunResult::Failed);
  EXPECT_EQ(Run(u"tool.sh"), TRunResult::Failed);
  fClock.Advance(5000);
  EXPECT_EQ(Run(u"tool.sh"), TRunResult::Failed);
  // Asked once, naming exactly what would run, and for which show.
  ASSERT_EQ(fScript.asked.size(), 1u);
  EXPECT_EQ(fScript.asked[0].what, "the program " + Real(InShow("tool.sh")));
  EXPECT_EQ(fScript.asked[0].show, ShowFile());
  EXPECT_NE(ConsentMessage(fScript.asked[0]).find(fScript.asked[0].what), std::string::npos);
  EXPECT_EQ(fLog.Containing("Consent: not starting the program"), 1);
  // A document is asked about on its own; the answer runs out: Don't run.
  EXPECT_EQ(OpenDocument(u"notes.txt", *fLauncher), TRunResult::Failed);
  EXPECT_EQ(Asked().back(), "the document " + Real(InShow("notes.txt")));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(Marker()));
}

TEST_F(Consent, RunOnceStartsThisTimeAndAsksAgainNextTime) {
  fScript.answers = {TConsentAnswer::RunOnce, TConsentAnswer::RunOnce, TConsentAnswer::DontRun};
  EXPECT_EQ(Run(u"tool.sh a"), TRunResult::Started);
  fClock.Advance(1000);
  EXPECT_EQ(Run(u"tool.sh a"), TRunResult::Started);
  fClock.Advance(1000);
  EXPECT_EQ(Run(u"tool.sh a"), TRunResult::Failed);
  EXPECT_EQ(fScript.asked.size(), 3u);
  EXPECT_EQ(Asked()[0], "the program " + Real(InShow("tool.sh")) + " a");
  ASSERT_EQ(fStarted.size(), 2u);
  EXPECT_EQ(fStarted[0].arguments, std::vector<std::string>{"a"});
}

TEST_F(Consent, AlwaysIsRememberedForTheShowAcrossPlayers) {
  fScript.answers = {TConsentAnswer::Always};
  EXPECT_EQ(Run(u"tool.sh"), TRunResult::Started);
  fClock.Advance(1000);
  EXPECT_EQ(OpenDocument(u"notes.txt", *fLauncher), TRunResult::Started);
  EXPECT_EQ(fScript.asked.size(), 1u);
  // The configuration file holds the show's content hash.
  const fs::path store = fRoot.File("config/zelplayer/trusted-shows");
  EXPECT_EQ(ReadText(store), ShowContentHash(ShowFile()) + "\n");
  EXPECT_EQ(ShowContentHash(ShowFile()).size(), 64u);
  EXPECT_EQ(fs::status(fRoot.File("config/zelplayer")).permissions() & fs::perms::all, fs::perms::owner_all);

  // Another player, the same show (moved elsewhere): not asked.
  TConsentScript second;
  fs::copy_file(ShowFile(), fRoot.File("moved.zel"));
  auto again = MakeConsent(second);
  again->SetShow(fRoot.File("moved.zel"));
  EXPECT_TRUE(again->Allows("the program x"));
  EXPECT_TRUE(second.asked.empty());
  // A show whose content changed is another show.
  WriteText(fRoot.File("moved.zel"), "[Main]\nopt_slidescount=2\n");
  auto changed = MakeConsent(second);
  changed->SetShow(fRoot.File("moved.zel"));
  EXPECT_FALSE(changed->Allows("the program x"));
  EXPECT_EQ(second.asked.size(), 1u);
}

TEST_F(Consent, TheSwitchesDecideWithoutAsking) {
  RealStarter();
  fConsent->SetPolicy(TProgramPolicy::Deny, "--deny-programs");
  EXPECT_EQ(Run(u"tool.sh"), TRunResult::Failed);
  EXPECT_EQ(Run(u"tool.sh"), TRunResult::Failed);
  EXPECT_EQ(fLog.Containing("Consent: not starting the program " + Real(InShow("tool.sh")) + ": --deny-programs"), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(Marker()));
  fConsent->SetPolicy(TProgramPolicy::Allow, "--allow-programs");
  EXPECT_EQ(Run(u"tool.sh"), TRunResult::Started);
  EXPECT_TRUE(LinesSoon(Marker(), 1));
  EXPECT_TRUE(fScript.asked.empty());
}

TEST_F(Consent, OnlyWebAndMailAddressesReachTheOpenerWithoutConsent) {
  EXPECT_EQ(OpenWebSite(u"example.org", *fLauncher), TRunResult::Started);
  EXPECT_EQ(OpenWebSite(u"HTTPS://example.org/a", *fLauncher), TRunResult::Started);
  EXPECT_EQ(WriteEmail(u"me@example.org", *fLauncher), TRunResult::Started);
  for (const char16_t* address : {u"smb://server/share", u"javascript:alert(1)",
                                  u"file:///usr/share/applications/x.desktop", u"data:text/html,x"}) {
    EXPECT_EQ(OpenDocument(address, *fLauncher), TRunResult::Failed) << StringToUtf8(address);
  }
  EXPECT_EQ(StartedPaths(),
            (std::vector<std::string>{"http://example.org", "HTTPS://example.org/a", "mailto:me@example.org"}));
  for (const TLaunchTarget& target : fStarted) EXPECT_EQ(target.kind, TTargetKind::Address);
  // Only the scheme that may be allowed was asked about.
  EXPECT_EQ(Asked(), std::vector<std::string>{"the address smb://server/share"});
}

TEST_F(Consent, TheRulesRefuseWhateverTheAnswer) {
  fConsent->SetPolicy(TProgramPolicy::Allow, "--allow-programs");
  WriteText(fRoot.File("outside.txt"), "x");
  WriteText(InShow("app.desktop"), "[Desktop Entry]\nExec=touch x\n");
  fs::create_symlink("/bin/sh", InShow("viewer"));
  fs::create_symlink(fRoot.File("outside.txt"), InShow("link.txt"));
  for (const char16_t* text : {u"../outside.txt", u"app.desktop", u"link.txt", u"viewer -c x"}) {
    EXPECT_EQ(Run(text), TRunResult::Failed) << StringToUtf8(text);
  }
  EXPECT_TRUE(fStarted.empty());
  EXPECT_EQ(fLog.Containing("Launcher: refused the document"), 3);
  EXPECT_EQ(fLog.Containing("a prohibited command"), 1);
}

TEST_F(Consent, TheSameCommandStartsAtMostOnceASecond) {
  fConsent->SetPolicy(TProgramPolicy::Allow, "--allow-programs");
  for (int i = 0; i < 5; ++i) Run(u"tool.sh");
  EXPECT_EQ(fStarted.size(), 1u);
  fClock.Advance(999);
  Run(u"tool.sh");
  EXPECT_EQ(fStarted.size(), 1u);
  // Another command is another count.
  Run(u"tool.sh other");
  EXPECT_EQ(fStarted.size(), 2u);
  fClock.Advance(1);
  Run(u"tool.sh");
  EXPECT_EQ(fStarted.size(), 3u);
  EXPECT_EQ(fLog.Containing("less than a second ago"), 1);
  // Nobody is asked for a start that would be refused anyway.
  fConsent->SetPolicy(TProgramPolicy::Ask, "asked");
  Run(u"tool.sh");
  EXPECT_TRUE(fScript.asked.empty());
}

TEST(ConsentStore, TrustsByHashInAFileOfItsOwn) {
  TLaunchFolder root;
  TConsentStore store(root.File("a/b"));
  EXPECT_EQ(store.FileName(), root.File("a/b/trusted-shows"));
  EXPECT_FALSE(store.Trusted("abc"));
  EXPECT_TRUE(store.Trust("abc"));
  EXPECT_TRUE(store.Trust("abc"));
  EXPECT_TRUE(store.Trust("def"));
  EXPECT_TRUE(store.Trusted("abc"));
  EXPECT_FALSE(store.Trusted("ab"));
  EXPECT_FALSE(store.Trusted(""));
  EXPECT_FALSE(store.Trust(""));
  EXPECT_EQ(ReadText(store.FileName()), "abc\ndef\n");
  EXPECT_EQ(fs::status(store.FileName()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The environment's folder.
  setenv("XDG_CONFIG_HOME", root.File("xdg").c_str(), 1);
  EXPECT_EQ(TConsentStore::DefaultFolder(), root.File("xdg") + "/zelplayer/");
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace zel
