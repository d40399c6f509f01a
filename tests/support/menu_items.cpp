/*
 * Lists the menu-item files that installing Rip and Encode should leave under the data folder, and
 * those actually found there now. Both lists come back sorted, so a test can compare them with
 * plain equality.
 */
#include "support/menu_items.h"

#include <algorithm>
#include <filesystem>

#include "platform/paths.h"

namespace fs = std::filesystem;

namespace testsupport {

std::vector<std::string> menuItemFiles(bool rip, bool encode) {
  std::vector<std::string> files;
  if (rip)
    files.insert(files.end(), {"kio/servicemenus/corvane-rip-audiocd.desktop",
                               "kio/servicemenus/corvane-rip-cdafile.desktop",
                               "nautilus/scripts/Corvane/Rip",
                               "nemo/actions/corvane-rip-audiocd.nemo_action",
                               "nemo/actions/corvane-rip-cdafile.nemo_action"});
  if (encode)
    files.insert(files.end(), {"kio/servicemenus/corvane-encode-soundrec.desktop",
                               "nautilus/scripts/Corvane/Encode",
                               "nemo/actions/corvane-encode-soundrec.nemo_action"});
  // Sorted so that the order of the inserts above does not matter in a comparison with
  // menuItemsInPlace().
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> menuItemsInPlace() {
  const fs::path data = platform::DataHome();
  std::vector<std::string> files;
  for (const char* folder : {"applications", "kio/servicemenus", "nemo/actions", "nautilus/scripts",
                             "nautilus/scripts/Corvane"}) {
    // A folder that cannot be opened (one that is not there) sets ec and yields an empty loop
    // instead of throwing, so it adds nothing.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(data / folder, ec)) {
      const std::string name = e.path().filename().string();
      // The same test holds in each of the five folders, so a Rip or Encode file in any of them
      // counts, not only in the Corvane scripts folder.
      if (name.starts_with("corvane-") || name == "Rip" || name == "Encode")
        files.push_back(std::string(folder) + "/" + name);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace testsupport
