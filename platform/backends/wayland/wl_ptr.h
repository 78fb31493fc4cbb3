// Owning pointers for Wayland proxies: each kind is destroyed by its own request.
#pragma once

#include <memory>

namespace drune::platform {

template <auto Destroy>
struct WlDestroyer {
  template <class T>
  void operator()(T* proxy) const {
    Destroy(proxy);
  }
};

template <class T, auto Destroy>
using WlPtr = std::unique_ptr<T, WlDestroyer<Destroy>>;

}  // namespace drune::platform
