/*
 * Looks up the module's strings, dialog templates and icons by id. Strings and templates are read
 * from the module's tables on each call, while icons take two steps: LoadIcon gives out a handle
 * made from an index in icons_, and IconImageOf produces the picture on first use and caches it.
 */
#include "user/resources.h"

#include <algorithm>
#include <cstring>

#include "gfx/dib.h"
#include "look/stock_icons.h"

namespace drune::platform {

int Resources::LoadString(UINT id, char* buffer, int size) const {
  if (buffer == nullptr || size <= 0) return 0;
  for (const StringResource& s : module_.strings) {
    if (s.id != id) continue;
    // One byte is kept for the terminator: "Settings" in a buffer of 5 gives "Sett" and returns 4.
    const std::size_t n = std::min<std::size_t>(s.text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, s.text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
  }
  buffer[0] = '\0';
  return 0;
}

HICON Resources::LoadIcon(HINSTANCE instance, UINT id) {
  const bool stock = instance == 0;
  if (stock && (id < IDI_APPLICATION || id > IDI_ASTERISK)) return 0;
  if (!stock && std::none_of(module_.icons.begin(), module_.icons.end(),
                             [id](const BinaryResource& r) { return r.id == id; }))
    return 0;
  // The stock flag is part of the match, since a module icon may have the same id as a stock one.
  for (std::size_t i = 0; i < icons_.size(); ++i)
    if (icons_[i].id == id && icons_[i].stock == stock) return static_cast<HICON>(kIconBase + i);
  if (icons_.size() >= 0x0F00) return 0;
  icons_.push_back({stock, id});
  return static_cast<HICON>(kIconBase + icons_.size() - 1);
}

const IconImage* Resources::IconImageOf(HICON icon) {
  auto cached = images_.find(icon);
  if (cached != images_.end()) return &cached->second;
  const std::size_t slot = static_cast<std::size_t>(icon) - kIconBase;
  if (icon < kIconBase || slot >= icons_.size()) return nullptr;
  const IconEntry entry = icons_[slot];
  IconImage image;
  if (entry.stock) {
    image = look::StockIcon(entry.id);
  } else {
    // An icon that does not decode leaves the default image, which is cached too, so decoding is
    // not tried again.
    for (const BinaryResource& r : module_.icons)
      if (r.id == entry.id)
        if (std::optional<IconImage> decoded = DecodeIcon(r.bytes)) image = std::move(*decoded);
  }
  // Growing an unordered_map does not move its elements, so pointers returned earlier stay valid.
  return &images_.emplace(icon, std::move(image)).first->second;
}

const DialogTemplate* Resources::Dialog(UINT id) const {
  // With duplicate ids the last template wins, whereas LoadString takes the first match.
  const DialogTemplate* found = nullptr;
  for (const DialogTemplate& t : module_.dialogs)
    if (t.id == id) found = &t;
  return found;
}

}  // namespace drune::platform
