// cUnzip: an archive, an extraction folder and the list of the archive's
// entries with a selection mark each. It lists the entries, extracts the
// selected ones flat into the folder through the platform's unzip library,
// and turns the library's questions and messages into its four events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tovrtest {

class cUnzip {
 public:
  // Events. `bCancel`, `eResponse` and `sPassword` are the handler's answers.
  // Cancel: before each entry is extracted; setting bCancel stops the extraction.
  std::function<void(const std::string& sMsg, bool& bCancel)> Cancel;
  // A file of that name is there: eResponse starts as 100 (keep it); 102 replaces it.
  std::function<void(const std::string& sFile, int& eResponse)> OverwritePrompt;
  // An encrypted entry: an empty password (after trimming) or bCancel refuses,
  // and every later question of the same call is then refused without an event.
  std::function<void(std::string& sPassword, bool& bCancel)> PasswordRequest;
  // A line of progress: one for each entry written.
  std::function<void(int32_t lCount, const std::string& sMsg)> Progress;

  // Any non-zero value counts as True.
  bool ExtractOnlyNewer() const { return extractOnlyNewer_; }
  void setExtractOnlyNewer(long value) { extractOnlyNewer_ = value != 0; }
  bool SpaceToUnderScore() const { return spaceToUnderscore_; }
  void setSpaceToUnderScore(long value) { spaceToUnderscore_ = value != 0; }
  // Kept for the caller: the library asks through OverwritePrompt before it
  // replaces any file.
  bool PromptToOverwrite() const { return promptToOverwrite_; }
  void setPromptToOverwrite(long value) { promptToOverwrite_ = value != 0; }

  int32_t FileCount() const { return static_cast<int32_t>(entries_.size()); }
  // Entries are numbered from 1; another index throws std::out_of_range.
  std::string Filename(int32_t lIndex) const;
  std::string FileDirectory(int32_t lIndex) const;  // "\" between folders; "" for the root
  bool FileSelected(int32_t lIndex) const;
  void setFileSelected(int32_t lIndex, bool bState);

  // Appends the archive's entries to the list (folders themselves are not
  // listed), each selected. Returns the library's status.
  int Directory();
  // Extracts the selected entries, without their folders, into UnzipFolder.
  // Nothing is extracted when none is selected. Returns the library's status
  // (platform::kUnzipOk when every selected entry was written).
  int Unzip();

  std::string UnzipFolder() const { return unzipFolder_; }
  void setUnzipFolder(const std::string& sFolder) { unzipFolder_ = sFolder; }
  std::string ZipFile() const { return zipFile_; }
  // Sets the archive and empties the entry list.
  void setZipFile(const std::string& path);

  // The library's version; it keeps no date, and its extra text is "".
  void GetVersion(int32_t& lMajor, int32_t& lMinor, int32_t& lRevision, double& dDate,
                  std::string& sExtraInfo) const;

  // Appends an entry named `name` ("/" or "\" between folders) unless its
  // file name is empty.
  void AddDirectoryEntry(const std::string& name);

 private:
  struct Entry {
    std::string fileName;
    std::string folder;
    bool selected = true;
  };
  const Entry& at(int32_t lIndex) const;
  // The entry's name in the archive: folder "/" file name, with "/" throughout.
  std::string EntryPath(const Entry& entry) const;

  bool extractOnlyNewer_ = false;
  bool spaceToUnderscore_ = false;
  bool promptToOverwrite_ = false;
  std::string zipFile_;
  std::string unzipFolder_;
  std::vector<Entry> entries_;
};

// "/" turned into "\" throughout.
std::string SlashToBackslash(std::string text);

}  // namespace tovrtest
