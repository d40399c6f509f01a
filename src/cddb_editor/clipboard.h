// The desktop's clipboard for the editor's "To clipboard": text goes there as
// Unicode text.
#pragma once

#include <string>

namespace tovrlook {

class CClipboard {
 public:
  // Empties the clipboard; false when there is none.
  bool Clear();
  // Puts `text` (UTF-8) on the clipboard; false when there is none.
  bool SetText(const std::string& text);
};

}  // namespace tovrlook
