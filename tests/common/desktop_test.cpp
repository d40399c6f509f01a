#include "common/desktop.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scripted_prompter.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace corvane {
namespace {

using testsupport::readFile;
using testsupport::writeFile;

TEST(DesktopExec, QuotesByTheDesktopEntryRules) {
  struct Case {
    std::string arg;
    std::string written;
  } cases[] = {
      {"/opt/Corvane/corvane", R"("/opt/Corvane/corvane")"},
      {"/opt/my app/corvane", R"("/opt/my app/corvane")"},
      {R"(/a"b)", R"("/a\\"b")"},
      {R"(/a\b)", R"("/a\\\\b")"},
      {"/$HOME/`x`", R"("/\\$HOME/\\`x\\`")"},
      // GLib looks for a program under its name before "%%" becomes "%": one
      // whose path holds "%" is started through the shell.
      {"/100%", R"("/bin/sh" "-c" "exec \\"\\$0\\" \\"\\$@\\"" "/100%%")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopExec({c.arg}), c.written) << c.arg;
    EXPECT_EQ(ParseDesktopExec(c.written), std::vector<std::string>{c.arg}) << c.arg;
  }
  EXPECT_EQ(DesktopExec({"/p q", "x"}, "%f"), R"("/p q" "x" %f)");
  EXPECT_EQ(DesktopExec({"/p", "100%"}), R"("/p" "100%%")");
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"/100%", "a%b"},
        std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$@\"", "/x"}})
    EXPECT_EQ(ParseDesktopExec(DesktopExec(words, "%f")), words);
  EXPECT_EQ(ParseDesktopExec(R"("/p q" plain %f)"), (std::vector<std::string>{"/p q", "plain"}));
}

class DesktopTest : public testsupport::TempEnv {
 protected:
  std::string desktop() const { return home() + "/Desktop/"; }
  std::string applications() const { return root() + "home/.local/share/applications/"; }
  // The main program, where the verbs look for it.
  std::string program() {
    const std::string p = appFolder() + "corvane";
    writeFile(p, "#!/bin/sh\n");
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }
};

TEST_F(DesktopTest, TheShortcutIsAnExecutableLauncherThatLoadsBack) {
  const std::string link = desktop() + kShortcutFileName;
  ASSERT_TRUE(CreateShortcut(link, "/opt/my apps/", "/opt/my apps/Corvane $1",
                             platform::Icon::Exclamation));
  EXPECT_EQ(readFile(link),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Corvane\n"
            "Exec=\"/opt/my apps/Corvane \\\\$1\"\nPath=/opt/my apps/\nTerminal=false\n");
  EXPECT_NE(fs::status(link).permissions() & fs::perms::owner_exec, fs::perms::none);
  CShellLink back;
  ASSERT_TRUE(back.Load(link));
  EXPECT_EQ(back.Path(), "/opt/my apps/Corvane $1");
  EXPECT_EQ(back.WorkingDirectory(), "/opt/my apps/");
  EXPECT_EQ(back.FileName(), link);
  EXPECT_TRUE(DeleteFileIfExists(link));
  EXPECT_FALSE(fs::exists(link));
  EXPECT_FALSE(DeleteFileIfExists(link));
}

TEST_F(DesktopTest, AFolderWithABlankAtAnEndLoadsBackWhole) {
  const std::string link = desktop() + kShortcutFileName;
  for (const std::string folder : {"/opt/apps ", " /opt/apps", "/opt/ a b /"}) {
    fs::remove(link);
    ASSERT_TRUE(CreateShortcut(link, folder, folder + "/corvane", platform::Icon::Exclamation));
    CShellLink back;
    ASSERT_TRUE(back.Load(link));
    EXPECT_EQ(back.WorkingDirectory(), folder);
    EXPECT_EQ(back.Path(), folder + "/corvane");
  }
}

TEST_F(DesktopTest, AShortcutThatCannotBeWrittenSaysSoWithTheCallersIcon) {
  for (platform::Icon icon : {platform::Icon::Exclamation, platform::Icon::Critical}) {
    testsupport::ScriptedPrompter prompter;
    prompter.answerBox(platform::Answer::OK);
    EXPECT_FALSE(CreateShortcut(root() + "missing/Corvane.desktop", "/opt", "/opt/corvane", icon));
    EXPECT_FALSE(fs::exists(root() + "missing"));
    ASSERT_EQ(prompter.boxes().size(), 1u);
    EXPECT_EQ(prompter.boxes()[0].title, "Create Shortcut Error");
    EXPECT_EQ(prompter.boxes()[0].text,
              "Error creating Icon,\r\n\r\nYou will have to create a shortcut manually on Desktop");
    EXPECT_EQ(prompter.boxes()[0].icon, icon);
  }
}

TEST_F(DesktopTest, AShortcutReplacesOnlyALauncherOfTheSameProgram) {
  const std::string link = desktop() + kShortcutFileName;
  const std::string theirs =
      "[Desktop Entry]\nType=Application\nName=Corvane\nExec=/usr/bin/corvid\n";
  struct Case {
    std::string before;  // "" for no file
    bool replaced;
  } cases[] = {
      {"", true},
      {theirs, false},
      {"not a launcher", false},
      {"[Desktop Entry]\nType=Application\nName=Mine\nExec=\"/opt/corvane\" --x\n", true},
  };
  for (const Case& c : cases) {
    fs::remove(link);
    if (!c.before.empty()) writeFile(link, c.before);
    testsupport::ScriptedPrompter prompter;
    if (!c.replaced) prompter.answerBox(platform::Answer::OK);
    EXPECT_EQ(CreateShortcut(link, "/opt", "/opt/corvane", platform::Icon::Critical), c.replaced)
        << c.before;
    EXPECT_EQ(IsLauncherOf(link, "/opt/corvane"), c.replaced) << c.before;
    if (!c.replaced) {
      EXPECT_EQ(readFile(link), c.before);
    }
  }
  EXPECT_FALSE(IsLauncherOf(link, ""));
  EXPECT_FALSE(IsLauncherOf(desktop() + "none.desktop", "/opt/corvane"));
}

TEST_F(DesktopTest, VerbsAreTheSuitesOwnEntriesAddedOnceAndRemovedExactly) {
  const std::string exe = program();
  const std::string rip = ShellVerbFile("cdafile", "Rip");
  EXPECT_EQ(rip, applications() + "corvane-rip-cdafile.desktop");
  ASSERT_TRUE(AddShellVerb("cdafile", "cda", "Rip"));
  const std::string first = readFile(rip);
  EXPECT_NE(first.find("Name=Rip\n"), std::string::npos);
  EXPECT_NE(first.find("Exec=\"" + exe + "\" %f\n"), std::string::npos);  // not upper-cased
  EXPECT_NE(first.find("MimeType="), std::string::npos);

  ASSERT_TRUE(AddShellVerb("cdafile", "cda", "Rip"));
  EXPECT_EQ(readFile(rip), first);

  ASSERT_TRUE(AddShellVerb("AudioCD", "", "Rip"));
  EXPECT_NE(readFile(ShellVerbFile("AudioCD", "Rip")).find("MimeType=x-content/audio-cdda;\n"),
            std::string::npos);
  ASSERT_TRUE(AddShellVerb("soundrec", "wav", "Encode"));
  const std::string encode = readFile(ShellVerbFile("soundrec", "Encode"));
  EXPECT_NE(encode.find("audio/x-wav;"), std::string::npos);
  EXPECT_NE(encode.find("Name=Encode\n"), std::string::npos);

  EXPECT_TRUE(RemoveShellVerb("cdafile", "Rip"));
  EXPECT_FALSE(fs::exists(rip));
  EXPECT_TRUE(RemoveShellVerb("cdafile", "Rip"));
  EXPECT_TRUE(fs::exists(ShellVerbFile("soundrec", "Encode")));
}

TEST_F(DesktopTest, FileManagersFindTheEntriesByFileType) {
  program();
  const std::string index = applications() + "mimeinfo.cache";
  const std::string wav = "audio/x-wav=corvane-encode-soundrec.desktop;";
  ASSERT_TRUE(AddShellVerb("soundrec", "wav", "Encode"));
  EXPECT_NE(readFile(index).find(wav), std::string::npos) << readFile(index);
  fs::remove(index);
  ASSERT_TRUE(AddShellVerb("soundrec", "wav", "Encode"));
  EXPECT_NE(readFile(index).find(wav), std::string::npos) << "an entry already in place";
  ASSERT_TRUE(AddShellVerb("AudioCD", "", "Rip"));
  EXPECT_NE(readFile(index).find("x-content/audio-cdda=corvane-rip-audiocd.desktop;"),
            std::string::npos);
  ASSERT_TRUE(RemoveShellVerb("soundrec", "Encode"));
  EXPECT_EQ(readFile(index).find("corvane-encode"), std::string::npos) << readFile(index);
  EXPECT_NE(readFile(index).find("corvane-rip-audiocd"), std::string::npos);
}

TEST_F(DesktopTest, AnotherProgramsEntryIsNeitherOverwrittenNorRemoved) {
  program();
  const std::string theirs = "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\n";
  writeFile(ShellVerbFile("soundrec", "Encode"), theirs);
  EXPECT_FALSE(AddShellVerb("soundrec", "wav", "Encode"));
  EXPECT_TRUE(RemoveShellVerb("soundrec", "Encode"));
  EXPECT_EQ(readFile(ShellVerbFile("soundrec", "Encode")), theirs);
}

TEST_F(DesktopTest, NoVerbForAnUnknownFileClass) {
  program();
  EXPECT_FALSE(AddShellVerb("nosuchclass", "", "Rip"));
  EXPECT_FALSE(fs::exists(applications()));
}

}  // namespace
}  // namespace corvane
