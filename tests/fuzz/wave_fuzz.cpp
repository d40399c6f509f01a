// The normalizer on any file: the source never changes, and an output has the
// source's size and differs from it only inside the sample data (a stretch
// that a "data" chunk header in front of it declares).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>

#include "Normalizer/norm_control.h"
#include "fuzz_support.h"

using fuzzsupport::check;
using fuzzsupport::shown;

namespace {

uint32_t le32(const std::string& b, size_t at) {
  return uint32_t{static_cast<unsigned char>(b[at])} |
         uint32_t{static_cast<unsigned char>(b[at + 1])} << 8 |
         uint32_t{static_cast<unsigned char>(b[at + 2])} << 16 |
         uint32_t{static_cast<unsigned char>(b[at + 3])} << 24;
}

// Whether bytes [first, last) of `file` lie within the declared data of a
// "data" chunk whose header comes before them.
bool withinSampleData(const std::string& file, size_t first, size_t last) {
  for (size_t h = 0; h + 8 <= first; ++h)
    if (file.compare(h, 4, "data") == 0 && last <= h + 8 + uint64_t{le32(file, h + 4)}) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tovrnorm::NormControl control;  // one control for many files, as a host keeps it
  FuzzedDataProvider in(data, size);
  const auto percent = static_cast<qint16>(in.ConsumeIntegralInRange(0, 101));
  const std::string source = in.ConsumeRemainingBytesAsString();

  const std::string src = fuzzsupport::scratch() + "song.wav";
  const std::string dest = fuzzsupport::scratch() + "song.wavnorm";
  fuzzsupport::writeBytes(src, source);
  std::remove(dest.c_str());
  control.NormalizeWav(src, dest, percent);

  check(fuzzsupport::readBytes(src) == source, "the source never changes", shown(source));
  const auto out = fuzzsupport::readBytes(dest);
  if (!out) return 0;
  check(out->size() == source.size(), "the output has the source's size", shown(source));
  size_t first = 0, last = source.size();
  while (first < last && (*out)[first] == source[first]) ++first;
  while (last > first && (*out)[last - 1] == source[last - 1]) --last;
  check(first == last || withinSampleData(source, first, last),
        "the output differs only inside the sample data",
        "changed bytes " + std::to_string(first) + " to " + std::to_string(last) + " of " +
            shown(source));
  return 0;
}
