// The module's resources as the window manager serves them: strings, dialog
// templates and icons (the module's own and the stock ones) behind handles.
#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include "drune/module.h"
#include "drune/win16.h"
#include "gfx/icon.h"

namespace drune::platform {

class Resources {
 public:
  explicit Resources(const ModuleResources& module) : module_(module) {}

  int LoadString(UINT id, char* buffer, int size) const;
  // A stock icon (instance 0, IDI_*) or the module's; the same icon always
  // gives the same handle; 0 when there is none.
  HICON LoadIcon(HINSTANCE instance, UINT id);
  // The picture behind an icon handle, decoded once; null for no icon.
  const IconImage* IconImageOf(HICON icon);
  const DialogTemplate* Dialog(UINT id) const;

 private:
  static constexpr HICON kIconBase = 0x3000;
  struct IconEntry {
    bool stock;  // a stock icon (IDI_*), else the module's resource
    UINT id;
  };

  const ModuleResources& module_;
  std::vector<IconEntry> icons_;
  std::unordered_map<HICON, IconImage> images_;
};

}  // namespace drune::platform
