/*
 * Builds the subsystems in the order they depend on each other, and takes them down in reverse.
 * Gdi needs the screen and the window tree, and the window manager needs Gdi as well. The built-in
 * controls, the pen entry and the optional rate meter come last because they attach to the
 * manager.
 */
#include "system/platform.h"

#include <cstdlib>
#include <string>

#include "gfx/dib.h"
#include "look/frame.h"
#include "user/controls/builtin.h"

namespace drune::platform {

namespace {

Platform* g_current = nullptr;  // the one platform instance of the run
constexpr UINT kAppIcon = 100;  // the module's icon, its window class's

// The pen extension's RegisterPenApp: it only traces its calls.
void PenRegisterPenApp(WORD flags, BOOL on) {
  // Current() would abort without a platform, so a call that comes too early or too late is
  // dropped instead.
  if (!Platform::Exists()) return;
  Platform::Current().trace().Event("pen", "RegisterPenApp " + std::to_string(flags) + " " +
                                               std::to_string(on));
}

}  // namespace

Platform::Platform(const PlatformConfig& config, Backend& backend, Trace& trace,
                   const ModuleResources& resources)
    : config_(config), backend_(backend), trace_(trace), resources_(resources), screen_(backend) {
  if (g_current != nullptr) std::abort();
  // Set before the subsystems exist, so Current() already works while they are built, but an
  // accessor for one not yet made would dereference null.
  g_current = this;
  trace_.SetClock([this] { return backend_.Now(); });
  trace_.EnableGdi(config_.traceGdi);
  fonts_ = std::make_unique<FontEngine>(config_.dpi);
  profile_ = std::make_unique<ProfileStore>(config_.windir, trace_);
  const DesktopLayout layout = DesktopLayout::Of(screen_.Bounds(), backend_.Monitors());
  tree_ = std::make_unique<WindowTree>(layout.desktop, layout.primary,
                                       look::FrameMetrics::For(*fonts_));
  gdi_ = std::make_unique<Gdi>(screen_, *tree_, trace_, resources_.bitmaps);
  wm_ = std::make_unique<WindowManager>(*tree_, *gdi_, screen_, backend_, trace_, resources_,
                                        WindowManagerConfig{fonts_.get(), config_.pen});
  for (const ControlClass& cls : BuiltinControls()) wm_->controls().Register(cls);
  // A display that shows the windows as its own gives them the module's icon.
  if (backend_.ShowsTopLevels())
    for (const BinaryResource& icon : resources_.icons)
      if (icon.id == kAppIcon)
        if (const std::optional<IconImage> image = DecodeIcon(icon.bytes)) backend_.AppIcon(*image);
  wm_->pen().Provide("RegisterPenApp", reinterpret_cast<PROCENTRY>(&PenRegisterPenApp));
  if (config_.fps) {
    rateMeter_ = std::make_unique<RateMeter>(backend_, wm_->timers(), look::SystemFont(*fonts_), trace_);
    screen_.SetOverlay(rateMeter_.get());
  }
}

Platform::~Platform() {
  // The screen holds a bare pointer to the meter, so it is detached first. The meter in turn uses
  // the manager's timers and a font, and must go before both.
  screen_.SetOverlay(nullptr);
  rateMeter_.reset();
  wm_.reset();
  gdi_.reset();
  tree_.reset();
  profile_.reset();
  fonts_.reset();
  // The clock captured this, and the trace outlives the platform.
  trace_.SetClock({});
  g_current = nullptr;
}

Platform& Platform::Current() {
  if (g_current == nullptr) std::abort();
  return *g_current;
}

bool Platform::Exists() { return g_current != nullptr; }

}  // namespace drune::platform
