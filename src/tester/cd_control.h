// The four calls the tester makes of the CD extraction control, behind an
// interface so that tests can stand in a control of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class CdExtract;
}

namespace tovrtest {

class CdControl {
 public:
  virtual ~CdControl() = default;
  virtual void InitAspi() = 0;
  // True when the CD layer is ready.
  virtual bool IsAspiReady() = 0;
  virtual int16_t GetDeviceCount() = 0;
  // The name of device 1 .. GetDeviceCount(), possibly with tabs; "" for no device.
  virtual std::string GetDeviceName(int16_t device) = 0;
};

// The real control: platform::CdExtract, which is always ready.
class CdExtractControl : public CdControl {
 public:
  CdExtractControl();
  ~CdExtractControl() override;

  void InitAspi() override;
  bool IsAspiReady() override;
  int16_t GetDeviceCount() override;
  std::string GetDeviceName(int16_t device) override;

 private:
  std::unique_ptr<platform::CdExtract> acd_;
};

}  // namespace tovrtest
