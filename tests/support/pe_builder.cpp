/*
 * Builds a small PE image in memory: a 0x400-byte buffer holding the headers and one .rsrc section
 * at file offset 0x200. When a version is given, the section also holds a resource tree that leads
 * to a version block. Every offset is fixed and recorded in PeImage, and WritePe writes such an
 * image to a file.
 */
#include "support/pe_builder.h"

#include "support/test_env.h"

namespace testsupport {
namespace {

// Little-endian, like PutU32; the caller must keep offset + 1 inside bytes, since neither function
// checks it.
void putU16(std::string& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

}  // namespace

void PutU32(std::string& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

PeImage BuildPe(const PeLayout& layout) {
  PeImage image;
  std::string& b = image.bytes;
  b.assign(0x400, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  image.peHeader = 0x80;
  // Offset 0x3C of the DOS header holds where the PE signature starts.
  PutU32(b, 0x3C, static_cast<uint32_t>(image.peHeader));
  b.replace(image.peHeader, 4, std::string("PE\0\0", 4));
  const size_t coff = image.peHeader + 4;
  const uint16_t optionalSize = layout.pe32plus ? 240 : 224;
  putU16(b, coff, layout.pe32plus ? 0x8664 : 0x14C);  // machine
  putU16(b, coff + 2, 1);                            // one section
  putU16(b, coff + 16, optionalSize);
  putU16(b, coff + 18, 0x0102);  // executable, 32-bit
  image.optionalHeader = coff + 20;
  putU16(b, image.optionalHeader, layout.pe32plus ? 0x20B : 0x10B);
  // This is the count of data directories. For PE32 it lands at 0x98 + 92 = 0xF4, so the resource
  // entry (index 2) is at 0xF4 + 4 + 16 = 0x108.
  const size_t countAt = image.optionalHeader + (layout.pe32plus ? 108 : 92);
  PutU32(b, countAt, 16);
  const size_t resourceDirectory = countAt + 4 + 8 * 2;

  image.sectionTable = image.optionalHeader + optionalSize;
  const size_t s = image.sectionTable;
  b.replace(s, 5, ".rsrc");
  image.resources = 0x200;
  PutU32(b, s + 8, 0x200);                      // virtual size
  PutU32(b, s + 12, PeImage::kResourceRva);     // virtual address
  PutU32(b, s + 16, 0x200);                     // size of raw data
  PutU32(b, s + 20, static_cast<uint32_t>(image.resources));
  PutU32(b, s + 36, 0x40000040);                // initialised data, readable
  if (!layout.version) return image;

  // Type 16 -> name 1 -> language 0x409 -> the data entry.
  const size_t r = image.resources;
  // Each directory is a 16-byte header with its ID-entry count at +14, followed by 8-byte entries.
  // A set high bit marks an offset, from the section start, to a further directory.
  image.nameDirectory = r + 0x18;
  const size_t language = r + 0x30;
  image.dataEntry = r + 0x48;
  image.versionInfo = r + 0x58;
  image.fixedInfo = image.versionInfo + 40;
  putU16(b, r + 14, 1);
  PutU32(b, r + 16, 16);
  PutU32(b, r + 20, 0x80000000 | 0x18);
  putU16(b, image.nameDirectory + 14, 1);
  PutU32(b, image.nameDirectory + 16, 1);
  PutU32(b, image.nameDirectory + 20, 0x80000000 | 0x30);
  putU16(b, language + 14, 1);
  PutU32(b, language + 16, 0x409);
  PutU32(b, language + 20, 0x48);
  PutU32(b, image.dataEntry, PeImage::kResourceRva + 0x58);
  PutU32(b, image.dataEntry + 4, 92);

  const size_t v = image.versionInfo;
  putU16(b, v, 92);
  putU16(b, v + 2, 52);
  const std::string key = "VS_VERSION_INFO";
  // The key is UTF-16: only each character's low byte is written, and the zeroed buffer supplies
  // the high bytes and the terminator. 6 + 32 bytes, rounded up to four, puts the fixed block at
  // +40.
  for (size_t i = 0; i < key.size(); ++i) b[v + 6 + 2 * i] = key[i];
  const size_t f = image.fixedInfo;
  const auto& parts = *layout.version;
  PutU32(b, f, 0xFEEF04BD);
  PutU32(b, f + 4, 0x10000);
  // Version {1, 2, 3, 4} gives 0x00010002 here and 0x00030004 next; the same pair is written again
  // at +16 and +20.
  PutU32(b, f + 8, static_cast<uint32_t>(parts[0]) << 16 | parts[1]);
  PutU32(b, f + 12, static_cast<uint32_t>(parts[2]) << 16 | parts[3]);
  PutU32(b, f + 16, static_cast<uint32_t>(parts[0]) << 16 | parts[1]);
  PutU32(b, f + 20, static_cast<uint32_t>(parts[2]) << 16 | parts[3]);

  PutU32(b, resourceDirectory, PeImage::kResourceRva);
  PutU32(b, resourceDirectory + 4, 0x58 + 92);
  return image;
}

void WritePe(const std::string& path, std::array<uint16_t, 4> version, bool pe32plus) {
  writeFile(path, BuildPe({pe32plus, version}).bytes);
}

}  // namespace testsupport
