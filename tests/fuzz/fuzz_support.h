// What the fuzz targets share: a scratch folder of the process's own, with the
// suite's folders pointing into it, whole-file helpers, and the check that
// ends a run when a property does not hold (libFuzzer then keeps the input).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzsupport {

// A folder of this process, ending with "/", made under $TMPDIR on first use
// and removed at exit. AppFolder ($CORVANE_HOME) is its "app/" and the Windows
// folder ($CORVANE_WINDOWS) its "windows/"; runs are dry runs.
const std::string& scratch();

void writeBytes(const std::string& path, std::string_view bytes);
// The bytes of a file; std::nullopt when it does not exist.
std::optional<std::string> readBytes(const std::string& path);

// Ends the run with a report of `property` (and `detail`) unless `holds`.
void check(bool holds, const char* property, std::string_view detail = {});

// Bytes as the suite holds text: valid UTF-8 as it is, anything else read as
// Windows-1252.
std::string asText(std::string_view bytes);

// `text` with its bytes below 0x20 and from 0x7F on shown as \xNN, for reports.
std::string shown(std::string_view text);

// Words shown one by one, each in brackets, for reports.
std::string shownWords(const std::vector<std::string>& words);

}  // namespace fuzzsupport
