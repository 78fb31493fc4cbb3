/*
 * Turns a face name, size and weight into a loaded font and draws Windows-1252 text with it.
 * FontEngine::Get corrects the request and looks in its cache; on a miss Impl::Load asks
 * fontconfig for a file through MatchFamilies, Open hands it to FreeType, and the Font constructor
 * fixes the metrics. After that, measuring and drawing both go through GlyphOf, which renders a
 * character once and keeps it. When no face can be opened the Font has none and draws boxes. The
 * engine owns the fonts, so a reference from Get must not outlive it.
 */
#include "gfx/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <type_traits>

#include "text/cp1252.h"

namespace drune::platform {

namespace {

struct LibraryDeleter {
  void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;

struct ConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
using ConfigPtr = std::unique_ptr<FcConfig, ConfigDeleter>;

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

constexpr int kDefaultPoints = 8;
constexpr int kMaxPoints = 144;

// Folds ASCII letters only, without the locale, so bytes from 0x80 up pass unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Faces of that desktop and the metric-compatible families that stand in for them.
std::string_view AliasOf(std::string_view lowerFace) {
  // The names must stay in lower case: the comparison is exact and Load passes a folded name. A
  // face not listed gives an empty view.
  static constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
      {"ms sans serif", "Liberation Sans"}, {"system", "Liberation Sans"},
      {"helv", "Liberation Sans"},          {"ms shell dlg", "Liberation Sans"},
      {"arial", "Liberation Sans"},         {"helvetica", "Liberation Sans"},
      {"courier", "Liberation Mono"},       {"courier new", "Liberation Mono"},
      {"tms rmn", "Liberation Serif"},      {"times new roman", "Liberation Serif"},
  };
  for (const auto& [face, alias] : kAliases)
    if (face == lowerFace) return alias;
  return {};
}

constexpr std::string_view kFallbacks[] = {"Liberation Sans", "Arimo", "DejaVu Sans",
                                           "sans-serif"};

struct Match {
  std::string file;
  int index = 0;
  std::string family;
  int weight = FC_WEIGHT_REGULAR;
};

// Asks fontconfig for the nearest font to a list of families, the earliest preferred. The answer
// may be a family nobody asked for, so Match carries the one really found.
std::optional<Match> MatchFamilies(FcConfig* config, const std::vector<std::string>& families,
                                   bool bold) {
  PatternPtr pattern(FcPatternCreate());
  if (!pattern) return std::nullopt;
  for (const std::string& f : families)
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(f.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  // Both substitutions must run before FcFontMatch: the first applies the configuration's rules,
  // the second fills in properties left unset.
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  PatternPtr found(FcFontMatch(config, pattern.get(), &result));
  if (!found) return std::nullopt;
  Match m;
  FcChar8* value = nullptr;
  // Without a file there is nothing to open, so this counts as no match. The strings belong to
  // `found` and are copied before it is destroyed.
  if (FcPatternGetString(found.get(), FC_FILE, 0, &value) != FcResultMatch || !value)
    return std::nullopt;
  m.file = reinterpret_cast<const char*>(value);
  if (FcPatternGetString(found.get(), FC_FAMILY, 0, &value) == FcResultMatch && value)
    m.family = reinterpret_cast<const char*>(value);
  FcPatternGetInteger(found.get(), FC_INDEX, 0, &m.index);
  FcPatternGetInteger(found.get(), FC_WEIGHT, 0, &m.weight);
  return m;
}

// Scales font units to pixels and rounds up, so the cell is not too small: 1854 units at 11 pixels
// and 2048 per em give 9.96, hence 10. The 1e-6 stops floating-point error from adding a pixel to
// a whole result.
int CeilPixels(long units, int pixelSize, int unitsPerEm) {
  if (unitsPerEm <= 0) return 0;
  return static_cast<int>(std::ceil(static_cast<double>(units) * pixelSize / unitsPerEm - 1e-6));
}

// Weights each channel by coverage; the 127 rounds to nearest. White over black at a = 128 gives
// (255 * 128 + 127) / 255 = 128.
Pixel Blend(Pixel dst, Pixel src, unsigned a) {
  if (a >= 255) return src;
  const unsigned na = 255 - a;
  auto ch = [&](int shift) {
    const unsigned d = (dst >> shift) & 0xFF;
    const unsigned s = (src >> shift) & 0xFF;
    return ((s * a + d * na + 127) / 255) << shift;
  };
  return ch(16) | ch(8) | ch(0);
}

}  // namespace

struct Font::Face {
  FT_Face face = nullptr;
  explicit Face(FT_Face f) : face(f) {}
  ~Face() {
    if (face) FT_Done_Face(face);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
};

// The order matters: the width sum at the end renders glyphs, and Render reads ascent_, pixelSize_
// and synthBold_, so those are settled first.
Font::Font(std::unique_ptr<Face> face, std::string family, std::string file, int pixelSize,
           bool bold, int dpi)
    : face_(std::move(face)), family_(std::move(family)), file_(std::move(file)),
      pixelSize_(pixelSize), bold_(bold), dpi_(dpi) {
  if (face_) {
    FT_Face f = face_->face;
    // A width of 0 means the same as the height. The size must be set before f->size->metrics is
    // read or a glyph is loaded.
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize_));
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
      ascent_ = CeilPixels(os2->usWinAscent, pixelSize_, f->units_per_EM);
      descent_ = CeilPixels(os2->usWinDescent, pixelSize_, f->units_per_EM);
    } else {
      // These metrics are in 1/64 pixel; adding 63 before the shift rounds up. The descender is
      // negative below the baseline, hence the sign change.
      ascent_ = static_cast<int>((f->size->metrics.ascender + 63) >> 6);
      descent_ = static_cast<int>((-f->size->metrics.descender + 63) >> 6);
    }
    synthBold_ = bold_ && !(f->style_flags & FT_STYLE_FLAG_BOLD);
  } else {
    // Without a face the cell is 0.9 and 0.2 of the size, rounded up: 11 pixels give 10 and 3.
    ascent_ = (pixelSize_ * 9 + 9) / 10;
    descent_ = (pixelSize_ * 2 + 9) / 10;
  }
  int sum = 0;
  for (unsigned char c = 'A'; c <= 'Z'; ++c) sum += CharWidth(c);
  for (unsigned char c = 'a'; c <= 'z'; ++c) sum += CharWidth(c);
  // Adding half of the 52 letters rounds the average; the minimum of 1 keeps dialog units from
  // having no width when no letter loads.
  aveCharWidth_ = std::max(1, (sum + 26) / 52);
}

Font::~Font() = default;

// A glyph that fails to load keeps advance 0. One that fails at rendering keeps its advance but
// has no bitmap, so the text after it stays in place.
void Font::Render(unsigned char c, Glyph& g) const {
  if (!face_) {
    // No face at all: a hollow box per character, so text still shows where it is.
    g.advance = std::max(2, pixelSize_ / 2);
    g.width = g.advance - 1;
    g.rows = std::max(2, ascent_ - 1);
    g.left = 0;
    g.top = g.rows;
    g.coverage.assign(static_cast<std::size_t>(g.width * g.rows), 0);
    if (c == ' ') return;
    for (int y = 0; y < g.rows; ++y)
      for (int x = 0; x < g.width; ++x)
        if (x == 0 || y == 0 || x == g.width - 1 || y == g.rows - 1)
          g.coverage[static_cast<std::size_t>(y * g.width + x)] = 255;
    return;
  }
  FT_Face f = face_->face;
  const FT_UInt index = FT_Get_Char_Index(f, Cp1252ToUnicode(c));
  if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0) return;
  FT_GlyphSlot slot = f->glyph;
  // Must come before the advance is read and the bitmap is made, since it changes both.
  if (synthBold_) FT_GlyphSlot_Embolden(slot);
  // From 1/64 pixel to whole pixels, rounded: 352 (5.5 pixels) becomes 384 >> 6 = 6.
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.rows = static_cast<int>(bm.rows);
  g.coverage.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.rows));
  for (int y = 0; y < g.rows; ++y) {
    const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    // With a negative pitch the bottom row comes first in memory, so row 0 is read from the far
    // end. Either way coverage is stored top-down without padding.
    if (bm.pitch < 0)
      src = bm.buffer + static_cast<std::ptrdiff_t>(g.rows - 1 - y) * -bm.pitch;
    std::copy(src, src + g.width, g.coverage.begin() + static_cast<std::ptrdiff_t>(y) * g.width);
  }
}

const Font::Glyph& Font::GlyphOf(unsigned char c) const {
  // Even measuring fills this cache, so one Font must not be used from two threads at once. A
  // glyph is never replaced, and the reference lasts as long as the Font.
  std::unique_ptr<Glyph>& slot = glyphs_[c];
  if (!slot) {
    slot = std::make_unique<Glyph>();
    Render(c, *slot);
  }
  return *slot;
}

int Font::CharWidth(unsigned char c) const { return GlyphOf(c).advance; }

int Font::TextWidth(std::string_view cp1252) const {
  int w = 0;
  for (char c : cp1252) w += CharWidth(static_cast<unsigned char>(c));
  return w;
}

void Font::Draw(const PixelRows& target, const Rect& clip, int x, int y,
                std::string_view cp1252, Pixel color) const {
  const Rect c = clip.Intersect(target.Bounds());
  if (c.Empty()) return;
  const int baseline = y + ascent_;
  int pen = x;
  for (char ch : cp1252) {
    if (pen >= c.right + pixelSize_) break;  // past the clip: nothing more can show
    const Glyph& g = GlyphOf(static_cast<unsigned char>(ch));
    const int gx = pen + g.left;
    const int gy = baseline - g.top;
    // The pen moves before the emptiness test, so spaces and glyphs outside the clip still take
    // their room.
    pen += g.advance;
    const Rect box = Rect{gx, gy, gx + g.width, gy + g.rows}.Intersect(c);
    if (box.Empty()) continue;
    for (int py = box.top; py < box.bottom; ++py) {
      const std::uint8_t* cov = g.coverage.data() + static_cast<std::ptrdiff_t>(py - gy) * g.width;
      Pixel* row = target.Row(py);
      for (int px = box.left; px < box.right; ++px) {
        const unsigned a = cov[px - gx];
        if (a) row[px] = Blend(row[px], color, a);
      }
    }
  }
}

// ---------------------------------------------------------------- engine

struct FontEngine::Impl {
  // Declared first, destroyed last: every cached face belongs to this library.
  LibraryPtr library;
  ConfigPtr config;
  std::map<std::tuple<std::string, int, bool>, std::unique_ptr<Font>> cache;

  std::unique_ptr<Font::Face> Open(const Match& m) const {
    if (!library) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library.get(), m.file.c_str(), m.index, &face) != 0 || !face) return nullptr;
    // Ownership is taken before the scalable test, so that a rejected face is released on return.
    auto owned = std::make_unique<Font::Face>(face);
    if (!FT_IS_SCALABLE(face)) return nullptr;
    return owned;
  }

  std::unique_ptr<Font> Load(std::string_view face, int pointSize, bool bold, int dpi) const {
    // Points to pixels, rounded: 8 points at 96 dpi is (768 + 36) / 72 = 11.
    const int pixels = (pointSize * dpi + 36) / 72;
    std::vector<std::vector<std::string>> attempts;
    std::vector<std::string> first{std::string(face)};
    if (std::string_view alias = AliasOf(Lower(face)); !alias.empty())
      first.emplace_back(alias);
    for (std::string_view f : kFallbacks) first.emplace_back(f);
    attempts.push_back(std::move(first));
    // The first list usually gets some answer from fontconfig; these single families help when the
    // file it named cannot be opened or is not scalable.
    for (std::string_view f : kFallbacks) attempts.push_back({std::string(f)});

    if (config) {
      for (const auto& families : attempts) {
        std::optional<Match> m = MatchFamilies(config.get(), families, bold);
        if (!m) continue;
        if (auto opened = Open(*m))
          return std::unique_ptr<Font>(
              new Font(std::move(opened), m->family, m->file, pixels, bold, dpi));
      }
    }
    return std::unique_ptr<Font>(new Font(nullptr, "", "", pixels, bold, dpi));
  }
};

// Neither library has to start: without FreeType, Open returns null, and without a configuration,
// Load skips matching. Both end in the box font.
FontEngine::FontEngine(int dpi) : impl_(std::make_unique<Impl>()), dpi_(std::clamp(dpi, 48, 480)) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) == 0) {
    impl_->library.reset(lib);
    // Full hinting in both directions, as the old rasterizer did: crisp stems at 8 points.
    FT_UInt version = TT_INTERPRETER_VERSION_35;
    FT_Property_Set(lib, "truetype", "interpreter-version", &version);
  }
  impl_->config.reset(FcInitLoadConfigAndFonts());
}

FontEngine::~FontEngine() = default;

const Font& FontEngine::Get(std::string_view face, int pointSize, bool bold) {
  // Names reach fontconfig as C strings, which an embedded NUL would cut short, so such a name is
  // treated like an empty one.
  if (face.empty() || face.find('\0') != std::string_view::npos) face = "MS Sans Serif";
  if (pointSize < 1 || pointSize > kMaxPoints) pointSize = kDefaultPoints;
  // The key is built from the corrected values, so "Arial" and "ARIAL" share one Font, as do sizes
  // 0 and 8.
  auto key = std::make_tuple(Lower(face), pointSize, bold);
  auto it = impl_->cache.find(key);
  if (it == impl_->cache.end())
    it = impl_->cache.emplace(std::move(key), impl_->Load(face, pointSize, bold, dpi_)).first;
  // Entries are never removed and the map holds pointers, so the reference stays good when more
  // fonts are added.
  return *it->second;
}

Point FontEngine::BaseUnits(const Font& font) { return {font.AveCharWidth(), font.Height()}; }

}  // namespace drune::platform
