// The one platform instance: it owns every subsystem of the layer for the run
// of the module. API functions reach their subsystem through Current().
#pragma once

#include <filesystem>
#include <memory>

#include "surface.h"

namespace drune {
struct ModuleResources;
}

namespace drune::platform {

class Backend;
class Trace;
class Gdi;
class ProfileStore;
class Windows;
class FontEngine;

struct PlatformConfig {
  std::filesystem::path windir;  // holds CONTROL.INI
  bool pen = false;              // the pen extension is present
  bool traceGdi = false;
};

class Platform {
 public:
  Platform(const PlatformConfig& config, Backend& backend, Trace& trace,
           const ModuleResources& resources);
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // The instance alive now; there is at most one.
  static Platform& Current();
  static bool Exists();

  const PlatformConfig& config() const { return config_; }
  Backend& backend() { return backend_; }
  Trace& trace() { return trace_; }
  const ModuleResources& resources() const { return resources_; }
  Gdi& gdi() { return *gdi_; }
  ProfileStore& profile() { return *profile_; }
  Windows& windows() { return *windows_; }
  FontEngine& fonts() { return *fonts_; }
  Surface& screen() { return screen_; }

 private:
  PlatformConfig config_;
  Backend& backend_;
  Trace& trace_;
  const ModuleResources& resources_;
  Surface screen_;
  std::unique_ptr<FontEngine> fonts_;
  std::unique_ptr<ProfileStore> profile_;
  std::unique_ptr<Windows> windows_;
  std::unique_ptr<Gdi> gdi_;
};

}  // namespace drune::platform
