// The selection that Nautilus lists for a script, read back byte for byte,
// and the starts that take it instead of their arguments.
#include "common/script_selection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/desktop.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace corvane {
namespace {

TEST(ReadSelectedUris, EachLineGivesItsPathByteForByteOrIsRefused) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> arguments;
    std::vector<std::string> refused;
  } cases[] = {
      {"plain", "file:///m/a.wav\n", {"/m/a.wav"}, {}},
      {"escapes of \"%\", a blank and a line feed",
       "file:///m/a%25F.wav\nfile:///m/100%25%20b.wav\nfile:///m/two%0Alines.wav\n",
       {"/m/a%F.wav", "/m/100% b.wav", "/m/two\nlines.wav"}, {}},
      {"bytes that are not UTF-8, in either case of hex", "file:///m/caf%E9%e9.wav", {"/m/caf\xE9\xE9.wav"}, {}},
      {"characters GLib leaves as they are", "file:///m/5:00%20am,$&'()*+;=@!~.wav\n",
       {"/m/5:00 am,$&'()*+;=@!~.wav"}, {}},
      {"this computer named, any case", "FILE://LocalHost/m/-v.wav\n", {"/m/-v.wav"}, {}},
      {"an audio CD goes on as it is", "cdda://sr0/\n", {"cdda://sr0/"}, {}},
      {"empty lines are passed over", "\n\nfile:///a\n\n", {"/a"}, {}},
      {"other places are refused",
       "sftp://host/m/a.wav\ntrash:///a.wav\nfile://other/m/a.wav\nrecent:///x\n/m/a.wav\n",
       {},
       {"sftp://host/m/a.wav", "trash:///a.wav", "file://other/m/a.wav", "recent:///x", "/m/a.wav"}},
      {"broken escapes, a NUL, a query, a fragment, a control character",
       "file:///a%\nfile:///a%2\nfile:///a%G1\nfile:///a%00b\nfile:///a?b\nfile:///a#b\nfile:///a\r\n"
       "file://\nfile:",
       {},
       {"file:///a%", "file:///a%2", "file:///a%G1", "file:///a%00b", "file:///a?b", "file:///a#b",
        "file:///a\r", "file://", "file:"}},
      {"the local ones of a mixed choice", "file:///m/a.wav\nsmb://s/b.wav\nfile:///m/c.wav",
       {"/m/a.wav", "/m/c.wav"}, {"smb://s/b.wav"}},
  };
  for (const Case& c : cases) {
    // With only the URI text given, there is no path list to match places against and no current
    // view.
    const UriSelection selection = ReadSelectedUris(c.text);
    EXPECT_EQ(selection.arguments, c.arguments) << c.what;
    EXPECT_EQ(selection.refused, c.refused) << c.what;
  }
}

// Run from the empty background of a view, a script is given nothing chosen
// and the place of the view: an audio CD's view stands for its whole disc,
// any other place for nothing. Whatever is chosen is what goes.
TEST(ReadSelectedUris, WithNothingChosenAnAudioCdsViewStandsForItsDisc) {
  struct Case {
    const char* what;
    std::string uris;
    std::string current;
    std::vector<std::string> arguments;
  } cases[] = {
      {"an audio CD's view", "", "cdda://sr0/", {"cdda://sr0/"}},
      {"empty lines chosen", "\n\n", "cdda://sr0/", {"cdda://sr0/"}},
      {"the folder the desktop mounts the disc in", "",
       "file:///run/user/1000/gvfs/cdda:host=sr0/", {"/run/user/1000/gvfs/cdda:host=sr0/"}},
      {"a folder", "", "file:///home/u/Music/", {}},
      {"a network place", "", "smb://nas/music/", {}},
      {"no place", "", "", {}},
      {"a track chosen in the CD's view", "cdda://sr0/Track%202.wav\n", "cdda://sr0/",
       {"cdda://sr0/Track%202.wav"}},
  };
  for (const Case& c : cases) {
    // The path list is empty and the view's place is the third argument. With nothing chosen, a
    // cdda place becomes the one argument, and the desktop's folder for the disc is a file URI, so
    // it is decoded. Any other place gives nothing, and a real choice always wins over the place.
    const UriSelection selection = ReadSelectedUris(c.uris, "", c.current);
    EXPECT_EQ(selection.arguments, c.arguments) << c.what;
    EXPECT_TRUE(selection.refused.empty()) << c.what;
  }
}

// Nautilus lists the local path of each chosen file that has one, as a
// network share that the desktop mounts gives its files, in the order of the
// choice; a place other than a local file is taken by that path, and only
// where the lists can be read in no other way.
TEST(ReadSelectedUris, OtherPlacesAreTakenByTheLocalPathsListedForThem) {
  // Local prefixes the path list gives for a mounted share and an sftp place, under which each
  // place's files appear.
  const std::string share = "/run/user/1000/gvfs/smb-share:server=nas,share=music/";
  const std::string sftp = "/run/user/1000/gvfs/sftp:host=h/home/u/";
  struct Case {
    const char* what;
    std::string uris;
    std::string paths;
    std::vector<std::string> arguments;
    std::vector<std::string> refused;
  } cases[] = {
      {"a file of a share", "smb://nas/music/a%20b.wav\n", share + "a b.wav\n", {share + "a b.wav"}, {}},
      {"shares among local files", "file:///m/a.wav\nsftp://h/home/u/b.wav\nsmb://nas/music/c.wav\n",
       "/m/a.wav\n" + sftp + "b.wav\n" + share + "c.wav\n",
       {"/m/a.wav", sftp + "b.wav", share + "c.wav"}, {}},
      {"a place without a local path beside one with", "smb://nas/music/x.wav\nsftp://h/home/u/y.wav\n",
       sftp + "y.wav\n", {sftp + "y.wav"}, {"smb://nas/music/x.wav"}},
      {"a local file of the name of a place without a path", "smb://nas/music/x.wav\nfile:///m/x.wav\n",
       "/m/x.wav\n", {"/m/x.wav"}, {"smb://nas/music/x.wav"}},
      {"a path of another name", "smb://nas/music/x.wav\n", share + "y.wav\n", {},
       {"smb://nas/music/x.wav"}},
      {"two places of one name and one path, which fits either",
       "smb://nas/music/x.wav\nsftp://h/home/u/x.wav\n", sftp + "x.wav\n", {},
       {"smb://nas/music/x.wav", "sftp://h/home/u/x.wav"}},
      {"names with a line feed: a file's from its URI, a share's from its lines",
       "file:///m/two%0Alines.wav\nsmb://nas/music/c%0Ad.wav\nsmb://nas/music/e.wav",
       "/m/two\nlines.wav\n" + share + "c\nd.wav\n" + share + "e.wav\n",
       {"/m/two\nlines.wav", share + "c\nd.wav", share + "e.wav"}, {}},
      {"a file's name whose second line looks like a share's path",
       "file:///m/a%0A" + share + "x.wav\nsmb://nas/music/x.wav\n", "/m/a\n" + share + "x.wav\n",
       {"/m/a\n" + share + "x.wav"}, {"smb://nas/music/x.wav"}},
      {"CD tracks keep their addresses",
       "cdda://sr0/Track%201.wav\ncdda://sr0/Track%202.wav\nsmb://nas/music/a.wav\n",
       "/run/user/1000/gvfs/cdda:host=sr0/Track 1.wav\n"
       "/run/user/1000/gvfs/cdda:host=sr0/Track 2.wav\n" + share + "a.wav\n",
       {"cdda://sr0/Track%201.wav", "cdda://sr0/Track%202.wav", share + "a.wav"}, {}},
      {"lists that do not fit", "smb://nas/music/a.wav\n", share + "a.wav\n" + share + "b.wav\n", {},
       {"smb://nas/music/a.wav"}},
      {"a path that is not absolute", "smb://nas/music/a.wav\n", "music/a.wav\n", {},
       {"smb://nas/music/a.wav"}},
      {"a place whose name cannot be told", "recent:///file%3A%2F%2F%2Fm%2Fa.wav\n", "/m/a.wav\n", {},
       {"recent:///file%3A%2F%2F%2Fm%2Fa.wav"}},
  };
  for (const Case& c : cases) {
    // File URIs take their path from the URI and cdda URIs keep their address. Another place is
    // taken only by a listed absolute path with its own decoded name that no other entry claims. A
    // place is refused when no path fits, when the names differ, when the counts do not fit, or
    // when two places could take one path. The cases with line feeds show that the path list is
    // not just split into lines: a file's path is known from its URI, so its second line is not
    // taken as a share's path.
    const UriSelection selection = ReadSelectedUris(c.uris, c.paths);
    EXPECT_EQ(selection.arguments, c.arguments) << c.what;
    EXPECT_EQ(selection.refused, c.refused) << c.what;
  }
}

class ScriptStartTest : public testsupport::TempEnv {
 protected:
  void TearDown() override {
    // Both selection variables are cleared after each test so they do not reach later tests
    // through the process environment.
    unsetenv(kSelectedUrisVariable);
    unsetenv(kSelectedPathsVariable);
    TempEnv::TearDown();
  }
};

// Only a start by the name of one of the suite's scripts, as Nautilus makes
// it, reads the selection.
TEST_F(ScriptStartTest, OnlyTheSuitesScriptsReadTheSelection) {
  // The folder above the suite's script folder, where a script path also counts.
  const std::string scripts = fs::path(NautilusScriptFolder()).parent_path().string();
  fs::create_directories(NautilusScriptFolder());
  testsupport::writeFile(root() + "elsewhere/Encode", "");
  struct Case {
    std::string argv0;
    bool variable;
    bool script;
  } cases[] = {
      {NautilusScriptFile("Encode"), true, true},
      {NautilusScriptFolder() + "/../Corvane/Rip", true, true},
      {scripts + "/Encode", true, true},  // where an older version put it
      {NautilusScriptFile("Encode"), false, false},
      {root() + "elsewhere/Encode", true, false},
      {"corvane", true, false},
      {"/usr/bin/corvane", true, false},
  };
  // A script start needs the URI variable set and argv0 resolving to a file in the suite's script
  // folder or the folder above it. A file of the same name elsewhere, a bare name or a program
  // path does not count.
  for (const Case& c : cases) {
    if (c.variable) setenv(kSelectedUrisVariable, "file:///a.wav\n", 1);
    else unsetenv(kSelectedUrisVariable);
    EXPECT_EQ(StartedAsNautilusScript(c.argv0), c.script) << c.argv0 << " " << c.variable;
  }
  // A name relative to the current folder counts from there.
  const fs::path here = fs::current_path();
  // The working folder changes so "./Encode" resolves against it, and it is restored afterwards.
  fs::current_path(NautilusScriptFolder());
  // Set but empty still counts, so the check looks at whether the variable is present, not at its
  // text.
  setenv(kSelectedUrisVariable, "", 1);
  EXPECT_TRUE(StartedAsNautilusScript("./Encode"));
  fs::current_path(here);
}

TEST_F(ScriptStartTest, WhatIsNoFileOfThisComputerIsToldAndTheRestTaken) {
  // The local file is decoded ("%25" becomes "%") and returned. The two other places are listed
  // raw in one box, one per CRLF line.
  setenv(kSelectedUrisVariable, "file:///m/a%25F.wav\nsftp://host/b%20c.wav\ntrash:///d\n", 1);
  testsupport::ScriptedPrompter prompter;
  // An OK answer is queued so the box does not wait for a user.
  prompter.answerBox(platform::Answer::OK);
  EXPECT_EQ(NautilusScriptArguments(), std::vector<std::string>{"/m/a%F.wav"});
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].text,
            "Cannot hand over\r\nsftp://host/b%20c.wav\r\ntrash:///d\r\n\r\nThese are not files of "
            "this computer. Copy them into a folder here, then try again.");
  EXPECT_EQ(prompter.boxes()[0].title, "Corvane");
  EXPECT_EQ(prompter.boxes()[0].icon, platform::Icon::Exclamation);

  setenv(kSelectedUrisVariable, "file:///m/a.wav\n", 1);
  EXPECT_EQ(NautilusScriptArguments(), std::vector<std::string>{"/m/a.wav"});
  // The count stays at 1: a selection of local files only adds no box.
  EXPECT_EQ(prompter.boxes().size(), 1u) << "no box when every one is a file here";

  // A network file that the desktop mounts is a file here, by its local path.
  const std::string mounted = root() + "gvfs/smb-share:server=nas,share=music/b c.wav";
  setenv(kSelectedUrisVariable, "file:///m/a.wav\nsmb://nas/music/b%20c.wav\n", 1);
  // The path list gives the smb entry its mounted path, so it is taken as a local file and no box
  // follows.
  setenv(kSelectedPathsVariable, ("/m/a.wav\n" + mounted + "\n").c_str(), 1);
  EXPECT_EQ(NautilusScriptArguments(), (std::vector<std::string>{"/m/a.wav", mounted}));
  EXPECT_EQ(prompter.boxes().size(), 1u) << "no box when every one has a local path";
}

}  // namespace
}  // namespace corvane
