#include "engine/command_line.h"

#include <filesystem>

#include "engine/settings_values.h"
#include "platform/drives.h"

namespace corvane {
namespace {

constexpr char kNewInstance[] = "-newinst-";

std::string handOverPath(const std::string& argument) {
  const std::string path = Trimmed(argument);
  if (path.rfind("/dev/", 0) == 0 || path.rfind("cdda:", 0) == 0) {
    const std::string letter = platform::DriveForDevice(path);
    if (!letter.empty()) return letter + "\\";
    if (path.rfind("cdda:", 0) == 0) return path;  // no drive of ours: the intake ignores it
  }
  return sourcePath(argument);
}

}  // namespace

std::string absoluteSource(const std::string& path) {
  if (path.empty() || path.front() == '/' || (path.size() >= 2 && path[1] == ':')) return path;
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  return (here / path).lexically_normal().string();
}

std::string sourcePath(const std::string& text) {
  const std::string trimmed = Trimmed(text);
  if (trimmed.empty()) return trimmed;
  if (trimmed.size() >= 2 && trimmed[1] == ':') return trimmed;
  return absoluteSource(text);
}

StartPlan planStart(const std::vector<std::string>& args) {
  StartPlan plan;
  if (!args.empty() && args.front().rfind(kNewInstance, 0) == 0) {
    std::string rest = args.front().substr(sizeof(kNewInstance) - 1);
    for (size_t i = 1; i < args.size(); ++i) rest += " " + args[i];
    plan.newInstance = true;
    plan.instanceNumber = Trimmed(rest);
    return plan;
  }
  for (const std::string& argument : args) {
    std::string path = handOverPath(argument);
    if (!path.empty()) plan.handOver.push_back(path);
  }
  return plan;
}

}  // namespace corvane
