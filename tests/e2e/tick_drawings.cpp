/*
 * Reads tick rates, event times and blits out of a run's trace, and matches a screenshot against a
 * range of ticks drawn headless. The TickDrawings constructor runs drune once, with a script that
 * leaves one numbered PNG per tick in its directory. Shown reads those files back on every call,
 * so the directory must stay in place as long as the object is used. A run that ends wrongly is
 * kept as text in failure_, and Shown then finds no ticks.
 */
#include "tick_drawings.h"

#include "e2e_support.h"

namespace drune::e2e {

namespace fs = std::filesystem;

namespace {

double Number(const std::string& line, const std::string& name) {
  // The space and the equals sign keep a name from matching inside a longer one, and the + 2 skips
  // them both: the number of " ticks=100" starts 5 + 2 characters in.
  const std::size_t at = line.find(" " + name + "=");
  return at == std::string::npos ? 0 : std::stod(line.substr(at + name.size() + 2));
}

fs::path Png(const fs::path& dir, int n) { return dir / (std::to_string(n) + ".png"); }

}  // namespace

std::vector<RateLine> RateLines(const fs::path& trace) {
  std::vector<RateLine> out;
  for (const std::string& line : testing::ReadLines(trace))
    if (line.find(" rate ") != std::string::npos)
      out.push_back({std::stol(line), Number(line, "ticks"), Number(line, "presents")});
  return out;
}

double TicksUpTo(const std::vector<RateLine>& lines, long at) {
  double ticks = 0;
  long from = 0;
  for (const RateLine& l : lines) {
    if (l.at > at) break;
    // A rate holds for the stretch since the line before: 100 a second from 1000 to 1500 ms adds
    // 50 ticks.
    ticks += l.ticks * static_cast<double>(l.at - from) / 1000;
    from = l.at;
  }
  return ticks;
}

long FirstAt(const std::vector<std::string>& trace, const std::string& needle) {
  for (const std::string& line : trace)
    if (line.find(needle) != std::string::npos) return std::stol(line);
  return -1;
}

long BlitsBetween(const std::vector<std::string>& trace, long from, long to) {
  long n = 0;
  for (const std::string& line : trace) {
    if (line.find(" blt ") == std::string::npos) continue;
    const long at = std::stol(line);
    // Both ends are left out, so a blit at `from` or at `to` counts 0.
    n += at > from && at < to;
  }
  return n;
}

TickDrawings::TickDrawings(const fs::path& dir, int width, int height, int from, int to)
    : dir_(dir), width_(width), height_(height), from_(from), to_(to) {
  fs::create_directories(dir_);
  // The saver's timer fires every 10 ms from the start.
  std::string script = "wait " + std::to_string(10 * from) + "\n";
  for (int n = from; n <= to; ++n) script += "shot " + Png(dir_, n).string() + "\nwait 10\n";
  const RunResult run = RunDrune(
      {"--screen=" + std::to_string(width) + "x" + std::to_string(height), "--", "/s"}, script);
  if (run.status != 3)
    failure_ = "the headless drawing of ticks " + std::to_string(from) + ".." + std::to_string(to) +
               " ended with " + std::to_string(run.status) + ": " + run.err;
}

std::vector<int> TickDrawings::Shown(const testing::Image& shot, const Same& same) const {
  std::vector<int> ticks;
  for (int n = from_; n <= to_ && failure_.empty(); ++n) {
    const testing::Image drawn = testing::ReadPng(Png(dir_, n), width_, height_);
    if (!drawn.Empty() && same(shot, drawn)) ticks.push_back(n);
  }
  return ticks;
}

// With 5 and 9 before and 12 after, `most` = 3 holds through 9 to 12, `most` = 2 does not.
bool InStep(const std::vector<int>& before, const std::vector<int>& after, int most) {
  for (int b : before)
    for (int a : after)
      if (a >= b && a - b <= most) return true;
  return false;
}

std::string Listed(const std::vector<int>& ticks) {
  std::string out;
  for (int n : ticks) out += (out.empty() ? "" : " ") + std::to_string(n);
  return out.empty() ? "none" : out;
}

}  // namespace drune::e2e
