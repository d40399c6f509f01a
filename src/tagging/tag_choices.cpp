#include "tagging/tag_choices.h"

namespace corvane {

TagChoices& tagChoices() {
  static TagChoices choices;
  return choices;
}

}  // namespace corvane
