// The real online lookup behind the OnlineLookup of services.h.
#pragma once

#include "engine/services.h"

namespace corvane {

// Forwards every call to frmFreedb(), which is built on first use.
class OnlineLookupWindow : public OnlineLookup {
 public:
  void InitFreedbINI() override;
  void lookupFreedb(const std::string& drive, bool modalChoice) override;
  void stopLookup() override;
};

}  // namespace corvane
