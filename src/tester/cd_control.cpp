#include "tester/cd_control.h"

#include "platform/cdextract.h"

namespace tovrtest {

CdExtractControl::CdExtractControl() : acd_(std::make_unique<platform::CdExtract>()) {}

CdExtractControl::~CdExtractControl() = default;

void CdExtractControl::InitAspi() { acd_->InitAspi(); }

bool CdExtractControl::IsAspiReady() { return acd_->IsAspiReady(); }

int16_t CdExtractControl::GetDeviceCount() { return acd_->GetDeviceCount(); }

std::string CdExtractControl::GetDeviceName(int16_t device) {
  return acd_->GetDeviceName(device).toStdString();
}

}  // namespace tovrtest
