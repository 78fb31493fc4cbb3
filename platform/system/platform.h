// The one platform instance: it owns every subsystem of the layer for the run
// of the module. The API face's operations reach their subsystem through
// Current().
#pragma once

#include <filesystem>
#include <memory>

#include "core/backend.h"
#include "core/desktop_lock.h"
#include "core/login_check.h"
#include "core/screen.h"
#include "core/trace.h"
#include "drune/module.h"
#include "gdi/gdi.h"
#include "gfx/font.h"
#include "profile/profile_store.h"
#include "user/window_manager.h"
#include "user/window_tree.h"
#include "system/rate_meter.h"

namespace drune::platform {

struct PlatformConfig {
  std::filesystem::path windir;  // holds CONTROL.INI
  bool pen = false;              // the pen extension is present
  bool traceGdi = false;
  int dpi = 96;                  // the screen's density, for dialog text
  bool fps = false;              // the rate display over the screen
  // drune --lock: the login password's check (not owned); null: the module's
  // own password, as ever. For lockAfterMs after the start input ends the
  // saver without one.
  LoginCheck* login = nullptr;
  std::uint32_t lockAfterMs = 0;
  // Where the desktop keeps its own lock of the session (not owned): the
  // saver hands the session to it where it would ask for a password. Null:
  // the saver's own prompt guards, as ever.
  DesktopLock* desktopLock = nullptr;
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
  Screen& screen() { return screen_; }
  FontEngine& fonts() { return *fonts_; }
  ProfileStore& profile() { return *profile_; }
  Gdi& gdi() { return *gdi_; }
  WindowManager& wm() { return *wm_; }

 private:
  PlatformConfig config_;
  Backend& backend_;
  Trace& trace_;
  const ModuleResources& resources_;
  Screen screen_;
  std::unique_ptr<FontEngine> fonts_;
  std::unique_ptr<ProfileStore> profile_;
  std::unique_ptr<WindowTree> tree_;
  std::unique_ptr<Gdi> gdi_;
  std::unique_ptr<WindowManager> wm_;
  std::unique_ptr<RateMeter> rateMeter_;
};

}  // namespace drune::platform
