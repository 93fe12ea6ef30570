// Running programs and opening documents for a show: which commands are
// refused, how a command becomes program and parameters, and the retries
// in the show's folder (the launcher records; process_starter_test.cpp
// starts real processes).
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "log_capture.h"
#include "player/actions.h"

namespace zel {
namespace {

using testing_support::TLogCapture;

// One launch as the fake launcher saw it. The defaulted equality lets a whole list of calls,
// retries included, be checked with one EXPECT_EQ against an expected vector.
struct TLaunchCall {
  TString program;
  TString parameters;
  TString folder;
  bool operator==(const TLaunchCall&) const = default;
};

// gtest finds this PrintTo by lookup in the struct's namespace, so a failed comparison shows each
// call as {program | parameters | folder} in UTF-8.
void PrintTo(const TLaunchCall& call, std::ostream* out) {
  *out << "{" << StringToUtf8(call.program) << " | " << StringToUtf8(call.parameters) << " | "
       << StringToUtf8(call.folder) << "}";
}

// Records every launch and answers from a script (Started once it runs out).
class TFakeLauncher : public TProcessLauncher {
 public:
  // Answers in call order: the n-th launch gets script[n-1]. An empty script starts every launch.
  std::vector<TLaunchResult> script;
  std::vector<TLaunchCall> calls;

  // The size is read after the push. With a two-entry script, call 1 gets script[0], call 2 gets
  // script[1], and call 3 (3 > 2) gets Started.
  TLaunchResult Launch(const TString& program, const TString& parameters, const TString& workingFolder) override {
    calls.push_back({program, parameters, workingFolder});
    return calls.size() <= script.size() ? script[calls.size() - 1] : TLaunchResult::Started;
  }
};

// ---------------------------------------------------------------------------
// Commands and command words

TEST(ActionCommands, CommasOutsideQuotesSeparateCommands) {
  EXPECT_EQ(SplitCommands(u"a.exe"), (std::vector<TString>{u"a.exe"}));
  // Blanks around each piece are trimmed, but the inner space of "a.exe x" stays.
  EXPECT_EQ(SplitCommands(u" a.exe x , b.exe ,c"), (std::vector<TString>{u"a.exe x", u"b.exe", u"c"}));
  // Quotes stay in the command text, and commas inside them do not split it.
  EXPECT_EQ(SplitCommands(u"\"a,b.exe\" \"x,y\", c"), (std::vector<TString>{u"\"a,b.exe\" \"x,y\"", u"c"}));
  // Empty pieces start nothing.
  EXPECT_EQ(SplitCommands(u"a,, ,b,"), (std::vector<TString>{u"a", u"b"}));
  // Blanks alone give no command at all, not one empty command.
  EXPECT_TRUE(SplitCommands(u"  ").empty());
}

TEST(ActionCommandWord, TheProgramNameWithoutFolderAndExtension) {
  EXPECT_EQ(CommandWord(u"notepad.exe notes.txt"), u"notepad");
  EXPECT_EQ(CommandWord(u"  \tEditor\tx"), u"editor");
  // Backslash and slash both end a folder. The name is lowercased and cut at its first dot, so
  // "app.tar.gz" on the next test line gives "app".
  EXPECT_EQ(CommandWord(u"C:\\Windows\\system32\\CMD.EXE /c dir"), u"cmd");
  EXPECT_EQ(CommandWord(u"/usr/bin/rm -rf /"), u"rm");
  EXPECT_EQ(CommandWord(u"..\\tools/mixed\\app.tar.gz"), u"app");
  // Inside quotes a space in the name becomes an underscore. A dot in a quoted folder ("my.dir")
  // does not cut the name, since the folder is removed first.
  EXPECT_EQ(CommandWord(u"\"C:\\Program Files\\My App\\run me.exe\" x"), u"run_me");
  EXPECT_EQ(CommandWord(u"\"/opt/my.dir/tool\""), u"tool");
}

TEST(ActionCommandWord, DecorationCannotHideTheName) {
  // A leading @ or | and quotes inside the word are stripped, so r"m" reads as rm.
  EXPECT_EQ(CommandWord(u"@del x"), u"del");
  EXPECT_EQ(CommandWord(u"|rm x"), u"rm");
  EXPECT_EQ(CommandWord(u"r\"m\" -rf"), u"rm");
  EXPECT_EQ(CommandWord(u"@\"/bin/\"bash -c x"), u"bash");
  // Any redirection decides alone.
  EXPECT_EQ(CommandWord(u"notes.txt > out"), u">");
  EXPECT_EQ(CommandWord(u"viewer \"a>b\""), u">");
}

// ---------------------------------------------------------------------------
// Blocked commands

TEST(ActionBlocked, EveryBlockedWordIsRefusedAndNothingStarts) {
  // Single-space separated. The count checked below catches two words run together or one missed.
  const TString words =
      u"> at attrib call cmd command copy del deltree erase for format fdisk runonce move net runas net1 ren "
      u"rename replace rmdir rd recover regedit rundll qstart start sys type xcopy regsrv regedt32 regsvr32 rcp "
      u"ftp tftp sh bash dash zsh ksh csh fish env xargs nohup setsid rm dd mkfs shred truncate sudo su doas "
      u"pkexec chmod chown chgrp curl wget nc ssh scp crontab systemctl kill pkill killall";
  TFakeLauncher launcher;
  size_t count = 0;
  // count grows once per word, in the loop's increment. The last word ends at words.size() because
  // find returns npos, which min clamps.
  for (size_t start = 0; start < words.size(); ++count) {
    const size_t end = std::min(words.find(u' ', start), words.size());
    const TString word = words.substr(start, end - start);
    start = end + 1;
    EXPECT_TRUE(IsBlockedWord(word)) << StringToUtf8(word);
    // Each word is tried as the program with one parameter. RunApplication must refuse it before
    // anything reaches the launcher.
    EXPECT_EQ(RunApplication(word + u" x", u"/show", launcher), TRunResult::Blocked) << StringToUtf8(word);
  }
  EXPECT_EQ(count, 70u);  // the list above was read in full
  EXPECT_TRUE(launcher.calls.empty());
  // Matching ignores case.
  EXPECT_TRUE(IsBlockedWord(u"CMD"));
  // Only whole words match: "rms", "cmdx" and "starter" pass, and the empty word is not blocked.
  for (const char16_t* allowed : {u"", u"notepad", u"editor", u"rms", u"cmdx", u"tr", u"starter"}) {
    EXPECT_FALSE(IsBlockedWord(allowed)) << StringToUtf8(allowed);
  }
}

TEST(ActionBlocked, TypicalHarmfulCommandsAreRefused) {
  TFakeLauncher launcher;
  // Full and quoted paths, upper case, an @ prefix and a dotted suffix (mkfs.ext4 gives mkfs) are
  // all still caught.
  for (const char16_t* text :
       {u"cmd /c dir", u"DEL x", u"C:\\Windows\\system32\\cmd.exe /c", u"rm -rf /", u"bash -c x", u"notes.txt > out",
        u"\"/usr/bin/env\" python3", u"mkfs.ext4 /dev/sda", u"@format c:", u"\"/tmp/my dir/rm\" x"}) {
    EXPECT_EQ(RunApplication(text, u"/show", launcher), TRunResult::Blocked) << StringToUtf8(text);
  }
  EXPECT_TRUE(launcher.calls.empty());
}

TEST(ActionBlocked, OneBlockedCommandStopsAllAndIsLoggedOnce) {
  TLogCapture log;
  TFakeLauncher launcher;
  // Every command is checked before any starts, so the harmless viewer before rm is not launched
  // either.
  EXPECT_EQ(RunApplication(u"viewer a.png, rm -rf /, editor b.txt", u"/show", launcher), TRunResult::Blocked);
  EXPECT_TRUE(launcher.calls.empty());
  EXPECT_EQ(log.Containing("prohibited"), 1);
  EXPECT_STREQ(kProhibitedCommand, "Command line contains prohibited command and will not be performed.");
}

// ---------------------------------------------------------------------------
// Program and parameters

TEST(ActionShellCall, ProgramEndsAtTheFirstSpaceOrClosingQuoteAndQuotesArePutBack) {
  // The program ends at the first space outside quotes. The parameters are trimmed at both ends,
  // but the double space inside "/s  x" is kept.
  EXPECT_EQ(SplitShellCall(u"notepad.exe"), (TShellCall{u"notepad.exe", u""}));
  EXPECT_EQ(SplitShellCall(u" C:\\Tools\\view.exe  /s  x "), (TShellCall{u"C:\\Tools\\view.exe", u"/s  x"}));
  // Blanks inside the program's quotes are trimmed and the quotes are put back around what
  // remains.
  EXPECT_EQ(SplitShellCall(u"\" my app.exe \" -x"), (TShellCall{u"\"my app.exe\"", u"-x"}));
  EXPECT_EQ(SplitShellCall(u"editor \"my notes.txt\""), (TShellCall{u"editor", u"\"my notes.txt\""}));
  // Quotes inside the parameters are removed and one pair wraps the whole rest: "a b" c "d"
  // becomes "a b c d".
  EXPECT_EQ(SplitShellCall(u"\"my app\" \"a b\" c \"d\""), (TShellCall{u"\"my app\"", u"\"a b c d\""}));
  EXPECT_EQ(SplitShellCall(u"\"my app"), (TShellCall{u"\"my app\"", u""}));  // unclosed: to the end
}

// ---------------------------------------------------------------------------
// Running

TEST(ActionRun, EachCommandGoesToTheLauncherAsSplit) {
  TLogCapture log;
  TFakeLauncher launcher;
  // A first launch passes an empty working folder. The show folder appears only in retries.
  EXPECT_EQ(RunApplication(u"notepad.exe", u"/show", launcher), TRunResult::Started);
  EXPECT_EQ(RunApplication(u"editor notes.txt, \"my viewer\" \"a b.png\"", u"/show", launcher), TRunResult::Started);
  const std::vector<TLaunchCall> expected{
      {u"notepad.exe", u"", u""}, {u"editor", u"notes.txt", u""}, {u"\"my viewer\"", u"\"a b.png\"", u""}};
  EXPECT_EQ(launcher.calls, expected);
  // The log line gives the program and parameters joined by one space.
  EXPECT_EQ(log.Containing("RunApp: started editor notes.txt"), 1);
}

TEST(ActionRun, AFailureIsReportedButTheOtherCommandsStillRun) {
  TFakeLauncher launcher;
  // Only the first call fails. The second command still runs, and the overall result is Failed.
  launcher.script = {TLaunchResult::Failed};
  EXPECT_EQ(RunApplication(u"first, second", u"/show", launcher), TRunResult::Failed);
  ASSERT_EQ(launcher.calls.size(), 2u);
  EXPECT_EQ(launcher.calls[1].program, u"second");
  // Nothing to run, or no program in a command.
  EXPECT_EQ(RunApplication(u" , ", u"/show", launcher), TRunResult::Failed);
  EXPECT_EQ(RunApplication(u"\"\" x", u"/show", launcher), TRunResult::Failed);
  EXPECT_EQ(launcher.calls.size(), 2u);
}

TEST(ActionRetries, ParametersAreRetriedWithoutQuotes) {
  TFakeLauncher launcher;
  // FileNotFound with quoted parameters gets exactly one retry, with the quotes removed.
  launcher.script = {TLaunchResult::FileNotFound, TLaunchResult::Started};
  EXPECT_EQ(RunApplication(u"viewer \"my file.png\"", u"/show", launcher), TRunResult::Started);
  const std::vector<TLaunchCall> expected{{u"viewer", u"\"my file.png\"", u""}, {u"viewer", u"my file.png", u""}};
  EXPECT_EQ(launcher.calls, expected);
  // Without quotes there is nothing different to try; the show folder is
  // only for calls without parameters.
  TFakeLauncher plain;
  plain.script = {TLaunchResult::PathNotFound};
  EXPECT_EQ(RunApplication(u"viewer a.png", u"/show", plain), TRunResult::Failed);
  EXPECT_EQ(plain.calls.size(), 1u);
}

TEST(ActionRetries, AProgramIsLookedForInTheShowFolder) {
  TFakeLauncher launcher;
  // Three tries for a command without parameters: as given, then the bare file name with the show
  // folder as working folder, then the show folder joined to the whole relative path. All three
  // fail here, so the result is Failed.
  launcher.script = {TLaunchResult::FileNotFound, TLaunchResult::PathNotFound, TLaunchResult::FileNotFound};
  EXPECT_EQ(RunApplication(u"docs\\notes.txt", u"/shows/demo", launcher), TRunResult::Failed);
  const std::vector<TLaunchCall> expected{
      {u"docs\\notes.txt", u"", u""}, {u"notes.txt", u"", u"/shows/demo"}, {u"/shows/demo/docs\\notes.txt", u"", u""}};
  EXPECT_EQ(launcher.calls, expected);
}

TEST(ActionRetries, QuotedProgramsStayQuotedAndRetriesStopAtSuccess) {
  TFakeLauncher launcher;
  launcher.script = {TLaunchResult::FileNotFound, TLaunchResult::FileNotFound};
  // A trailing slash on the show folder is not doubled. The joined path is quoted again, and the
  // third call runs past the script and gets Started.
  EXPECT_EQ(RunApplication(u"\"sub/my app\"", u"/show/", launcher), TRunResult::Started);
  const std::vector<TLaunchCall> expected{
      {u"\"sub/my app\"", u"", u""}, {u"\"my app\"", u"", u"/show/"}, {u"\"/show/sub/my app\"", u"", u""}};
  EXPECT_EQ(launcher.calls, expected);

  TFakeLauncher second;
  // Success on the second try ends the retries, so no third call is made.
  second.script = {TLaunchResult::FileNotFound, TLaunchResult::Started};
  EXPECT_EQ(RunApplication(u"app", u"/show", second), TRunResult::Started);
  EXPECT_EQ(second.calls.size(), 2u);
  // A plain failure or a missing show folder means no retries.
  TFakeLauncher failed;
  // Failed is not a not-found answer, so it is not retried. An empty show folder gives no retry
  // either; each launcher sees one call.
  failed.script = {TLaunchResult::Failed};
  EXPECT_EQ(RunApplication(u"app", u"/show", failed), TRunResult::Failed);
  TFakeLauncher noFolder;
  noFolder.script = {TLaunchResult::FileNotFound};
  EXPECT_EQ(RunApplication(u"app", u"", noFolder), TRunResult::Failed);
  EXPECT_EQ(failed.calls.size() + noFolder.calls.size(), 2u);
}

TEST(ActionRetries, ARefusedCommandIsNotLookedForElsewhere) {
  // Found but refused (no consent, a rule, a limit): the show folder holds
  // no better answer.
  TFakeLauncher launcher;
  // Refused ends the command after its single try.
  launcher.script = {TLaunchResult::Refused};
  EXPECT_EQ(RunApplication(u"tool.sh", u"/show", launcher), TRunResult::Failed);
  EXPECT_EQ(launcher.calls.size(), 1u);
}

TEST(ActionDocuments, AddressesArePrefixedAndOpenedWithoutParameters) {
  TFakeLauncher launcher;
  EXPECT_EQ(OpenWebSite(u"example.com/a,b", launcher), TRunResult::Started);
  // The scheme test ignores case, and the address is passed on unchanged.
  EXPECT_EQ(OpenWebSite(u"HTTPS://example.com", launcher), TRunResult::Started);
  EXPECT_EQ(WriteEmail(u"me@example.com", launcher), TRunResult::Started);
  // A blank document fails without a launch; the expected list holds only the three calls above.
  EXPECT_EQ(OpenDocument(u" ", launcher), TRunResult::Failed);
  const std::vector<TLaunchCall> expected{
      {u"http://example.com/a,b", u"", u""}, {u"HTTPS://example.com", u"", u""}, {u"mailto:me@example.com", u"", u""}};
  EXPECT_EQ(launcher.calls, expected);
  // The fourth script entry answers OpenDocument's call, the fourth overall, and its Failed passes
  // straight through.
  launcher.script = {TLaunchResult::Started, TLaunchResult::Started, TLaunchResult::Started, TLaunchResult::Failed};
  EXPECT_EQ(OpenDocument(u"a.pdf", launcher), TRunResult::Failed);
}

}  // namespace
}  // namespace zel
