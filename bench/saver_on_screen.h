// The saver's window on a headless screen, for the benchmarks that run its
// procedure on the real platform. The screen's display may be paced: a present
// is then due once in each of its 60 refreshes a second of the clock the
// benchmark moves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "backends/headless/headless_backend.h"
#include "core/trace.h"
#include "drune/module.h"
#include "shell/skeleton.h"
#include "system/platform.h"
#include "user/instance.h"

namespace drune::bench {

class PacedHeadless : public platform::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  bool PresentDue() override {
    if (!paced) return true;
    const std::uint64_t slot = ms * 60 / 1000;
    if (slot == shown_) return false;
    shown_ = slot;
    return true;
  }
  bool paced = false;
  std::uint64_t ms = 0;  // virtual time

 private:
  std::uint64_t shown_ = ~std::uint64_t{0};
};

class SaverOnScreen {
 public:
  // `dir`: a directory of the temporary one's for CONTROL.INI.
  SaverOnScreen(int width, int height, const std::string& dir) {
    dir_ = std::filesystem::temp_directory_path() / dir;
    std::filesystem::create_directories(dir_);
    platform::HeadlessConfig config;
    config.width = width;
    config.height = height;
    backend_ = std::make_unique<PacedHeadless>(std::move(config), platform::HeadlessCallbacks{});
    platform::PlatformConfig pc;
    pc.windir = dir_;
    platform_ = std::make_unique<platform::Platform>(pc, *backend_, trace_, DruneResources());
    hMainInstance = platform::kModuleInstance;
    char command[] = "/s";
    ok_ = AppInit(hMainInstance, 0, SW_SHOWNORMAL, command) != 0;
  }
  bool ok() const { return ok_; }
  platform::Screen& screen() { return platform_->screen(); }
  PacedHeadless& backend() { return *backend_; }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  platform::Trace trace_;
  std::unique_ptr<PacedHeadless> backend_;
  std::unique_ptr<platform::Platform> platform_;
  bool ok_ = false;
};

}  // namespace drune::bench
