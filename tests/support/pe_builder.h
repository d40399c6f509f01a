// Windows program files for tests: a PE32 or PE32+ image with one resource
// section that holds a version resource, laid out at fixed places so that a
// test can cut the file or change single fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace testsupport {

struct PeLayout {
  bool pe32plus = false;
  // The file version's four parts (major, minor, build, revision); no
  // version resource at all when empty.
  std::optional<std::array<uint16_t, 4>> version;
};

// The bytes of the image and where its parts begin.
struct PeImage {
  std::string bytes;
  size_t peHeader = 0;        // "PE\0\0"
  size_t optionalHeader = 0;  // its magic number
  size_t sectionTable = 0;
  size_t resources = 0;       // the resource section's root directory
  size_t nameDirectory = 0;   // the directory below the version type
  size_t dataEntry = 0;       // the data entry of the version resource
  size_t versionInfo = 0;     // VS_VERSIONINFO
  size_t fixedInfo = 0;       // its fixed block (VS_FIXEDFILEINFO)
  // The image address of the resource section's start.
  static constexpr uint32_t kResourceRva = 0x1000;
};

PeImage BuildPe(const PeLayout& layout);

// Writes a PE file at `path` (its folders made) with the given version.
void WritePe(const std::string& path, std::array<uint16_t, 4> version, bool pe32plus = false);

// Sets the 32-bit little-endian field at `offset` of `bytes`.
void PutU32(std::string& bytes, size_t offset, uint32_t value);

}  // namespace testsupport
