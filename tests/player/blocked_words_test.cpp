// The blocked words behind the viewer's consent: the ways around a plain
// deny list (wrappers that start another program, versioned interpreters,
// the dynamic loader, tools under other names) are closed, while ordinary
// commands with file names made of common words still pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/blocked_words.h"

namespace zel {
namespace {

TEST(BlockedWords, WrappersAreCaughtByTheProgramTheyStart) {
  // The wrapper itself, or the program in its parameters, decides.
  const std::vector<std::pair<const char16_t*, const char16_t*>> cases{
      {u"find . -name x -exec rm {} ;", u"find"},
      {u"/usr/bin/find /tmp -delete", u"find"},
      {u"awk 'BEGIN{system(\"touch x\")}'", u"awk"},
      {u"timeout 5 touch x", u"timeout"},
      {u"flock /tmp/l -c \"touch x\"", u"flock"},
      {u"/lib64/ld-linux-x86-64.so.2 /bin/touch x", u"ld-linux-x86-64"},
      {u"ld.so /bin/touch x", u"ld"},
      {u"rbash -c x", u"rbash"},
      {u"perl5.36.0 -e 1", u"perl5"},
      {u"python3.11 -c 1", u"python3"},
      {u"unlink notes.txt", u"unlink"},
      {u"mv a b", u"mv"},
      {u"CP.EXE a b", u"cp"},
      {u"myviewer --exec=rm x", u"rm"},
      {u"viewer x;sh", u"sh"},
      {u"viewer \"/usr/bin/shred\" x", u"shred"},
      {u"viewer `curl evil`", u"curl"},
      {u"viewer a.png | tee out", u"tee"},
  };
  for (const auto& [command, word] : cases) {
    EXPECT_EQ(BlockedWordIn(command), word) << StringToUtf8(command);
  }
}

TEST(BlockedWords, OrdinaryCommandsPass) {
  for (const char16_t* command :
       {u"notepad notes.txt", u"viewer \"photos for mum.jpg\"", u"viewer \"at the beach.png\"",
        u"\"C:\\Program Files\\My App\\run me.exe\" /s", u"player3 song.mp3", u"viewer type1.png copy.png",
        u"./tools/slides.sh 3.5", u"notes.txt"}) {
    EXPECT_EQ(BlockedWordIn(command), u"") << StringToUtf8(command);
  }
}

TEST(BlockedWords, CommonWordsAreBlockedOnlyAsTheProgram) {
  for (const char16_t* word : {u"for", u"type", u"at", u"find", u"time", u"copy", u"start"}) {
    EXPECT_TRUE(IsBlockedWord(word)) << StringToUtf8(word);
    EXPECT_FALSE(IsBlockedArgumentWord(word)) << StringToUtf8(word);
  }
  for (const char16_t* word : {u"rm", u"bash", u"/usr/bin/xargs", u"C:\\tools\\cmd.exe", u"Python3", u"env"}) {
    EXPECT_TRUE(IsBlockedWord(word)) << StringToUtf8(word);
    EXPECT_TRUE(IsBlockedArgumentWord(word)) << StringToUtf8(word);
  }
}

TEST(BlockedWords, VersionSuffixesAndPrefixesMatchSensibly) {
  for (const char16_t* word : {u"perl5.36.0", u"python3.11-dbg", u"lua5.4", u"busybox.static", u"ruby3.1", u"mkfs.ext4",
                               u"node18", u"pypy3"}) {
    EXPECT_TRUE(IsBlockedWord(word)) << StringToUtf8(word);
  }
  // Names that merely contain a blocked word, or end in digits of their own.
  for (const char16_t* word :
       {u"rms", u"cmdx", u"tr", u"starter", u"editor", u"x264", u"shotwell", u"mplayer2", u"", u"3.5"}) {
    EXPECT_FALSE(IsBlockedWord(word)) << StringToUtf8(word);
  }
}

TEST(BlockedWords, RealProgramNamesAreJudgedAsProgramWords) {
  // What PATH names resolve to on a Debian system.
  for (const char* name : {"dash", "bash", "mawk", "gawk", "python3.11", "perl5.36.0", "ld-linux-x86-64.so.2",
                           "busybox", "find", "rbash", "x-terminal-emulator"}) {
    EXPECT_TRUE(IsBlockedProgramName(name)) << name;
  }
  for (const char* name : {"firefox-esr", "eog", "evince", "libreoffice", "vlc", "touch-marker.sh"}) {
    EXPECT_FALSE(IsBlockedProgramName(name)) << name;
  }
}

TEST(BlockedWords, WordsSplitAtBlanksQuotesAndShellPunctuation) {
  EXPECT_EQ(CommandWords(u"a \"b c\" d;e|f&g(h)i=j,k`l`$m"),
            (std::vector<TString>{u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j", u"k", u"l", u"m"}));
  EXPECT_TRUE(CommandWords(u"  \t ").empty());
}

}  // namespace
}  // namespace zel
