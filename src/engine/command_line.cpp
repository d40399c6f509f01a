#include "engine/command_line.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <optional>

#include "engine/settings_values.h"
#include "platform/drives.h"

namespace corvane {
namespace {

constexpr char kNewInstance[] = "-newinst-";

std::string handOverPath(const std::string& argument, int* error) {
  const std::string path = Trimmed(argument);
  if (path.rfind("/dev/", 0) == 0 || platform::IsDesktopDiscPath(path)) {
    // A whole disc goes over as its drive's root, a track as that track.
    const std::string drivePath = platform::DrivePathForDevice(path);
    if (!drivePath.empty()) return drivePath;
    if (platform::IsCdAddress(path)) return path;  // no drive of ours: the intake tells so
  }
  return sourcePath(argument, error);
}

// The number of an extra instance when the arguments are "-newinst-" and
// digits, with or without blanks between ("-newinst-2", or "-newinst-" and
// "2"); nothing otherwise, so a file named "-newinst-1.wav" stays a file.
std::optional<std::string> instanceNumber(const std::vector<std::string>& args) {
  if (args.empty() || !args.front().starts_with(kNewInstance)) return std::nullopt;
  std::string rest = args.front().substr(sizeof(kNewInstance) - 1);
  for (size_t i = 1; i < args.size(); ++i) rest += " " + args[i];
  rest = Trimmed(rest);
  if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return rest;
}

}  // namespace

std::string absoluteSource(const std::string& path, int* error) {
  if (error) *error = 0;
  if (path.empty() || path.front() == '/' || platform::IsDrivePath(path)) return path;
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  // A folder that is gone (removed since the process entered it) names no
  // file: the path is not made absolute against any other.
  if (ec || !here.is_absolute()) {
    if (error) *error = ec ? ec.value() : ENOENT;
    return {};
  }
  // Not normalized: "link/../a.wav" is the file beside the folder the link
  // leads to, as the system reads it, not "a.wav" of this folder.
  return (here / path).string();
}

std::string sourcePath(const std::string& text, int* error) {
  if (error) *error = 0;
  const std::string trimmed = Trimmed(text);
  if (trimmed.empty()) return trimmed;
  if (platform::IsDrivePath(trimmed)) return trimmed;
  return absoluteSource(text, error);
}

StartPlan planStart(const std::vector<std::string>& args) {
  StartPlan plan;
  if (const std::optional<std::string> number = instanceNumber(args)) {
    plan.newInstance = true;
    plan.instanceNumber = *number;
    return plan;
  }
  for (const std::string& argument : args) {
    int error = 0;
    std::string path = handOverPath(argument, &error);
    if (error) plan.unresolved.push_back({argument, std::generic_category().message(error)});
    else if (!path.empty()) plan.handOver.push_back(path);
  }
  return plan;
}

}  // namespace corvane
