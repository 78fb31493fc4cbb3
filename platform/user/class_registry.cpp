/*
 * Keeps window classes in one list; each addition passes the same name check, so a later class
 * never replaces an earlier one.
 */
#include "user/class_registry.h"

#include "text/cp1252.h"

namespace drune::platform {

UINT ClassRegistry::Register(const WNDCLASS& wc) {
  if (wc.lpszClassName == nullptr || wc.lpfnWndProc == nullptr) return 0;
  WindowClass cls;
  cls.name = wc.lpszClassName;
  cls.style = wc.style;
  cls.proc = wc.lpfnWndProc;
  cls.instance = wc.hInstance;
  cls.icon = wc.hIcon;
  cls.cursor = wc.hCursor;
  cls.background = wc.hbrBackground;
  if (Add(std::move(cls)) == nullptr) return 0;
  // Counts the class just added: with three held before, the new one gets 0xC004.
  return static_cast<UINT>(0xC000 + classes_.size());
}

const WindowClass* ClassRegistry::Add(WindowClass cls) {
  if (Find(cls.name) != nullptr) return nullptr;
  // Each class has its own allocation, so pointers handed out stay valid as the vector grows.
  classes_.push_back(std::make_unique<WindowClass>(std::move(cls)));
  return classes_.back().get();
}

const WindowClass* ClassRegistry::Find(std::string_view name) const {
  for (const auto& c : classes_)
    if (EqualNoCase1252(c->name, name)) return c.get();
  return nullptr;
}

}  // namespace drune::platform
