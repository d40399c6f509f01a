#include "engine/online_lookup_window.h"

#include "tagging/frmFreedb.h"

namespace corvane {

void OnlineLookupWindow::InitFreedbINI() { frmFreedb().InitFreedbINI(); }

void OnlineLookupWindow::lookupFreedb(const std::string& drive, bool modalChoice) {
  frmFreedb().lookupFreedb(drive, modalChoice);
}

void OnlineLookupWindow::stopLookup() {
  if (frmFreedbLoaded()) frmFreedb().stopLookup();
}

}  // namespace corvane
