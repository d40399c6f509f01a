/*
 * Tests the desktop integration layer against real files in a scratch home. The Exec quoting must
 * round-trip through ParseDesktopExec, and the desktop shortcut must write and load back through
 * CShellLink. The file-manager menu items (a service menu, a Nemo action and a Nautilus script
 * link per verb) must be added, replaced and removed without touching files the suite did not
 * write. DesktopTest builds every path from the TempEnv fixture's home() and root(), and
 * ScriptedPrompter answers and records each message box, so an answer must be queued before any
 * call that shows one. One test launches the program through gio, sh and the script, and waits for
 * it to record its arguments.
 */
#include "common/desktop.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>
#include <map>

#include "platform/textfile.h"
#include "support/event_loop.h"
#include "support/menu_items.h"
#include "support/scripted_prompter.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace corvane {
namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Quoted words escape `"`, backslash, `$` and backquote with a backslash, and the key-file layer
// then doubles every backslash. So `/a\b` becomes `\\` inside the quotes and `\\\\` as written,
// and `/a"b` becomes `\"` and then `\\"`.
TEST(DesktopExec, QuotesByTheDesktopEntryRules) {
  // arg is one program word, and written is the whole Exec value expected in the file.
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
  // Each case must both write as expected and parse back to the single word it came from.
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopExec({c.arg}), c.written) << c.arg;
    EXPECT_EQ(ParseDesktopExec(c.written), std::vector<std::string>{c.arg}) << c.arg;
  }
  // The optional second argument is appended unquoted after the quoted words, as a field code.
  EXPECT_EQ(DesktopExec({"/p q", "x"}, "%f"), R"("/p q" "x" %f)");
  // A "%" in a later word is only doubled; the shell wrapper is used for a "%" in the program word
  // alone.
  EXPECT_EQ(DesktopExec({"/p", "100%"}), R"("/p" "100%%")");
  // Multi-word round trips, including words shaped like the wrapper itself, must come back
  // unchanged with the trailing field code dropped.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"/100%", "a%b"},
        std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$@\"", "/x"}})
    EXPECT_EQ(ParseDesktopExec(DesktopExec(words, "%f")), words);
  // Parsing drops field codes such as %f and takes unquoted words as they stand.
  EXPECT_EQ(ParseDesktopExec(R"("/p q" plain %f)"), (std::vector<std::string>{"/p q", "plain"}));
}

// Every folder helper ends with "/", so callers append bare file names.
class DesktopTest : public testsupport::TempEnv {
 protected:
  std::string desktop() const { return home() + "/Desktop/"; }
  // The per-user data folder in the usual .local/share layout, under the scratch root.
  std::string data() const { return root() + "home/.local/share/"; }
  std::string applications() const { return data() + "applications/"; }
  // The main program, where the verbs look for it.
  std::string program() {
    const std::string p = appFolder() + "corvane";
    writeFile(p, "#!/bin/sh\n");
    // owner_all replaces the mode, leaving the script readable, writable and executable by its
    // owner only.
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }
};

// The "$1" in the program path is written as `\\$1`: the `$` is escaped inside the quotes, then
// that backslash is doubled by the key-file rules.
TEST_F(DesktopTest, TheShortcutIsAnExecutableLauncherThatLoadsBack) {
  const std::string link = desktop() + kShortcutFileName;
  ASSERT_TRUE(CreateShortcut(link, "/opt/my apps/", "/opt/my apps/Corvane $1",
                             platform::Icon::Exclamation));
  EXPECT_EQ(readFile(link),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Corvane\n"
            "Exec=\"/opt/my apps/Corvane \\\\$1\"\nPath=/opt/my apps/\nTerminal=false\n"
            "X-Corvane-Launcher=true\n");
  // The launcher must carry the owner execute bit.
  EXPECT_NE(fs::status(link).permissions() & fs::perms::owner_exec, fs::perms::none);
  // Loading undoes both escaping layers, so Path comes back exactly as passed.
  CShellLink back;
  ASSERT_TRUE(back.Load(link));
  EXPECT_EQ(back.Path(), "/opt/my apps/Corvane $1");
  EXPECT_EQ(back.WorkingDirectory(), "/opt/my apps/");
  EXPECT_EQ(back.FileName(), link);
  // DeleteFileIfExists reports true only when it removed a file, so the second call on the same
  // path gives false.
  EXPECT_TRUE(DeleteFileIfExists(link));
  EXPECT_FALSE(fs::exists(link));
  EXPECT_FALSE(DeleteFileIfExists(link));
}

// Blanks at the start or end of the folder, and inside it, must survive the write and the load.
TEST_F(DesktopTest, AFolderWithABlankAtAnEndLoadsBackWhole) {
  const std::string link = desktop() + kShortcutFileName;
  for (const std::string folder : {"/opt/apps ", " /opt/apps", "/opt/ a b /"}) {
    // Each folder starts from no file, so every round is a fresh creation.
    fs::remove(link);
    ASSERT_TRUE(CreateShortcut(link, folder, folder + "/corvane", platform::Icon::Exclamation));
    CShellLink back;
    ASSERT_TRUE(back.Load(link));
    EXPECT_EQ(back.WorkingDirectory(), folder);
    EXPECT_EQ(back.Path(), folder + "/corvane");
  }
}

// The parent folder is missing: CreateShortcut must not create it and shows exactly one error box
// carrying the icon it was given.
TEST_F(DesktopTest, AShortcutThatCannotBeWrittenSaysSoWithTheCallersIcon) {
  for (platform::Icon icon : {platform::Icon::Exclamation, platform::Icon::Critical}) {
    testsupport::ScriptedPrompter prompter;
    // The answer is queued before the call because the error box appears during it.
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

// A file is overwritten when it is absent, when its Exec runs the same program, or when it carries
// X-Corvane-Launcher=true in the [Desktop Entry] group. The marker in any other group does not
// count.
TEST_F(DesktopTest, AShortcutReplacesOnlyTheSuitesLauncher) {
  const std::string link = desktop() + kShortcutFileName;
  const std::string theirs =
      "[Desktop Entry]\nType=Application\nName=Corvane\nExec=/usr/bin/corvid\n";
  struct Case {
    const char* what;
    // replaced is whether CreateShortcut overwrites the file and returns true.
    std::string before;  // "" for no file
    bool replaced;
  } cases[] = {
      {"none", "", true},
      {"another program's", theirs, false},
      {"no launcher", "not a launcher", false},
      {"an older version's, of the same program",
       "[Desktop Entry]\nType=Application\nName=Mine\nExec=\"/opt/corvane\" --x\n", true},
      {"the suite's, of a folder since moved",
       "[Desktop Entry]\nType=Application\nName=Corvane\nExec=\"/old/corvane\"\n"
       "X-Corvane-Launcher=true\n",
       true},
      {"another program's, marked in another group",
       "[Desktop Entry]\nType=Application\nExec=/usr/bin/corvid\n[X]\nX-Corvane-Launcher=true\n",
       false},
  };
  for (const Case& c : cases) {
    fs::remove(link);
    if (!c.before.empty()) writeFile(link, c.before);
    // IsSuiteLauncher is true only for an existing file that may be overwritten, so it is false
    // for the "none" case.
    EXPECT_EQ(IsSuiteLauncher(link, "/opt/corvane"), c.replaced && !c.before.empty()) << c.what;
    testsupport::ScriptedPrompter prompter;
    // A box answer is queued only where the refusal shows an error box.
    if (!c.replaced) prompter.answerBox(platform::Answer::OK);
    EXPECT_EQ(CreateShortcut(link, "/opt", "/opt/corvane", platform::Icon::Critical), c.replaced)
        << c.what;
    // Afterwards, the file launches /opt/corvane exactly when it was overwritten.
    EXPECT_EQ(IsLauncherOf(link, "/opt/corvane"), c.replaced) << c.what;
    if (!c.replaced) {
      // A refused file keeps its bytes unchanged.
      EXPECT_EQ(readFile(link), c.before);
    }
  }
  // An empty program path never matches, and a missing file is neither kind of launcher.
  EXPECT_FALSE(IsLauncherOf(link, ""));
  EXPECT_FALSE(IsLauncherOf(desktop() + "none.desktop", "/opt/corvane"));
  EXPECT_FALSE(IsSuiteLauncher(desktop() + "none.desktop", "/opt/corvane"));
}

// The keys of a group of a file as written.
std::map<std::string, std::string> groupKeys(const std::string& file, const std::string& group) {
  // Collects the key=value lines under the header line that equals group exactly, brackets
  // included. It splits each at the first '=', and emplace keeps the first value of a repeated
  // key.
  std::map<std::string, std::string> keys;
  bool in = false;
  for (const std::string& line : platform::splitLines(readFile(file))) {
    // Any line starting with "[" switches groups, so only the keys up to the next header are
    // taken.
    if (line.starts_with("[")) in = line == group;
    else if (in && line.find('=') != std::string::npos)
      keys.emplace(line.substr(0, line.find('=')), line.substr(line.find('=') + 1));
  }
  return keys;
}

// The items are the file managers' own actions: a Dolphin service menu (an
// executable one, as Dolphin wants of the user's own) and a Nemo action for
// the file types of the class, and the verb's Nautilus script.
TEST_F(DesktopTest, EachItemIsAFileManagersOwnAction) {
  // The program must exist before the verbs are added, because the items point at it.
  const std::string exe = program();
  // Each class and verb pair has two files, a service menu and a Nemo action, while the Nautilus
  // script depends on the verb alone.
  EXPECT_EQ(ShellVerbFiles("soundrec", "Encode"),
            (std::vector<std::string>{data() + "kio/servicemenus/corvane-encode-soundrec.desktop",
                                      data() + "nemo/actions/corvane-encode-soundrec.nemo_action"}));
  EXPECT_EQ(NautilusScriptFile("Rip"), data() + "nautilus/scripts/Corvane/Rip");
  ASSERT_TRUE(AddSuiteVerb("Encode", platform::Icon::Critical));
  ASSERT_TRUE(AddSuiteVerb("Rip", platform::Icon::Critical));
  // Both suite verbs must leave exactly the expected set of item files.
  EXPECT_EQ(testsupport::menuItemsInPlace(), testsupport::menuItemFiles(true, true));

  const std::string dolphin = ShellVerbFiles("soundrec", "Encode")[0];
  std::map<std::string, std::string> keys = groupKeys(dolphin, "[Desktop Entry]");
  EXPECT_EQ(keys["Type"], "Service");
  EXPECT_EQ(keys["Actions"], "corvane;");
  EXPECT_NE(keys["MimeType"].find("audio/x-wav;"), std::string::npos) << keys["MimeType"];
  keys = groupKeys(dolphin, "[Desktop Action corvane]");
  EXPECT_EQ(keys["Name"], "Encode");
  // Dolphin's Exec double-quotes the program, and %F passes every selected file.
  EXPECT_EQ(keys["Exec"], "\"" + exe + "\" %F");
  // Dolphin requires the user's own service menus to be executable.
  EXPECT_NE(fs::status(dolphin).permissions() & fs::perms::owner_exec, fs::perms::none);

  const std::string nemo = ShellVerbFiles("AudioCD", "Rip")[1];
  keys = groupKeys(nemo, "[Nemo Action]");
  EXPECT_EQ(keys["Name"], "Rip");
  // Nemo's Exec single-quotes the program, while Quote=double makes Nemo double-quote the paths it
  // puts in place.
  EXPECT_EQ(keys["Exec"], "'" + exe + "' %F");
  // The AudioCD class maps to the audio CD content type only.
  EXPECT_EQ(keys["Mimetypes"], "x-content/audio-cdda;");
  EXPECT_EQ(keys["Selection"], "notnone");
  EXPECT_EQ(keys["Quote"], "double");

  // Each Nautilus script is a symbolic link to the program itself, so the program receives the
  // selected paths as its arguments.
  EXPECT_EQ(fs::read_symlink(NautilusScriptFile("Rip")), exe);
  EXPECT_EQ(fs::read_symlink(NautilusScriptFile("Encode")), exe);
}

// Each file manager starts the program with the chosen files as it reads
// its action, also from a folder whose name holds a blank, quotes, "%", "$"
// and a backslash: Dolphin by the desktop entry rules (as GLib reads them
// here), Nemo by putting the quoted paths in place of %F and splitting the
// line as a shell does, Nautilus by starting its script with the paths.
TEST_F(DesktopTest, EachFileManagerStartsTheProgramWithTheFiles) {
  // The folder holds a blank, both quote kinds, "%", "$" and a backslash, to exercise every
  // quoting rule at once. The variable points the verbs at this folder.
  const std::string folder = root() + "it's \"100%\" $HOME\\x/";
  setenv("CORVANE_HOME", folder.c_str(), 1);
  const std::string exe = folder + "corvane";
  // It writes beside itself, also when started through a link.
  writeFile(exe, "#!/bin/sh\nprintf '%s|' \"$@\" >> \"$(readlink -f \"$0\").ran\"\n");
  fs::permissions(exe, fs::perms::owner_all);
  ASSERT_TRUE(AddSuiteVerb("Encode", platform::Icon::Critical));
  const std::string a = root() + "a song.wav", b = root() + "b.wav";
  // The expected record, for example "<root>a song.wav|<root>b.wav|", with the blank in the first
  // name kept inside one argument.
  const std::string files = a + "|" + b + "|";
  // Waits up to 30000 ms for the exact record, because the launchers may return before the program
  // has run. It removes the record so that the next launcher starts empty.
  const auto ran = [&] {
    const bool done = testsupport::spinUntil([&] { return readFile(exe + ".ran") == files; }, 30000);
    fs::remove(exe + ".ran");
    return done;
  };

  // Dolphin: the action's Exec in an application GLib launches.
  const std::string dolphinExec = groupKeys(ShellVerbFiles("soundrec", "Encode")[0],
                                            "[Desktop Action corvane]")["Exec"];
  // Wrapping Dolphin's Exec in an application entry makes gio launch apply the desktop entry rules
  // and put both files in place of %F.
  const std::string app = root() + "action.desktop";
  writeFile(app, "[Desktop Entry]\nType=Application\nName=Encode\nExec=" + dolphinExec + "\n");
  QProcess gio;
  gio.start("gio", {"launch", QString::fromStdString(app), QString::fromStdString(a),
                    QString::fromStdString(b)});
  ASSERT_TRUE(gio.waitForFinished(30000));
  EXPECT_TRUE(ran()) << dolphinExec;

  // Nemo: the Exec line as its key file gives it, with the paths in place.
  std::string nemoExec =
      groupKeys(ShellVerbFiles("soundrec", "Encode")[1], "[Nemo Action]")["Exec"];
  std::string line;
  // Rebuilds what Nemo does: a backslash pair yields its second character, or a blank for "\s". %F
  // becomes both paths in double quotes, and %% becomes %.
  for (size_t i = 0; i < nemoExec.size(); ++i) {
    if (nemoExec[i] == '\\' && i + 1 < nemoExec.size()) line += nemoExec[++i] == 's' ? ' ' : nemoExec[i];
    else if (nemoExec.compare(i, 2, "%F") == 0) line += "\"" + a + "\" \"" + b + "\"", ++i;
    else if (nemoExec.compare(i, 2, "%%") == 0) line += '%', ++i;
    else line += nemoExec[i];
  }
  // eval splits the rebuilt line as a shell would. "sh" fills $0 and the line fills $1, and the
  // program must exit with 0.
  EXPECT_EQ(QProcess::execute("/bin/sh", {"-c", "eval \"exec $1\"", "sh", QString::fromStdString(line)}), 0);
  EXPECT_TRUE(ran()) << nemoExec;

  // Nautilus: the script itself.
  EXPECT_EQ(QProcess::execute(QString::fromStdString(NautilusScriptFile("Encode")),
                              {QString::fromStdString(a), QString::fromStdString(b)}),
            0);
  EXPECT_TRUE(ran());
}

// Adding the same verb twice must rewrite identical bytes. Removing one verb must spare another
// verb's files. Removing a verb that is already gone still succeeds.
TEST_F(DesktopTest, ItemsAreTheSuitesOwnFilesAddedOnceAndRemovedExactly) {
  program();
  ASSERT_TRUE(AddShellVerb("cdafile", "cda", "Rip"));
  const std::vector<std::string> rip = ShellVerbFiles("cdafile", "Rip");
  const std::string first = readFile(rip[0]) + readFile(rip[1]);
  ASSERT_TRUE(AddShellVerb("cdafile", "cda", "Rip"));
  EXPECT_EQ(readFile(rip[0]) + readFile(rip[1]), first) << "the same bytes";
  ASSERT_TRUE(AddShellVerb("soundrec", "wav", "Encode"));

  EXPECT_TRUE(RemoveShellVerb("cdafile", "Rip"));
  for (const std::string& file : rip) EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(RemoveShellVerb("cdafile", "Rip"));
  for (const std::string& file : ShellVerbFiles("soundrec", "Encode")) EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(RemoveShellVerb("soundrec", "Encode"));
  // Once the last item goes, the kio and nemo folders that were created for the items are removed
  // as well.
  for (const char* folder : {"kio", "nemo"})
    EXPECT_FALSE(fs::exists(data() + folder)) << "the folders made for the items go with them";
}

// A file of an item's name that the suite did not write is neither replaced
// nor removed, and an item that cannot be put in place whole leaves nothing.
TEST_F(DesktopTest, AnotherProgramsFileOfAnItemsNameStays) {
  // A foreign file in the service menu's place makes the add fail. The add reports that path
  // through the out vector and writes no Nemo action, so a partial item is never left behind.
  program();
  const std::string theirs = "[Desktop Entry]\nType=Service\nName=Other\n";
  const std::vector<std::string> files = ShellVerbFiles("soundrec", "Encode");
  writeFile(files[0], theirs);
  std::vector<std::string> unwritten;
  EXPECT_FALSE(AddShellVerb("soundrec", "wav", "Encode", &unwritten));
  EXPECT_EQ(unwritten, std::vector<std::string>{files[0]});
  EXPECT_FALSE(fs::exists(files[1])) << "nothing of an item that is not whole";
  // Removal succeeds yet leaves the foreign file as it was.
  EXPECT_TRUE(RemoveShellVerb("soundrec", "Encode"));
  EXPECT_EQ(readFile(files[0]), theirs);

  // A script of the user's own named as the verb.
  writeFile(NautilusScriptFile("Rip"), "#!/bin/sh\n");
  testsupport::ScriptedPrompter prompter;
  prompter.answerBox(platform::Answer::OK);
  // A user's own script under the verb's name makes AddSuiteVerb fail with one box naming the
  // script's path.
  EXPECT_FALSE(AddSuiteVerb("Rip", platform::Icon::Exclamation));
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].text, "Error creating the \"Rip\" menu item,\r\n\r\nCould not write\r\n" +
                                          NautilusScriptFile("Rip"));
  EXPECT_EQ(readFile(NautilusScriptFile("Rip")), "#!/bin/sh\n");
  EXPECT_TRUE(RemoveSuiteVerb("Rip"));
  EXPECT_EQ(readFile(NautilusScriptFile("Rip")), "#!/bin/sh\n");
  // Only the two foreign files remain, and nothing of the failed Rip item is in place.
  EXPECT_EQ(testsupport::menuItemsInPlace(),
            (std::vector<std::string>{"kio/servicemenus/corvane-encode-soundrec.desktop",
                                      "nautilus/scripts/Corvane/Rip"}));
}

// An unknown class yields false, and no file at all is written under the data folder.
TEST_F(DesktopTest, NoItemForAnUnknownFileClass) {
  program();
  EXPECT_FALSE(AddShellVerb("nosuchclass", "", "Rip"));
  EXPECT_EQ(testsupport::filesIn(data()), std::vector<std::string>{});
}

// An older version offered the verbs as applications in the user's
// applications folder, with the defaults it wrote down: they go when the
// verb is added or removed, and every line of the user's stays.
TEST_F(DesktopTest, AnOlderVersionsEntryGoesWithItsDefaultAndItsIndexLine) {
  program();
  const std::string entry = applications() + "corvane-encode-soundrec.desktop";
  const std::string old =
      "[Desktop Entry]\nType=Application\nName=Encode\nExec=corvane %f\nMimeType=audio/x-wav;\n"
      "NoDisplay=true\nX-Corvane-Verb=Encode\nX-Corvane-Class=soundrec\n"
      "X-Corvane-Default=audio/x-wav=player.desktop;\n";
  const std::string userDefaults = "[Default Applications]\ntext/plain=mine.desktop;\n";
  struct Case {
    const char* what;
    std::string index;      // the folder's mimeinfo.cache before
    std::string indexLeft;  // and after; "" for none
    // userFiles also puts a default line of the user's in mimeapps.list, which must be kept.
    bool userFiles;         // the folder holds files of the user's
  } cases[] = {
      {"others listed too",
       "[MIME Cache]\naudio/x-wav=corvane-encode-soundrec.desktop;mine.desktop;\n"
       "text/plain=mine.desktop;\n",
       "[MIME Cache]\naudio/x-wav=mine.desktop;\ntext/plain=mine.desktop;\n", true},
      {"only the old entry listed, files of the user's beside it",
       "[MIME Cache]\naudio/x-wav=corvane-encode-soundrec.desktop;\n", "", true},
      {"nothing else in the folder", "[MIME Cache]\naudio/x-wav=corvane-encode-soundrec.desktop;\n",
       "", false},
  };
  // Every case runs twice, once through removing the verb and once through adding it.
  for (const bool byRemoval : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (byRemoval ? ", removed" : ", added"));
      // Each round starts from an empty data folder.
      fs::remove_all(data());
      writeFile(entry, old);
      writeFile(applications() + "mimeinfo.cache", c.index);
      writeFile(applications() + "mimeapps.list",
                (c.userFiles ? userDefaults : "[Default Applications]\n") +
                    "audio/x-wav=player.desktop;\n");
      if (c.userFiles) writeFile(applications() + "mine.desktop", "[Desktop Entry]\nName=Mine\n");
      if (byRemoval) {
        EXPECT_TRUE(RemoveSuiteVerb("Encode"));
        EXPECT_EQ(testsupport::menuItemsInPlace(), std::vector<std::string>{});
      } else {
        EXPECT_TRUE(AddSuiteVerb("Encode", platform::Icon::Critical));
        // Adding puts the new items in place, and removing leaves none.
        EXPECT_EQ(testsupport::menuItemsInPlace(), testsupport::menuItemFiles(false, true));
      }
      EXPECT_FALSE(fs::exists(entry));
      if (c.userFiles) {
        EXPECT_EQ(readFile(applications() + "mimeapps.list"), userDefaults);
        EXPECT_EQ(readFile(applications() + "mine.desktop"), "[Desktop Entry]\nName=Mine\n");
      } else {
        // When nothing of the user's was there, the mimeapps.list left with only its header goes,
        // and the folder goes with it.
        EXPECT_FALSE(fs::exists(applications())) << "nothing else was in it";
      }
      // The index stays only while other entries are listed. For example,
      // "audio/x-wav=corvane-encode-soundrec.desktop;mine.desktop;" becomes
      // "audio/x-wav=mine.desktop;", and a list left empty drops its line.
      EXPECT_EQ(fs::exists(applications() + "mimeinfo.cache"), !c.indexLeft.empty());
      if (!c.indexLeft.empty()) {
        EXPECT_EQ(readFile(applications() + "mimeinfo.cache"), c.indexLeft);
      }
    }
  }
}

}  // namespace
}  // namespace corvane
