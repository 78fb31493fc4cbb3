/*
 * Builds and tears down the single set of subsystems that the API functions reach through
 * Current(). Windows needs the fonts and Gdi needs Windows, so they are created in that order, and
 * Gdi is attached to Windows last to close the loop. Destruction runs the other way.
 */
#include "platform.h"

#include <cstdlib>

#include "backend.h"
#include "drune/module.h"
#include "fonts.h"
#include "gdi.h"
#include "profile.h"
#include "trace.h"
#include "windows.h"

namespace drune::platform {

namespace {
Platform* g_current = nullptr;  // the one platform instance of the run
}

Platform::Platform(const PlatformConfig& config, Backend& backend, Trace& trace,
                   const ModuleResources& resources)
    : config_(config), backend_(backend), trace_(trace), resources_(resources),
      screen_(backend.ScreenWidth(), backend.ScreenHeight()) {
  if (g_current != nullptr) std::abort();
  g_current = this;
  trace_.SetClock([this] { return backend_.Now(); });
  trace_.EnableGdi(config_.traceGdi);
  fonts_ = std::make_unique<FontEngine>();
  profile_ = std::make_unique<ProfileStore>(config_.windir, trace_);
  windows_ = std::make_unique<Windows>(backend_, trace_, screen_, resources_, fonts_.get(),
                                       config_.pen);
  gdi_ = std::make_unique<Gdi>(screen_, *windows_, trace_, resources_.bitmaps);
  windows_->AttachGdi(gdi_.get());
}

Platform::~Platform() {
  // Detached first, so that Windows holds no pointer to a destroyed Gdi.
  windows_->AttachGdi(nullptr);
  gdi_.reset();
  windows_.reset();
  profile_.reset();
  fonts_.reset();
  // The trace outlives this object, and its clock captured `this`.
  trace_.SetClock({});
  g_current = nullptr;
}

Platform& Platform::Current() {
  if (g_current == nullptr) std::abort();
  return *g_current;
}

bool Platform::Exists() { return g_current != nullptr; }

}  // namespace drune::platform
