// The version record of a Windows program or driver file: the fixed file
// information block (VS_FIXEDFILEINFO) of the version resource that PE32 and
// PE32+ files carry. The file is recognised by its content, whatever its name
// ends with. Only the bytes of the file are read, each read checked against
// its size, so a cut or damaged file gives no version rather than garbage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The file version of a fixed file information block: two 32-bit words, each
// holding two 16-bit parts (major.minor in the most significant word,
// build.revision in the least significant one).
struct FileVersion {
  uint32_t mostSignificant = 0;
  uint32_t leastSignificant = 0;
  bool operator==(const FileVersion&) const = default;
};

// The file version of the PE file at `path`: from the first version resource
// (type 16) of its resource section, the first name and the first language.
// std::nullopt when the path is no readable regular file, is no PE32 or PE32+
// file, has no version resource, or the resource holds no fixed block.
std::optional<FileVersion> ReadFileVersion(const std::string& path);

}  // namespace platform
