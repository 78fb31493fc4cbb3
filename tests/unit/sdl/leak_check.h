// The leak checker and SDL's libraries: SDL unloads the GL driver (and its
// helpers) when it closes, and whatever those keep in their own static data
// then looks leaked, though it is not ours. Pinning every library that is
// loaded keeps their data in view.
#pragma once

#include <dlfcn.h>
#include <link.h>

namespace drune::testing {

inline void PinLoadedLibraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

}  // namespace drune::testing
