/*
 * Tests the file operations (rename, move, copy and delete) against a real temporary folder tree.
 * Most tests are tables: each case rebuilds the work folder from a compact "path=bytes" / "dir/"
 * notation with make, runs one operation, then compares its return value, and sometimes its error
 * code or used path, with an expected value. The case then compares the sorted listing of the
 * folder with an expected listing in the same notation. Other tests check that operations on the
 * home folder and on "/" are refused, with "/" tested in a forked, chrooted child. The last test
 * checks that a move across file systems copies the files and then removes the source.
 */
#include "platform/fileops.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace platform;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Everything below `folder`, sorted: "dir/" for a folder, "path=bytes" for a file.
std::vector<std::string> listing(const std::string& folder) {
  std::vector<std::string> out;
  // The recursive walk yields folders as well as files, so empty folders show in the listing. It
  // does not descend through links, but a link to a folder still counts as a folder below.
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    std::string rel = e.path().lexically_relative(folder).string();
    // File entries carry their contents, so a listing checks where each file's bytes ended up, not
    // only its name. For example, a rename onto a taken name must show "b (2).wav=A" rather than
    // just two names.
    out.push_back(e.is_directory() ? rel + "/" : rel + "=" + readFile(e.path().string()));
  }
  // Directory iteration order is unspecified, so the listing is sorted to make it comparable with
  // the literal expected vectors.
  std::sort(out.begin(), out.end());
  return out;
}

// Creates files ("path=bytes") and folders ("dir/") below `folder`.
void make(const std::string& folder, const std::vector<std::string>& entries) {
  for (const std::string& e : entries) {
    // A trailing slash marks a folder entry; `folder` must end in "/" because entries are appended
    // to it directly.
    if (e.back() == '/') {
      fs::create_directories(folder + e);
    } else {
      // The entry is split at the first '=', so contents may contain '=' but a name may not.
      size_t eq = e.find('=');
      writeFile(folder + e.substr(0, eq), e.substr(eq + 1));
    }
  }
}

// One row of the operations table, with `before` and `after` in the notation of make and listing.
struct OpCase {
  const char* name;
  std::vector<std::string> before;
  // Runs the operation; `w` is the work folder, ending with "/".
  std::function<bool(const std::string& w)> op;
  // The expected return value of `op`; a refused or failed operation must also leave `after` equal
  // to `before`.
  bool result;
  std::vector<std::string> after;
};

}  // namespace

class FileOpsTest : public testsupport::TempEnv {
 protected:
  // The trailing slash lets cases write w + "a.wav" and lets make and listing join names without a
  // separator.
  std::string work() const { return root() + "work/"; }
};

TEST_F(FileOpsTest, OperationsTable) {
  // Collision names count upward from 2 past every taken name. With "b.wav" and "b (2).wav" taken,
  // a rename onto "b.wav" yields "b (3).wav".
  const std::vector<OpCase> cases = {
      {"rename onto a taken name keeps both files",
       {"a.wav=A", "b.wav=B"},
       [](const std::string& w) { return renameFile(w + "a.wav", w + "b.wav"); },
       true,
       {"b (2).wav=A", "b.wav=B"}},
      {"the collision number counts on past taken names",
       {"a.wav=A", "b.wav=B", "b (2).wav=C"},
       [](const std::string& w) { return renameFile(w + "a.wav", w + "b.wav"); },
       true,
       {"b (2).wav=C", "b (3).wav=A", "b.wav=B"}},
      {"rename into a missing folder creates it",
       {"a.wav=A"},
       [](const std::string& w) { return renameFile(w + "a.wav", w + "x/y/z.wav"); },
       true,
       {"x/", "x/y/", "x/y/z.wav=A"}},
      {"rename onto its own name changes nothing",
       {"a.wav=A"},
       [](const std::string& w) { return renameFile(w + "a.wav", w + "a.wav"); },
       true,
       {"a.wav=A"}},
      {"rename of a missing file fails and creates nothing",
       {"a.wav=A"},
       [](const std::string& w) { return renameFile(w + "none.wav", w + "new/b.wav"); },
       false,
       {"a.wav=A"}},
      {"*.* moves every entry, also names without a dot, into a new folder",
       {"in/a.wav=A", "in/README=R", "in/.hidden=H", "in/sub/c.mp3=C"},
       [](const std::string& w) { return moveFiles(w + "in/*.*", w + "out"); },
       true,
       {"in/", "out/", "out/.hidden=H", "out/README=R", "out/a.wav=A", "out/sub/",
        "out/sub/c.mp3=C"}},
      {"a moved file whose name is taken gets a new name",
       {"in/a.wav=new", "out/a.wav=old"},
       [](const std::string& w) { return moveFiles(w + "in/*.*", w + "out"); },
       true,
       {"in/", "out/", "out/a (2).wav=new", "out/a.wav=old"}},
      {"*.wav matches without regard to case and leaves other files",
       {"in/a.wav=A", "in/B.WAV=B", "in/c.mp3=C", "in/wav=D"},
       [](const std::string& w) { return moveFiles(w + "in/*.wav", w + "out/"); },
       true,
       {"in/", "in/c.mp3=C", "in/wav=D", "out/", "out/B.WAV=B", "out/a.wav=A"}},
      {"? matches one character",
       {"t1.wav=1", "t22.wav=2"},
       [](const std::string& w) { return moveFiles(w + "t?.wav", w + "out"); },
       true,
       {"out/", "out/t1.wav=1", "t22.wav=2"}},
      {"a name that exists is taken literally, not as a pattern",
       {"why?.wav=Q", "whyX.wav=X"},
       [](const std::string& w) { return deleteFile(w + "why?.wav"); },
       true,
       {"whyX.wav=X"}},
      {"the folder part is always literal",
       {"Why?/a.wav=A", "WhyX/b.wav=B"},
       [](const std::string& w) { return moveFiles(w + "Why?/*.*", w + "out"); },
       true,
       {"Why?/", "WhyX/", "WhyX/b.wav=B", "out/", "out/a.wav=A"}},
      {"a moved folder whose name is taken gets a new name",
       {"in/Live.2001/a.wav=A", "out/Live.2001/b.wav=B"},
       [](const std::string& w) { return moveFiles(w + "in/Live.2001", w + "out"); },
       true,
       {"in/", "out/", "out/Live.2001 (2)/", "out/Live.2001 (2)/a.wav=A", "out/Live.2001/",
        "out/Live.2001/b.wav=B"}},
      {"move to a file path gives the file that name",
       {"a.wav=A"},
       [](const std::string& w) { return moveFiles(w + "a.wav", w + "d/b.wav"); },
       true,
       {"d/", "d/b.wav=A"}},
      {"move to an existing folder puts the file inside",
       {"a.wav=A", "d/"},
       [](const std::string& w) { return moveFiles(w + "a.wav", w + "d"); },
       true,
       {"d/", "d/a.wav=A"}},
      {"a folder cannot move into itself",
       {"d/a.wav=A"},
       [](const std::string& w) { return moveFiles(w + "d", w + "d/sub/"); },
       false,
       {"d/", "d/a.wav=A"}},
      {"copy keeps the source and renames on collision",
       {"a.wav=A", "d/a.wav=old"},
       [](const std::string& w) { return copyFiles(w + "a.wav", w + "d/"); },
       true,
       {"a.wav=A", "d/", "d/a (2).wav=A", "d/a.wav=old"}},
      {"delete never removes a folder",
       {"d/sub/a.wav=A", "keep.txt=K"},
       [](const std::string& w) { return deleteFile(w + "d/"); },
       false,
       {"d/", "d/sub/", "d/sub/a.wav=A", "keep.txt=K"}},
      {"delete with a wild card matching nothing changes nothing",
       {"a.mp3=A"},
       [](const std::string& w) { return deleteFile(w + "*.wav"); },
       false,
       {"a.mp3=A"}},
      {"deleting a missing path changes nothing",
       {"a.wav=A"},
       [](const std::string& w) { return deleteFile(w + "none.wav"); },
       false,
       {"a.wav=A"}},
      {"an empty target is refused",
       {"a.wav=A"},
       [](const std::string& w) { return moveFiles(w + "a.wav", ""); },
       false,
       {"a.wav=A"}},
      {"a relative target is refused",
       {"a.wav=A"},
       [](const std::string& w) { return renameFile(w + "a.wav", "b.wav"); },
       false,
       {"a.wav=A"}},
      {"an empty or relative source is refused",
       {"a.wav=A"},
       [](const std::string& w) {
         // Because of the || operator, each later call runs only if the earlier ones returned
         // false. An expected false therefore means all three calls refused.
         return deleteFile("") || deleteFile("a.wav") || moveFiles("*.*", w + "d");
       },
       false,
       {"a.wav=A"}},
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty work folder, so files left by an earlier case cannot affect
    // the listing.
    fs::remove_all(work());
    fs::create_directories(work());
    make(work(), c.before);
    EXPECT_EQ(c.op(work()), c.result);
    EXPECT_EQ(listing(work()), c.after);
  }
}

// A delete takes its path as a name: the file at that name goes, or nothing
// does. A source that was moved away while it was encoded never takes the
// files or folders its name would match as a pattern.
TEST_F(FileOpsTest, ADeleteTakesItsPathAsANameNeverAsAPattern) {
  // `result` is true only when a file exists under the literal name, wild-card characters
  // included.
  struct Case {
    const char* path;
    std::vector<std::string> before;
    bool result;
    std::vector<std::string> after;
  } cases[] = {
      {"Who?.wav", {"Whox.wav=x", "Who1.wav=1", "WhoZ.wav/in.wav=Z"}, false,
       {"Who1.wav=1", "WhoZ.wav/", "WhoZ.wav/in.wav=Z", "Whox.wav=x"}},
      {"Live*.wav", {"Live 1.wav=1", "Live 2.wav=2", "Live at home.wav=H"}, false,
       {"Live 1.wav=1", "Live 2.wav=2", "Live at home.wav=H"}},
      {"[ab].wav", {"a.wav=A", "b.wav=B"}, false, {"a.wav=A", "b.wav=B"}},
      {"*", {"a.wav=A"}, false, {"a.wav=A"}},
      {"Who?.wav", {"Who?.wav=Q", "Whox.wav=x"}, true, {"Whox.wav=x"}},
      {"Live*.wav", {"Live*.wav=S", "Live 1.wav=1"}, true, {"Live 1.wav=1"}},
  };
  for (const Case& c : cases) {
    // The trace tells whether the literal name existed, since the same pattern appears in both
    // kinds of case.
    SCOPED_TRACE(std::string(c.path) + (c.result ? " there" : " gone"));
    fs::remove_all(work());
    fs::create_directories(work());
    make(work(), c.before);
    // In the false cases, files that the pattern would match, such as "Whox.wav" for "Who?.wav",
    // must stay.
    EXPECT_EQ(deleteFile(work() + c.path), c.result);
    EXPECT_EQ(listing(work()), c.after);
  }
}

// A delete takes one regular file or link, or nothing: a folder in a file's
// place (a source moved away while it was encoded, and a folder made under
// its name) stays with all it holds, and a link goes without what it leads to.
TEST_F(FileOpsTest, ADeleteTakesOneFileOrLinkAndNeverAFolder) {
  // The same list serves as before and after, because a refused delete must leave the folder and
  // its file untouched.
  const std::vector<std::string> folderInPlace = {"song.wav/", "song.wav/precious.txt=P"};
  struct Case {
    const char* name;
    std::vector<std::string> before;  // and the links "to song" and "to album"
    const char* path;
    int error;  // 0: deleted
    std::vector<std::string> after;
  } cases[] = {
      {"a file", {"song.wav=S"}, "song.wav", 0, {}},
      {"a folder in a file's place", folderInPlace, "song.wav", EISDIR, folderInPlace},
      {"a folder named with a slash", folderInPlace, "song.wav/", EISDIR, folderInPlace},
      {"a folder named through a dot", folderInPlace, "song.wav/.", EISDIR, folderInPlace},
      {"a link to a file", {"song.wav=S"}, "to song", 0, {"song.wav=S"}},
      {"a link to a folder", {"album/precious.txt=P"}, "to album", 0, {"album/", "album/precious.txt=P"}},
      {"the folder a link leads to", {"album/precious.txt=P"}, "to album/", EISDIR,
       {"album/", "album/precious.txt=P", "to album/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work());
    make(work(), c.before);
    // The links are relative, so they resolve against the work folder. A link is made only for
    // cases whose path names it, which keeps it out of the other listings.
    if (std::string_view(c.path).starts_with("to song")) fs::create_symlink("song.wav", work() + "to song");
    if (std::string_view(c.path).starts_with("to album"))
      fs::create_directory_symlink("album", work() + "to album");
    int error = 0;
    EXPECT_EQ(deleteFile(work() + c.path, &error), c.error == 0);
    // The error's text is printed on failure, so a mismatch reads as a message rather than a bare
    // number.
    EXPECT_EQ(error, c.error) << std::generic_category().message(error);
    EXPECT_EQ(listing(work()), c.after);
  }
  // Nor any other kind of file.
  ASSERT_EQ(::mkfifo((work() + "fifo.wav").c_str(), 0600), 0);
  int error = 0;
  EXPECT_FALSE(deleteFile(work() + "fifo.wav", &error));
  // A FIFO, being neither a regular file nor a link, is refused with EPERM and stays where it is.
  EXPECT_EQ(error, EPERM);
  EXPECT_TRUE(fs::is_fifo(work() + "fifo.wav"));
}

// A path is taken as the system takes it: "link/.." is the folder that holds
// the one the link leads to, so "link/../x.wav" names that folder's x.wav and
// never the x.wav beside the link.
TEST_F(FileOpsTest, APathThroughALinkNamesTheFileTheSystemFinds) {
  struct Case {
    const char* name;
    std::function<bool(const std::string& w)> op;
    std::vector<std::string> after;
  } cases[] = {
      {"delete", [](const std::string& w) { return deleteFile(w + "link/../x.wav"); },
       {"disc/", "disc/album/", "link/", "x.wav=beside the link"}},
      {"rename from",
       [](const std::string& w) { return renameFile(w + "link/../x.wav", w + "y.wav"); },
       {"disc/", "disc/album/", "link/", "x.wav=beside the link", "y.wav=named"}},
      {"rename to",
       [](const std::string& w) { return renameFile(w + "x.wav", w + "link/../z.wav"); },
       {"disc/", "disc/album/", "disc/x.wav=named", "disc/z.wav=beside the link", "link/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work());
    fs::create_directories(work());
    make(work(), {"disc/album/", "disc/x.wav=named", "x.wav=beside the link"});
    // "link" leads to disc/album, so "link/.." is disc, and "link/../x.wav" is disc/x.wav
    // ("named"). Folding ".." lexically would give the work folder's x.wav ("beside the link")
    // instead.
    fs::create_directory_symlink("disc/album", work() + "link");
    // Every case here must succeed. The listing shows "link/" because a link to a folder is listed
    // as a folder.
    EXPECT_TRUE(c.op(work()));
    EXPECT_EQ(listing(work()), c.after);
  }
}

// A rename tells the path it gave the file, or why it could not, and then
// leaves no folder it made for the file.
TEST_F(FileOpsTest, RenameTellsThePathItGaveTheFileOrWhyNot) {
  // A 300-byte name is longer than the 255-byte limit on a single name that is common on Linux
  // file systems.
  const std::string tooLong(300, 'C');
  struct Case {
    const char* name;
    std::vector<std::string> before;
    // `used` is empty when the rename should fail and no path should be reported.
    std::string source, target, used;  // relative to the work folder; "" nothing given
    int error;
    std::vector<std::string> after;  // the work folder's listing then
  } cases[] = {
      {"free name", {"a.wav=A"}, "a.wav", "x/b.wav", "x/b.wav", 0, {"x/", "x/b.wav=A"}},
      {"taken name", {"a.wav=A", "b.wav=B", "b (2).wav=C"}, "a.wav", "b.wav", "b (3).wav", 0,
       {"b (2).wav=C", "b (3).wav=A", "b.wav=B"}},
      {"own name", {"a.wav=A"}, "a.wav", "a.wav", "a.wav", 0, {"a.wav=A"}},
      {"missing source", {"a.wav=A"}, "none.wav", "x/b.wav", "", ENOENT, {"a.wav=A"}},
      {"name too long", {"a.wav=A", "x/"}, "a.wav", "x/AAAA/BBBB/" + tooLong + ".wav", "",
       ENAMETOOLONG, {"a.wav=A", "x/"}},
      {"folder too long", {"a.wav=A"}, "a.wav", "AAAA/" + tooLong + "/b.wav", "", ENAMETOOLONG,
       {"a.wav=A"}},
      {"a file in the folder's place", {"a.wav=A", "x=X"}, "a.wav", "x/y/b.wav", "", ENOTDIR,
       {"a.wav=A", "x=X"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work());
    make(work(), c.before);
    std::string used;
    // The error starts at -1 so the check proves that renameFile writes it every time, including 0
    // on success.
    int error = -1;
    // Success is expected exactly when a used path is given, and that path is checked in full
    // below.
    EXPECT_EQ(renameFile(work() + c.source, work() + c.target, &used, &error), !c.used.empty());
    EXPECT_EQ(used, c.used.empty() ? "" : work() + c.used);
    EXPECT_EQ(error, c.error) << std::generic_category().message(error);
    EXPECT_EQ(listing(work()), c.after);
  }
}

TEST_F(FileOpsTest, WildCardsAndRecursionOnTheHomeFolderAreRefused) {
  const std::string h = home() + "/";
  make(h, {"a.wav=A", "docs/b.txt=B"});
  const std::vector<std::string> before = listing(h);
  // `elsewhere` is never created beforehand. A refused move, copy or rename must not create it
  // either, which the loop checks after each case.
  const std::string elsewhere = root() + "elsewhere/";
  struct Refused {
    const char* name;
    std::function<bool()> op;
  };
  const std::vector<Refused> cases = {
      {"delete home/*", [&] { return deleteFile(h + "*"); }},
      {"delete home/*.*", [&] { return deleteFile(h + "*.*"); }},
      {"delete home/*.wav", [&] { return deleteFile(h + "*.wav"); }},
      {"delete home", [&] { return deleteFile(home()); }},
      {"delete home/", [&] { return deleteFile(h); }},
      {"delete home by a detour", [&] { return deleteFile(h + "docs/../"); }},
      {"delete the folder holding home", [&] { return deleteFile(root() + "*"); }},
      {"move home/*.*", [&] { return moveFiles(h + "*.*", elsewhere); }},
      {"copy home", [&] { return copyFiles(home(), elsewhere); }},
      {"rename home", [&] { return renameFile(home(), elsewhere + "h"); }},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.op());
    EXPECT_EQ(listing(h), before);
    EXPECT_FALSE(fs::exists(elsewhere));
  }
  fs::create_directory_symlink(home(), root() + "link");
  // A path through a link to home counts as home, so a wild card through it is refused as well.
  EXPECT_FALSE(deleteFile(root() + "link/*")) << "a link to home is home too";
  EXPECT_EQ(listing(h), before);
  EXPECT_FALSE(deleteFile(h + "docs")) << "a folder never goes, inside home or not";
  // Deleting the link removes only the link; the checks that follow confirm home's files are still
  // there.
  EXPECT_TRUE(deleteFile(root() + "link")) << "the link itself may go";
  EXPECT_TRUE(fs::exists(h + "a.wav"));
  EXPECT_TRUE(fs::exists(h + "docs/b.txt"));
}

// Operations on "/" run in a child process whose root is a scratch folder
// (chroot), so a fault cannot reach the real file system.
TEST_F(FileOpsTest, WildCardsAndRecursionOnTheRootAreRefused) {
  const std::string jail = root() + "jail/";
  // The jail holds a file at its root, a home with a file, and an empty "dst", so the child can
  // check that a refused operation touched none of them.
  make(jail, {"keep.txt=K", "home/u/keep.txt=H", "dst/"});
  struct Refused {
    const char* name;
    std::function<bool()> op;
  };
  const std::vector<Refused> cases = {
      {"delete /", [] { return deleteFile("/"); }},
      {"delete /*", [] { return deleteFile("/*"); }},
      {"delete /*.*", [] { return deleteFile("/*.*"); }},
      {"delete /*.txt", [] { return deleteFile("/*.txt"); }},
      {"delete /home/*", [] { return deleteFile("/home/*"); }},
      {"move /*.* into a folder", [] { return moveFiles("/*.*", "/dst/"); }},
      {"move a file to /", [] { return moveFiles("/dst", "/"); }},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      // Without root, a new user namespace is needed to gain the right to chroot. Exit code 77
      // marks that this cannot be done here, and the parent skips the test.
      if (geteuid() != 0 && unshare(CLONE_NEWUSER) != 0) _exit(77);
      // After chroot and chdir, "/" in the child is the jail, so the operations under test reach
      // only its scratch files.
      if (chroot(jail.c_str()) != 0 || chdir("/") != 0) _exit(77);
      // HOME points at the jail's home, so the operations treat /home/u as the home folder.
      setenv("HOME", "/home/u", 1);
      const bool done = c.op();
      const bool kept = fs::exists("/keep.txt") && fs::exists("/home/u/keep.txt") &&
                        fs::is_directory("/dst") && fs::is_empty("/dst");
      // The exit code packs two flags: bit 1 means the operation returned true, and bit 2 means a
      // jail file changed. A code of 3 means both happened.
      _exit((done ? 1 : 0) | (kept ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit code, so the test stops here rather than reading one.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no chroot here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused, 2: files touched";
  }
}

// A move to another file system copies and then removes the source.
TEST_F(FileOpsTest, MoveAcrossFileSystemsCopiesThenRemoves) {
  // The error_code overloads report failures without throwing, so a missing /dev/shm leads to a
  // skip rather than an error.
  std::error_code ec;
  // /dev/shm is usually a separate memory-backed file system. The process id keeps parallel runs
  // apart.
  const std::string other = "/dev/shm/corvane-fileops-" + std::to_string(getpid()) + "/";
  fs::create_directories(other, ec);
  if (ec) GTEST_SKIP() << "no second file system";
  struct stat a {}, b {};
  stat(root().c_str(), &a);
  stat(other.c_str(), &b);
  // Equal device numbers mean both folders are on the same file system, where a move would not
  // need to copy.
  if (a.st_dev == b.st_dev) {
    fs::remove_all(other, ec);
    GTEST_SKIP() << "no second file system";
  }
  make(work(), {"in/a.wav=A", "in/sub/b.txt=B"});
  // The taken "a.wav" makes the moved file arrive as "a (2).wav", so renaming on collision is
  // checked across file systems too.
  make(other, {"a.wav=taken"});
  EXPECT_TRUE(moveFiles(work() + "in/*.*", other));
  // The source folder itself stays, but everything in it has been removed after the copy.
  EXPECT_EQ(listing(work() + "in"), std::vector<std::string>{});
  EXPECT_EQ(listing(other),
            (std::vector<std::string>{"a (2).wav=A", "a.wav=taken", "sub/", "sub/b.txt=B"}));
  // The folder is outside root(), so it is removed here by hand.
  fs::remove_all(other, ec);
}
