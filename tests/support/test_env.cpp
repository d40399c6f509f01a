/*
 * SetUp makes a fresh root under the system temp folder with mkdtemp, saves each variable in
 * kVars, builds the folder tree and points the variables at it. TearDown restores the saved values
 * and deletes the root. Beside the fixture are whole-file helpers and two guards that change
 * TMPDIR or the current folder and put them back on destruction.
 */
#include "support/test_env.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/textfile.h"

namespace fs = std::filesystem;

namespace testsupport {
namespace {

// The variables a test may change; each is restored afterwards.
constexpr int kVarCount = 10;
// savedEnv_ is indexed in step with this array, so its order must stay fixed.
const char* const kVars[kVarCount] = {
    "CORVANE_HOME",    "CORVANE_WINDOWS", "HOME",           "XDG_DATA_HOME",
    "XDG_CONFIG_HOME", "XDG_CACHE_HOME",  "XDG_RUNTIME_DIR", "CORVANE_DRIVES",
    "XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR"};

}  // namespace

void TempEnv::SetUp() {
  std::string tmpl = (fs::temp_directory_path() / "corvane-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  // A failed ASSERT returns from SetUp with root_ and savedEnv_ empty, so TearDown neither
  // restores nor deletes anything.
  ASSERT_NE(made, nullptr);
  root_ = std::string(made) + "/";
  savedEnv_.assign(kVarCount, std::string());
  for (int i = 0; i < kVarCount; ++i) {
    const char* v = std::getenv(kVars[i]);
    // A leading "=" marks a set variable, so one set to the empty string ("=") is told apart from
    // an unset one (empty); TearDown skips the "=" with +1.
    savedEnv_[i] = v ? std::string("=") + v : std::string();
  }
  for (const char* sub : {"app", "windows", "home", "home/.local/share", "home/.config",
                          "home/.cache", "runtime", "home/Desktop"})
    fs::create_directories(root_ + sub);
  // Owner-only permissions (0700), as the XDG base directory spec asks of XDG_RUNTIME_DIR.
  fs::permissions(root_ + "runtime", fs::perms::owner_all);
  setenv("CORVANE_HOME", appFolder().c_str(), 1);
  setenv("CORVANE_WINDOWS", windowsFolder().c_str(), 1);
  setenv("HOME", home().c_str(), 1);
  setenv("XDG_DATA_HOME", (root_ + "home/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ + "home/.config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root_ + "home/.cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root_ + "runtime").c_str(), 1);
  setenv("XDG_DESKTOP_DIR", (root_ + "home/Desktop").c_str(), 1);
  unsetenv("CORVANE_DRIVES");
  unsetenv("XDG_DOCUMENTS_DIR");
  // A program that an earlier test ended gives up its waits for a lock; this
  // test's has not ended.
  platform::endLockWaits(false);
}

void TempEnv::TearDown() {
  for (int i = 0; i < static_cast<int>(savedEnv_.size()); ++i) {
    if (savedEnv_[i].empty())
      unsetenv(kVars[i]);
    else
      setenv(kVars[i], savedEnv_[i].c_str() + 1, 1);
  }
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of TearDown.
  if (!root_.empty()) fs::remove_all(root_, ec);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  // Parent folders are made first, so a path in a new folder can be written.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TemporaryFolderSet::TemporaryFolderSet(const std::string& folder) {
  // kept_ stays empty when TMPDIR was unset, so the destructor unsets it rather than setting it to
  // an empty value.
  if (const char* kept = std::getenv("TMPDIR")) kept_ = kept;
  setenv("TMPDIR", folder.c_str(), 1);
}

TemporaryFolderSet::~TemporaryFolderSet() {
  if (kept_) setenv("TMPDIR", kept_->c_str(), 1);
  else unsetenv("TMPDIR");
}

InRemovedFolder::InRemovedFolder(const std::string& folder)
    : kept_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  fs::create_directories(folder);
  EXPECT_EQ(::chdir(folder.c_str()), 0) << folder;
  // After this the process's current folder no longer exists on disk.
  fs::remove(folder);
}

InRemovedFolder::~InRemovedFolder() {
  EXPECT_EQ(::fchdir(kept_), 0);
  ::close(kept_);
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  // directory_iterator gives no fixed order; sorting makes the list comparable in assertions.
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testsupport
