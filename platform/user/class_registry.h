// Window classes: the built-in ones and those the module registers, found by
// name ignoring letter case.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "drune/win16.h"
#include "user/window.h"

namespace drune::platform {

class ClassRegistry {
 public:
  // A class of the module's; 0 when the name is taken or the record is incomplete.
  UINT Register(const WNDCLASS& wc);
  // A built-in class; null when the name is taken.
  const WindowClass* Add(WindowClass cls);
  const WindowClass* Find(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<WindowClass>> classes_;
};

}  // namespace drune::platform
