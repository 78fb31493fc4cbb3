// What a module hands to the platform when it is loaded: its definition, its
// resources and its entry point. The platform reads these; it never includes
// the module's own code.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "drune/win16.h"

namespace drune {

struct DialogItemTemplate {
  std::int16_t id;
  std::string_view className;  // "BUTTON", "EDIT", "STATIC"
  std::string_view text;
  std::int16_t x, y, cx, cy;   // dialog units
  DWORD style;
};

struct DialogTemplate {
  UINT id;
  DWORD style;
  std::int16_t x, y, cx, cy;   // dialog units
  std::string_view caption;
  std::int16_t pointSize;      // with DS_SETFONT
  std::string_view faceName;
  std::span<const DialogItemTemplate> items;
};

struct StringResource {
  UINT id;
  std::string_view text;
};

// A binary resource: the bytes of a DIB file (bitmaps) or an icon file.
struct BinaryResource {
  UINT id;
  std::span<const std::uint8_t> bytes;
};

struct ExportEntry {
  std::uint16_t ordinal;
  std::string_view name;  // as the module's name table holds it, upper case
};

struct ModuleDefinition {
  std::string_view name;         // "Drune!"
  std::string_view description;  // "SCRNSAVE Drune!"
  std::uint16_t heapSize;
  std::uint16_t stackSize;
  std::span<const ExportEntry> exports;
};

struct ModuleResources {
  ModuleDefinition definition;
  std::span<const StringResource> strings;
  std::span<const DialogTemplate> dialogs;
  std::span<const BinaryResource> bitmaps;
  std::span<const BinaryResource> icons;
};

// The module's resources, defined in resources/.
const ModuleResources& DruneResources();

}  // namespace drune

// The module's entry point, defined in shell/.
std::int16_t WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine,
                     std::int16_t nCmdShow);
