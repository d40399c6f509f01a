// A CD extraction control for the tester's tests: its devices, and whether
// its CD layer is ready, are what the test sets; it records its calls.
#pragma once

#include <string>
#include <vector>

#include "tester/cd_control.h"

namespace testsupport {

class FakeCdControl : public tovrtest::CdControl {
 public:
  bool ready = false;           // what IsAspiReady answers
  bool readyAfterInit = true;   // InitAspi makes it ready
  std::vector<std::string> names;  // device 1, 2, ...
  std::vector<std::string> calls;  // "InitAspi", "IsAspiReady", ...

  void InitAspi() override {
    calls.push_back("InitAspi");
    if (readyAfterInit) ready = true;
  }
  bool IsAspiReady() override {
    calls.push_back("IsAspiReady");
    return ready;
  }
  int16_t GetDeviceCount() override {
    calls.push_back("GetDeviceCount");
    return static_cast<int16_t>(names.size());
  }
  std::string GetDeviceName(int16_t device) override {
    calls.push_back("GetDeviceName " + std::to_string(device));
    if (device < 1 || device > static_cast<int16_t>(names.size())) return {};
    return names[static_cast<size_t>(device - 1)];
  }
};

}  // namespace testsupport
