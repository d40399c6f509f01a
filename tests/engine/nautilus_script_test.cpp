// The suite's Nautilus script run as Nautilus runs it, through the real main
// program as a second start: the chosen files reach the hand-over file whole,
// whatever Nautilus made of the names it gave as arguments.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <gtest/gtest.h>

#include "common/desktop.h"
#include "common/handover.h"
#include "engine_fixture.h"
#include "platform/prompter.h"

namespace fs = std::filesystem;

namespace {

// The URI that GLib gives a file, as Nautilus lists it for its scripts.
std::string uriOf(const std::string& path) {
  QProcess gio;
  gio.setProcessEnvironment([] {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    return env;
  }());
  gio.start("gio", {"info", "-a", "standard::name", QFile::decodeName(path.c_str())});
  if (!gio.waitForFinished(30000)) return "gio did not end";
  for (const QByteArray& line : gio.readAllStandardOutput().split('\n'))
    if (line.startsWith("uri: ")) return line.mid(5).toStdString();
  return "no uri for " + path;
}

class NautilusScriptTest : public EngineTest {
 protected:
  // Runs the suite's Rip script as Nautilus runs it, in the test's folder,
  // with its variables in `env`, after the hand-over file is removed: its
  // exit code, or -1 when it did not end.
  int runRipScript(const QProcessEnvironment& env, const QStringList& arguments) {
    fs::remove(corvane::HandOverFile());
    QProcess start;
    start.setProcessEnvironment(env);
    start.setWorkingDirectory(QFile::decodeName(root().c_str()));
    start.start(QFile::decodeName(corvane::NautilusScriptFile("Rip").c_str()), arguments);
    if (start.waitForFinished(30000)) return start.exitCode();
    start.kill();
    start.waitForFinished();
    return -1;
  }
};

TEST_F(NautilusScriptTest, TheChosenFilesArriveWholeFromTheirFolder) {
  ASSERT_TRUE(corvane::AddSuiteVerb("Encode", platform::Icon::Critical));
  const std::string script = corvane::NautilusScriptFile("Encode");
  ASSERT_TRUE(fs::is_symlink(script));
  // This process is the running instance, so the script's start hands its
  // files over and ends.
  ASSERT_FALSE(corvane::CheckPrevInstance(corvane::kMainCaption));

  struct Case {
    std::vector<std::string> inFolder;  // the folder's files
    std::vector<std::string> chosen;
    // The arguments as Nautilus's start leaves them: it builds a command line
    // of the script and the quoted names relative to the folder, and GLib
    // reads it as a desktop entry's Exec line, so "%F" goes, "%%" becomes
    // "%" and "%" with any other character goes.
    QStringList arguments;
  } cases[] = {
      {{"a.wav", "a%F.wav"}, {"a%F.wav"}, {"a.wav"}},
      {{"100% b.wav"}, {"100% b.wav"}, {"100b.wav"}},
      {{"%F"}, {"%F"}, {""}},
      {{"%%"}, {"%%"}, {"%"}},
      // GLib cannot split the line it makes of this one; its name stands in.
      {{"%"}, {"%"}, {"%"}},
      {{"5:00 am.wav"}, {"5:00 am.wav"}, {"5:00 am.wav"}},
      {{"-newinst-2.wav"}, {"-newinst-2.wav"}, {"-newinst-2.wav"}},
      {{"-platform", "x.wav"}, {"-platform", "x.wav"}, {"-platform", "x.wav"}},
      {{" it's $HOME `x` \\.wav"}, {" it's $HOME `x` \\.wav"}, {" it's $HOME `x` \\.wav"}},
  };
  int number = 0;
  for (const Case& c : cases) {
    const std::string folder = root() + "folder " + std::to_string(++number);
    SCOPED_TRACE(folder);
    for (const std::string& name : c.inFolder) testsupport::writeFile(folder + "/" + name, "RIFF");
    std::string paths, uris, handedOver;
    for (const std::string& name : c.chosen) {
      paths += folder + "/" + name + "\n";
      uris += uriOf(folder + "/" + name) + "\n";
      handedOver += folder + "/" + name + "\r\n";
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", QFile::decodeName(paths.c_str()));
    env.insert("NAUTILUS_SCRIPT_SELECTED_URIS", QString::fromStdString(uris));
    env.insert("NAUTILUS_SCRIPT_CURRENT_URI", QString::fromStdString(uriOf(folder)));
    fs::remove(corvane::HandOverFile());

    QProcess start;
    start.setProcessEnvironment(env);
    start.setWorkingDirectory(QFile::decodeName(folder.c_str()));
    start.start(QFile::decodeName(script.c_str()), c.arguments);
    const bool ended = start.waitForFinished(30000);
    if (!ended) {
      start.kill();
      start.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the script did not end";
    EXPECT_EQ(start.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(start.exitCode(), 0);
    EXPECT_EQ(testsupport::readFile(corvane::HandOverFile()), handedOver);
  }
}

// Tracks of an audio CD go over as those tracks, each once, and a file of a
// network share that the desktop mounts as its local path.
TEST_F(NautilusScriptTest, ChosenTracksGoOverOnceAndAShareByItsLocalPath) {
  ASSERT_TRUE(corvane::AddSuiteVerb("Rip", platform::Icon::Critical));
  ASSERT_FALSE(corvane::CheckPrevInstance(corvane::kMainCaption));
  const std::string share = root() + "run/user/1000/gvfs/smb-share:server=nas,share=music/";
  testsupport::writeFile(share + "a b.wav", "RIFF");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("CORVANE_DRIVES", "E:=/dev/sr0");
  env.insert("NAUTILUS_SCRIPT_SELECTED_URIS",
             "cdda://sr0/Track%201.wav\ncdda://sr0/Track%202.wav\nsmb://nas/music/a%20b.wav\n");
  env.insert("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS",
             QFile::decodeName((root() + "run/user/1000/gvfs/cdda:host=sr0/Track 1.wav\n" + root() +
                                "run/user/1000/gvfs/cdda:host=sr0/Track 2.wav\n" + share + "a b.wav\n")
                                   .c_str()));
  EXPECT_EQ(runRipScript(env, {"Track 1.wav", "Track 2.wav", "a b.wav"}), 0);
  EXPECT_EQ(testsupport::readFile(corvane::HandOverFile()),
            "E:\\Track01.cda\r\nE:\\Track02.cda\r\n" + share + "a b.wav\r\n");
}

// Rip run from the empty background of an audio CD's view (nothing chosen,
// the view's place "cdda://sr0/") hands over the whole disc of that drive,
// as Rip on the drive itself does.
TEST_F(NautilusScriptTest, TheBackgroundOfAnAudioCdsViewHandsOverItsWholeDisc) {
  ASSERT_TRUE(corvane::AddSuiteVerb("Rip", platform::Icon::Critical));
  ASSERT_FALSE(corvane::CheckPrevInstance(corvane::kMainCaption));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("CORVANE_DRIVES", "E:=/dev/sr1;F:=/dev/sr0");
  env.insert("NAUTILUS_SCRIPT_SELECTED_URIS", "");
  env.insert("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", "");
  env.insert("NAUTILUS_SCRIPT_CURRENT_URI", "cdda://sr0/");
  EXPECT_EQ(runRipScript(env, {}), 0);
  EXPECT_EQ(testsupport::readFile(corvane::HandOverFile()), "F:\\\r\n");
}

}  // namespace
