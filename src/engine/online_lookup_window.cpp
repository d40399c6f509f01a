#include "engine/online_lookup_window.h"

#include "platform/ending.h"
#include "tagging/frmFreedb.h"

namespace corvane {

// Once the program has begun to end, the lookup window is not built for a
// lookup, and no lookup starts (see frmFreedb::lookupFreedb).
void OnlineLookupWindow::InitFreedbINI() {
  if (!platform::Ending::begun()) frmFreedb().InitFreedbINI();
}

void OnlineLookupWindow::lookupFreedb(const std::string& drive, bool modalChoice) {
  frmFreedb().lookupFreedb(drive, modalChoice);
}

void OnlineLookupWindow::stopLookup() {
  if (frmFreedbLoaded()) frmFreedb().stopLookup();
}

}  // namespace corvane
