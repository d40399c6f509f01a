// A fixture that gives each test its own temporary AppFolder, Windows folder,
// HOME and XDG folders, and removes them afterwards.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class TempEnv : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The temporary root of this test, ending with "/".
  const std::string& root() const { return root_; }
  // The test's AppFolder and Windows folder, each ending with "/".
  std::string appFolder() const { return root_ + "app/"; }
  std::string windowsFolder() const { return root_ + "windows/"; }
  std::string home() const { return root_ + "home"; }

 private:
  std::string root_;
  std::vector<std::string> savedEnv_;  // one for each variable the fixture sets
};

// Whole-file helpers for assertions on what a file holds.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// The names of the entries of a folder, sorted, so that a test sees what a
// step left behind.
std::vector<std::string> filesIn(const std::string& folder);

// $TMPDIR set for a while, as it was afterwards.
class TemporaryFolderSet {
 public:
  explicit TemporaryFolderSet(const std::string& folder);
  ~TemporaryFolderSet();
  TemporaryFolderSet(const TemporaryFolderSet&) = delete;
  TemporaryFolderSet& operator=(const TemporaryFolderSet&) = delete;

 private:
  std::optional<std::string> kept_;
};

// For a while, the current folder of this process is the folder `folder`,
// made and then removed again (as a shell's folder removed from under it);
// afterwards the current folder is the one it was.
class InRemovedFolder {
 public:
  explicit InRemovedFolder(const std::string& folder);
  ~InRemovedFolder();
  InRemovedFolder(const InRemovedFolder&) = delete;
  InRemovedFolder& operator=(const InRemovedFolder&) = delete;

 private:
  int kept_ = -1;
};

}  // namespace testsupport
