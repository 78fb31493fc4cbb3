// Placeholder until the resource tables land.
#include "drune/module.h"
#include "embedded.h"

namespace drune {

const ModuleResources& DruneResources() {
  static const ModuleResources resources{
      {"Drune!", "SCRNSAVE Drune!", 10024, 10240, {}}, {}, {}, EmbeddedBitmaps(), EmbeddedIcons()};
  return resources;
}

}  // namespace drune
