/*
 * Walks each top-level window's tree depth first with an explicit stack and formats every window
 * found through one lambda. The fields come from the window itself, but its class's dump callback
 * may change the text and add flags.
 */
#include "user/dump.h"

#include <utility>
#include <vector>

#include "core/trace.h"

namespace drune::platform {

std::string DumpWindows(const WindowTree& tree, const Activation& activation, const Cursor& cursor,
                        const Gdi& gdi) {
  std::string out;
  auto line = [&](const Window& w, int depth) {
    const Rect& r = w.rect();
    DumpFields extra{Trace::Quoted(w.text), ""};
    // The callback gets the text already quoted. Its flags are appended unchanged, so they must
    // bring their own leading space, as in " template=5".
    if (w.cls->dump != nullptr) w.cls->dump(w, extra);
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += "hwnd=" + Trace::Hex4(w.hwnd) + " class=" + Trace::Quoted(w.cls->name) +
           " id=" + std::to_string(w.id) + " text=" + extra.text;
    out += " rect=" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom);
    out += " style=" + Trace::Hex8(w.style()) + " exstyle=" + Trace::Hex8(w.exStyle);
    if (w.Visible()) out += " visible";
    if (!w.Enabled()) out += " disabled";
    if (w.hwnd == activation.Active()) out += " active";
    if (w.hwnd == activation.Focus()) out += " focus";
    out += extra.flags;
    if (w.closeGrayed) out += " close=grayed";
    out += '\n';
  };
  for (HWND h : tree.ZOrder()) {
    const Window* top = tree.Find(h);
    if (top == nullptr) continue;
    std::vector<std::pair<const Window*, int>> stack{{top, 0}};
    while (!stack.empty()) {
      // Copied out rather than bound by reference, because pop_back destroys the entry.
      auto [w, depth] = stack.back();
      stack.pop_back();
      line(*w, depth);
      // Pushed last to first, so children A and B come off the stack as A, then B, with all of A's
      // descendants printed between them.
      for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (const Window* c = tree.Find(*it)) stack.push_back({c, depth + 1});
    }
  }
  const Point at = cursor.Position();
  out += "cursor=" + std::to_string(at.x) + "," + std::to_string(at.y) +
         (cursor.Shown() ? " shown" : " hidden") + "\n";
  out += "gdi objects=" + std::to_string(gdi.LiveObjects()) + "\n";
  return out;
}

}  // namespace drune::platform
