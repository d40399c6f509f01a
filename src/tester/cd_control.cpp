#include "tester/cd_control.h"

#include "platform/cdextract.h"

namespace tovrtest {

CdExtractControl::CdExtractControl() : acd_(std::make_unique<platform::CdExtract>()) {}

CdExtractControl::~CdExtractControl() = default;

void CdExtractControl::InitAspi() { acd_->InitAspi(); }

// The CD layer is built into the suite: it is ready whether or not a drive is
// there, and a machine without one gets a table of no drives.
bool CdExtractControl::IsAspiReady() { return true; }

int16_t CdExtractControl::GetDeviceCount() { return acd_->GetDeviceCount(); }

std::string CdExtractControl::GetDeviceName(int16_t device) {
  return acd_->GetDeviceName(device).toStdString();
}

}  // namespace tovrtest
