/*
 * Keeps the installed tag editor link in one function-local static that the getter and setter
 * share.
 */
#include "tagging/tag_link.h"

namespace corvane {
namespace {

TagEditorLink*& installed() {
  static TagEditorLink* link = nullptr;
  return link;
}

}  // namespace

TagEditorLink* tagEditorLink() { return installed(); }
void setTagEditorLink(TagEditorLink* link) { installed() = link; }

}  // namespace corvane
