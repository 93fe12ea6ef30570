// What a show's command names once looked for on the disk, and the rules
// it meets before the viewer is asked: which addresses are free, which
// documents may open (inside the show's folder, no programs or launchers,
// no way out through ".." or links) and which programs are refused by
// their real name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "launch_test_support.h"
#include "player/launch_rules.h"
#include "player/launch_target.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::TLaunchFolder;
using testing_support::WriteScript;
using testing_support::WriteText;

// A show folder with a document, a script and a folder of documents, and
// a folder beside it that is not the show's.
class LaunchFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(fRoot.path.empty());
    fs::create_directories(Show() / "docs");
    fs::create_directories(fRoot.path / "elsewhere");
    WriteText(ShowFile("notes.txt"), "notes\n");
    WriteText(ShowFile("docs/guide.pdf"), "%PDF-1.4\n");
    WriteScript(ShowFile("tool.sh"), "exit 0\n");
    WriteText((fRoot.path / "elsewhere" / "secret.txt").string(), "secret\n");
  }
  fs::path Show() const { return fRoot.path / "show"; }
  std::string ShowFile(const std::string& name) const { return (Show() / name).string(); }
  std::string Folder() const { return Show().string(); }

  TLaunchResult Resolve(const char16_t* program, const char16_t* parameters = u"", const std::string& working = {}) {
    return ResolveTarget(program, parameters, Utf8ToString(working), Folder(), fTarget);
  }
  // Resolves and judges; Refused when the name is not found at all.
  TLaunchCheck Judge(const char16_t* program) {
    if (Resolve(program) != TLaunchResult::Started) return TLaunchCheck::Refused;
    return JudgeTarget(fTarget, Folder()).check;
  }
  TLaunchTarget Document(const std::string& path) const { return {TTargetKind::Document, path, {}, {}}; }

  TLaunchFolder fRoot;
  TLaunchTarget fTarget;
};

// ---------------------------------------------------------------------------
// Looking for what a command names

TEST_F(LaunchFiles, RelativeNamesAreLookedForInTheWorkingFolderElseTheShowFolder) {
  ASSERT_EQ(Resolve(u"notes.txt"), TLaunchResult::Started);
  EXPECT_EQ(fTarget.kind, TTargetKind::Document);
  EXPECT_EQ(fTarget.path, ShowFile("notes.txt"));
  EXPECT_EQ(fTarget.folder, "");
  ASSERT_EQ(Resolve(u"\"guide.pdf\"", u"", ShowFile("docs")), TLaunchResult::Started);
  EXPECT_EQ(fTarget.path, ShowFile("docs/guide.pdf"));
  EXPECT_EQ(fTarget.folder, ShowFile("docs"));
  // The other platform's separators.
  ASSERT_EQ(Resolve(u"docs\\guide.pdf"), TLaunchResult::Started);
  EXPECT_EQ(fTarget.path, ShowFile("docs/guide.pdf"));
  ASSERT_EQ(Resolve(u"tool.sh", u"-a \"b c\" \"\""), TLaunchResult::Started);
  EXPECT_EQ(fTarget.kind, TTargetKind::Program);
  EXPECT_EQ(fTarget.arguments, (std::vector<std::string>{"-a", "b c", ""}));
}

TEST_F(LaunchFiles, MissingNamesAndFoldersAreReported) {
  EXPECT_EQ(Resolve(u"missing.txt"), TLaunchResult::FileNotFound);
  EXPECT_EQ(Resolve(u"no/such/file.txt"), TLaunchResult::PathNotFound);
  EXPECT_EQ(Resolve(u"notes.txt", u"", ShowFile("no-folder")), TLaunchResult::PathNotFound);
  EXPECT_EQ(Resolve(u" \"\" "), TLaunchResult::FileNotFound);
}

TEST_F(LaunchFiles, BareNamesAreLookedForOnThePathFirst) {
  const fs::path bin = fRoot.path / "bin";
  fs::create_directories(bin);
  WriteScript((bin / "zel-test-viewer").string(), "exit 0\n");
  WriteScript(ShowFile("zel-test-viewer"), "exit 0\n");
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
  const TLaunchResult result = Resolve(u"zel-test-viewer", u"x");
  setenv("PATH", saved.c_str(), 1);
  ASSERT_EQ(result, TLaunchResult::Started);
  EXPECT_EQ(fTarget.kind, TTargetKind::Program);
  EXPECT_EQ(fTarget.path, (bin / "zel-test-viewer").string());
}

TEST(LaunchTarget, AddressesAreTakenAsWrittenAndDescribedExactly) {
  TLaunchTarget target;
  ASSERT_EQ(ResolveTarget(u"HTTPS://example.org/a b", u"", u"", "/nowhere", target), TLaunchResult::Started);
  EXPECT_EQ(target.kind, TTargetKind::Address);
  EXPECT_EQ(target.path, "HTTPS://example.org/a b");
  EXPECT_EQ(AddressScheme(target.path), "https");
  EXPECT_EQ(DescribeTarget(target), "the address HTTPS://example.org/a b");
  // A drive letter is no scheme.
  EXPECT_FALSE(IsAddress("C:/x"));
  EXPECT_EQ(AddressScheme("C:/x"), "");
  EXPECT_EQ(DescribeTarget({TTargetKind::Program, "/s/tool", {"-a", "b c", ""}, {}}),
            "the program /s/tool -a \"b c\" \"\"");
  EXPECT_EQ(DescribeTarget({TTargetKind::Document, "/s/a.pdf", {}, {}}), "the document /s/a.pdf");
}

// ---------------------------------------------------------------------------
// The rules

TEST(LaunchRules, OnlyWebAndMailAddressesAreFree) {
  const auto check = [](const std::string& address) {
    TLaunchTarget target{TTargetKind::Address, address, {}, {}};
    return JudgeTarget(target, "/show").check;
  };
  for (const char* address : {"http://example.org", "HTTPS://example.org/x", "mailto:me@example.org"}) {
    EXPECT_EQ(check(address), TLaunchCheck::Free) << address;
  }
  for (const char* address : {"smb://server/share", "ftp://example.org", "steam://run/1", "ssh://host"}) {
    EXPECT_EQ(check(address), TLaunchCheck::NeedsConsent) << address;
  }
  for (const char* address :
       {"file:///home/u/app.desktop", "javascript:alert(1)", "data:text/html,x", "vbscript:x", "FILE:/etc/passwd"}) {
    EXPECT_EQ(check(address), TLaunchCheck::Refused) << address;
  }
}

TEST_F(LaunchFiles, ADocumentInsideTheShowFolderNeedsConsentAndOpensByItsRealPath) {
  EXPECT_EQ(Judge(u"notes.txt"), TLaunchCheck::NeedsConsent);
  fs::create_symlink(ShowFile("docs/guide.pdf"), ShowFile("link.pdf"));
  EXPECT_EQ(Judge(u"link.pdf"), TLaunchCheck::NeedsConsent);
  EXPECT_EQ(fTarget.path, fs::canonical(ShowFile("docs/guide.pdf")).string());
}

TEST_F(LaunchFiles, DocumentsOutsideTheShowFolderAreRefused) {
  EXPECT_EQ(Judge(u"../elsewhere/secret.txt"), TLaunchCheck::Refused);
  EXPECT_EQ(Judge(u"docs/../../elsewhere/secret.txt"), TLaunchCheck::Refused);
  EXPECT_EQ(Judge(Utf8ToString((fRoot.path / "elsewhere" / "secret.txt").string()).c_str()), TLaunchCheck::Refused);
  // A link inside that leads out, and a folder linked in.
  fs::create_symlink(fRoot.path / "elsewhere" / "secret.txt", ShowFile("inside.txt"));
  EXPECT_EQ(Judge(u"inside.txt"), TLaunchCheck::Refused);
  fs::create_directory_symlink(fRoot.path / "elsewhere", ShowFile("linked"));
  EXPECT_EQ(Judge(u"linked/secret.txt"), TLaunchCheck::Refused);
  // A folder whose name only begins like the show's.
  fs::create_directories(fRoot.path / "show2");
  WriteText((fRoot.path / "show2" / "x.txt").string(), "x");
  TLaunchTarget sibling = Document((fRoot.path / "show2" / "x.txt").string());
  EXPECT_EQ(JudgeTarget(sibling, Folder()).check, TLaunchCheck::Refused);
  // Without a show folder no document opens.
  TLaunchTarget notes = Document(ShowFile("notes.txt"));
  EXPECT_EQ(JudgeTarget(notes, "").check, TLaunchCheck::Refused);
}

TEST_F(LaunchFiles, LaunchersProgramsAndFoldersAreNoDocuments) {
  WriteText(ShowFile("app.desktop"), "[Desktop Entry]\nExec=touch x\n");
  WriteText(ShowFile("APP.DESKTOP.txt"), "\n  [Desktop Entry]\nExec=touch x\n");
  WriteText(ShowFile("looks.txt"),
            "\x7f"
            "ELF\x02\x01");
  WriteText(ShowFile("script.txt"), "#!/bin/sh\ntouch x\n");
  WriteText(ShowFile("setup.exe"), "plain text");
  WriteText(ShowFile("run.sh"), "touch x\n");
  for (const char* name :
       {"app.desktop", "APP.DESKTOP.txt", "looks.txt", "script.txt", "setup.exe", "run.sh", "docs"}) {
    TLaunchTarget target = Document(ShowFile(name));
    const TLaunchVerdict verdict = JudgeTarget(target, Folder());
    EXPECT_EQ(verdict.check, TLaunchCheck::Refused) << name;
    EXPECT_FALSE(verdict.reason.empty()) << name;
  }
  // Marked executable, even where its owner could not run it.
  WriteText(ShowFile("marked.txt"), "text");
  chmod(ShowFile("marked.txt").c_str(), 0644 | S_IXOTH);
  TLaunchTarget marked = Document(ShowFile("marked.txt"));
  EXPECT_EQ(JudgeTarget(marked, Folder()).check, TLaunchCheck::Refused);
}

TEST_F(LaunchFiles, AProgramIsJudgedByItsRealName) {
  EXPECT_EQ(Judge(u"tool.sh"), TLaunchCheck::NeedsConsent);
  // A link with a harmless name to a shell or an interpreter.
  fs::create_symlink("/bin/sh", ShowFile("viewer"));
  EXPECT_EQ(Judge(u"viewer"), TLaunchCheck::Refused);
  const char* awk = fs::exists("/usr/bin/awk") ? "/usr/bin/awk" : nullptr;
  if (awk) {
    fs::create_symlink(awk, ShowFile("slides"));
    EXPECT_EQ(Judge(u"slides"), TLaunchCheck::Refused);
  }
}

}  // namespace
}  // namespace zel
