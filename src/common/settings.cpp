/*
 * Reads and writes the suite's INI and registry settings. An INI write goes straight to the file,
 * unless an IniWrites for that file lives on this thread: then the write is kept there and written
 * with the others when that IniWrites is destroyed, or handed to an enclosing IniWrites of the
 * same file. A failed write is told in one box per program run.
 */
#include "common/settings.h"

#include <QFile>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/state.h"
#include "platform/prompter.h"
#include "platform/profile.h"

namespace corvane {
namespace {

// The largest value GetKeyValue reads, as the buffer it reads into.
constexpr size_t kKeyValueLimit = 1024;

// The writes that an IniWrites of this thread keeps, the latest first.
thread_local IniWrites* keeping = nullptr;

// Tells, once in the program, that a write of `file` failed with `error`.
void tellNotSaved(const std::string& file, int error) {
  // Told once: a save writes many keys, and each would fail alike.
  if (app().SettingsNotSavedTold) return;
  app().SettingsNotSavedTold = true;
  std::string text = "Could not save the settings in\r\n" +
                     QFile::decodeName(QByteArray::fromStdString(file)).toStdString();
  if (error != 0) text += "\r\n" + std::string(std::strerror(error));
  text += "\r\n\r\nSettings changed now are lost when the program ends.";
  platform::prompter().messageBox(text, "Settings not saved", platform::Icon::Exclamation,
                                  platform::Buttons::OK);
}

}  // namespace

// The batches form a stack for each thread through outer_, the newest searched first.
IniWrites::IniWrites(std::string file) : file_(std::move(file)), outer_(keeping) {
  keeping = this;
}

IniWrites::~IniWrites() {
  // A write asked for while its failure is told goes on its own.
  keeping = outer_;
  write();
}

void IniWrites::write() {
  if (kept_.empty()) return;
  std::vector<platform::ProfileEntry> entries;
  // Swapped out so the batch is empty before anything is written or told.
  entries.swap(kept_);
  // An enclosing batch of the same file takes the entries, so only the outermost batch of a file
  // writes them.
  for (IniWrites* outer = outer_; outer; outer = outer->outer_)
    if (outer->file_ == file_) {
      outer->kept_.insert(outer->kept_.end(), entries.begin(), entries.end());
      return;
    }
  // Cleared so that a failure that sets no errno passes 0, and the box then gives no system
  // reason.
  errno = 0;
  if (!platform::writeStrings(file_, entries)) tellNotSaved(file_, errno);
}

void WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& file) {
  // Only a batch of the same file keeps the value; batches of other files are passed over, and
  // with none the key is written at once.
  for (IniWrites* writes = keeping; writes; writes = writes->outer_)
    if (writes->file_ == file) {
      writes->kept_.push_back({section, key, value});
      return;
    }
  errno = 0;
  if (!platform::writeString(file, section, key, value)) tellNotSaved(file, errno);
}

std::string ReadIniValue(const std::string& section, const std::string& key,
                         const std::string& file) {
  return platform::readString(file, section, key);
}

std::string ReadIniPath(const std::string& section, const std::string& key,
                        const std::string& file) {
  return platform::readStringBytes(file, section, key);
}

// Reads the leading decimal number after spaces and tabs, rounded to an integer and held to the
// int range; no exponent is read. "  -12.6x" gives -13, "1e3" gives 1, "5." gives 5, and "+" or
// "." gives 0.
int numericValue(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  // The plain decimal number at the start: a sign, digits, a fraction.
  const size_t begin = i;
  if (text[i] == '+' || text[i] == '-') ++i;
  const size_t digits = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  }
  if (i == digits || (i == digits + 1 && text[digits] == '.')) return 0;
  // nearbyint rounds in the current mode, halves to even by default: "2.5" gives 2.
  const double value = std::nearbyint(std::strtod(text.substr(begin, i - begin).c_str(), nullptr));
  if (value >= INT_MAX) return INT_MAX;
  if (value <= INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool GetKeyValue(const RegKey& root, const std::string& subKey, const std::string& valueName,
                 std::string& out) {
  std::optional<platform::RegValue> value;
  if (auto key = platform::regOpenKey(root, subKey, platform::RegAccess::Read))
    value = platform::regQueryValue(*key, valueName);
  // A missing key or value, or one over 1024 bytes, clears out and returns false.
  if (!value || value->data.size() > kKeyValueLimit) {
    out.clear();
    return false;
  }
  std::string data = value->data;
  // One trailing NUL of a string value is dropped.
  if (value->type == platform::REG_SZ) {
    if (data.ends_with('\0')) data.pop_back();
    out = data;
  } else if (value->type == platform::REG_DWORD) {
    // A DWORD is read little-endian from up to four bytes: 10 27 00 00 gives 10000.
    uint32_t number = 0;
    for (size_t i = 0; i < 4 && i < data.size(); ++i)
      number |= uint32_t(static_cast<unsigned char>(data[i])) << (8 * i);
    out = std::to_string(number);
  }
  return true;
}

void WriteRegValue(const RegKey& root, const std::string& subKey, const std::string& valueName,
                   const std::string& value) {
  if (auto key = platform::regOpenKey(root, subKey, platform::RegAccess::Write))
    platform::regSetValue(*key, valueName, platform::regStringValue(value));
}

bool RegQueryStringValue(const RegKey& key, const std::string& valueName, std::string& out) {
  auto value = platform::regQueryValue(key, valueName);
  if (!value || value->type != platform::REG_SZ) return false;
  // The text ends at the first NUL; a value of another type returns false and leaves out as it
  // was.
  out = value->data.substr(0, value->data.find('\0'));
  return true;
}

bool RegSetStringValue(const RegKey& key, const std::string& valueName, const std::string& value) {
  return platform::regSetValue(key, valueName, platform::regStringValue(value));
}

}  // namespace corvane
