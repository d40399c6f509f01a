/*
 * Gives each fuzz process one scratch folder, made on the first call to scratch() and removed at
 * exit, with CORVANE_HOME, CORVANE_WINDOWS and CORVANE_SESSION set to point into it. The file
 * helpers read and write whole files as raw bytes, and a write that cannot be flushed ends the run
 * through check. check prints the broken property and its detail to stderr and aborts. shown and
 * shownWords turn bytes into printable reports.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/textfile.h"

namespace fs = std::filesystem;

namespace fuzzsupport {
namespace {

std::string makeScratch() {
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp fills the XXXXXX in place, so it is given
  // the string's own writable buffer.
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvane-fuzz-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  // The trailing slash lets callers append file names directly, as in root + "app".
  std::string root = tmpl + "/";
  fs::create_directories(root + "app");
  fs::create_directories(root + "windows/registry");
  setenv("CORVANE_HOME", (root + "app/").c_str(), 1);
  setenv("CORVANE_WINDOWS", (root + "windows/").c_str(), 1);
  setenv("CORVANE_SESSION", "dry-run", 1);
  return root;
}

std::string& root() {
  // An empty path means the folder has not been made yet.
  static std::string path;
  return path;
}

void removeScratch() {
  std::error_code ec;
  // The error code keeps a failed removal at exit from throwing.
  if (!root().empty()) fs::remove_all(root(), ec);
}

}  // namespace

const std::string& scratch() {
  if (root().empty()) {
    root() = makeScratch();
    // Registered only inside the empty-path branch, so the cleanup is added once per process.
    std::atexit(removeScratch);
  }
  return root();
}

void writeBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Truncating first means a short write never leaves old bytes behind.
  if (!out.flush()) check(false, "the fuzz target can write its input file", path);
}

std::optional<std::string> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened, including one that does not exist, gives nullopt.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void check(bool holds, const char* property, std::string_view detail) {
  if (holds) return;
  std::fprintf(stderr, "\n*** Property broken: %s\n", property);
  if (!detail.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(detail.size()), detail.data());
  std::fflush(stderr);
  std::abort();
}

std::string asText(std::string_view bytes) {
  return platform::isValidUtf8(bytes) ? std::string(bytes) : platform::fromWindows1252(bytes);
}

std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    // Backslash is escaped too, so input that already holds "\x41" cannot pass for an escape; byte
    // 0x0A shows as \x0A.
    if (b >= 0x20 && b < 0x7F && c != '\\') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

std::string shownWords(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += "[" + shown(w) + "] ";
  return out;
}

}  // namespace fuzzsupport
