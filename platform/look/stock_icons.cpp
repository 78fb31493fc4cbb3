// The stock icons, drawn by code in the 16 VGA colours: shapes are sampled at
// pixel centres, symbols are small pixel patterns.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "look/stock_icons.h"

namespace drune::platform::look {

namespace {

constexpr Pixel kBlack = MakePixel(0, 0, 0);
constexpr Pixel kWhite = MakePixel(255, 255, 255);
constexpr Pixel kRed = MakePixel(255, 0, 0);
constexpr Pixel kMaroon = MakePixel(128, 0, 0);
constexpr Pixel kYellow = MakePixel(255, 255, 0);
constexpr Pixel kBlue = MakePixel(0, 0, 255);
constexpr Pixel kNavy = MakePixel(0, 0, 128);
constexpr Pixel kGreen = MakePixel(0, 128, 0);
constexpr Pixel kSilver = MakePixel(192, 192, 192);
constexpr Pixel kGray = MakePixel(128, 128, 128);

// Builds one icon in paint order: a later call overwrites an earlier one. Mask 1 marks a pixel
// nobody has drawn, and Set clears it to 0, so black that was drawn differs from the black the
// surface starts with.
class Canvas {
 public:
  Canvas() {
    icon_.color = Surface(kIconSize, kIconSize, kBlack);
    icon_.mask.assign(kIconSize * kIconSize, 1);
  }
  // Points outside the icon are dropped, which also keeps the index within both arrays.
  void Set(int x, int y, Pixel p) {
    if (x < 0 || y < 0 || x >= kIconSize || y >= kIconSize) return;
    const auto i = static_cast<std::size_t>(y * kIconSize + x);
    icon_.color.Data()[i] = p;
    icon_.mask[i] = 0;
  }
  // The test gets the pixel centre relative to the middle of the icon, y growing downwards:
  // columns 0 and 31 become -15.5 and 15.5, so symmetric tests give symmetric shapes.
  template <typename Inside>
  void Shape(Pixel p, Inside inside) {
    for (int y = 0; y < kIconSize; ++y)
      for (int x = 0; x < kIconSize; ++x)
        if (inside(x + 0.5 - 16.0, y + 0.5 - 16.0)) Set(x, y, p);
  }
  // x1 and y1 are excluded: (14, 23, 18, 27) fills 4 x 4 pixels.
  void Box(int x0, int y0, int x1, int y1, Pixel p) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, p);
  }
  // Rows of '#' (the colour) over the icon, from (x, y).
  void Pattern(int x, int y, std::initializer_list<std::string_view> rows, Pixel p) {
    int row = 0;
    for (std::string_view r : rows) {
      // Any other character leaves its pixel as it was, and an empty row still moves down one
      // line.
      for (std::size_t col = 0; col < r.size(); ++col)
        if (r[col] == '#') Set(x + static_cast<int>(col), y + row, p);
      ++row;
    }
  }
  IconImage Take() { return std::move(icon_); }

 private:
  IconImage icon_;
};

// A square of half-width a with its corners cut by the diagonal limit; the factor, the square root
// of 2, makes the eight sides equal. For a = 15.5 the sum may reach 21.92, so the top row spans dx
// -5.5 to 5.5, 12 pixels.
bool InOctagon(double dx, double dy, double a) {
  return std::abs(dx) <= a && std::abs(dy) <= a && std::abs(dx) + std::abs(dy) <= a * 1.4142;
}

IconImage Hand() {
  Canvas c;
  c.Shape(kBlack, [](double dx, double dy) { return InOctagon(dx, dy, 15.5); });
  // Each smaller octagon covers the middle of the one before, leaving a black outline and a white
  // rim.
  c.Shape(kWhite, [](double dx, double dy) { return InOctagon(dx, dy, 14.5); });
  c.Shape(kRed, [](double dx, double dy) { return InOctagon(dx, dy, 12.8); });
  // What lies outside the same octagon moved 0.9 right and down is a thin strip along the upper
  // and left edges.
  c.Shape(kMaroon, [](double dx, double dy) {
    return InOctagon(dx, dy, 12.8) && !InOctagon(dx - 0.9, dy - 0.9, 12.8);
  });
  // Two diagonal strips clipped to a 14 x 14 square. At pixel centres dx - dy is a whole number,
  // so the limit 2.1 admits -2 to 2, five pixels per row.
  c.Shape(kWhite, [](double dx, double dy) {
    return std::abs(dx) <= 6.6 && std::abs(dy) <= 6.6 &&
           (std::abs(dx - dy) <= 2.1 || std::abs(dx + dy) <= 2.1);
  });
  return c.Take();
}

IconImage Exclamation() {
  Canvas c;
  // Apex at the top centre, base along the bottom.
  auto triangle = [](double dx, double dy, double inset) {
    // The inset lowers the apex and raises the base, so the yellow triangle drawn second leaves a
    // black border. Without it the half-width grows from 0 at the apex to 15.5 over the 28.5 of
    // height.
    const double top = -14.0 + inset * 2.0, bottom = 14.5 - inset;
    if (dy < top || dy > bottom) return false;
    return std::abs(dx) <= (dy - top) * 15.5 / 28.5 - inset * 0.3;
  };
  c.Shape(kBlack, [&](double dx, double dy) { return triangle(dx, dy, 0.0); });
  c.Shape(kYellow, [&](double dx, double dy) { return triangle(dx, dy, 1.3); });
  c.Pattern(14, 9, {"####", "####", "####", "####", "####", "####", "####", " ## ", " ## ",
                    " ## ", " ## "},
            kBlack);
  c.Box(14, 23, 18, 27, kBlack);
  return c.Take();
}

IconImage Disc(Pixel fill, Pixel edge) {
  Canvas c;
  c.Shape(kBlack, [](double dx, double dy) { return dx * dx + dy * dy <= 15.4 * 15.4; });
  c.Shape(edge, [](double dx, double dy) { return dx * dx + dy * dy <= 14.3 * 14.3; });
  // The second circle is moved up and left, so the edge colour stays visible as a crescent at the
  // lower right, about 2 pixels at its widest.
  c.Shape(fill, [](double dx, double dy) {
    return dx * dx + dy * dy <= 14.3 * 14.3 && (dx + 0.9) * (dx + 0.9) + (dy + 0.9) * (dy + 0.9) <=
                                                   13.4 * 13.4;
  });
  return c.Take();
}

IconImage Asterisk() {
  IconImage icon = Disc(kBlue, kNavy);
  Canvas c;
  c.Pattern(13, 6, {" ### ", "#####", "#####", " ### ", "", "",
                    "#### ", " ### ", " ### ", " ### ", " ### ", " ### ", " ### ", " ### ",
                    " ### ", "#####", "#####"},
            kWhite);
  IconImage mark = c.Take();
  // Copies just the drawn pixels of the mark. The icon's mask needs no change because the whole
  // letter lies on the disc, where it is already 0.
  for (std::size_t i = 0; i < mark.mask.size(); ++i)
    if (!mark.mask[i]) icon.color.Data()[i] = mark.color.Data()[i];
  return icon;
}

IconImage Question() {
  // Fill and edge are the same green, so no crescent shows; VgaPalette has no darker green.
  IconImage icon = Disc(kGreen, MakePixel(0, 128, 0));
  Canvas c;
  c.Pattern(10, 6, {"  ######  ", " ######## ", "###    ###", "###    ###", "       ###",
                    "      ### ", "     ###  ", "    ###   ", "    ###   ", "    ###   ",
                    "          ", "          ", "    ###   ", "    ###   ", "    ###   "},
            kWhite);
  IconImage mark = c.Take();
  for (std::size_t i = 0; i < mark.mask.size(); ++i)
    if (!mark.mask[i]) icon.color.Data()[i] = mark.color.Data()[i];
  return icon;
}

IconImage Application() {
  Canvas c;
  c.Box(2, 4, 30, 28, kBlack);
  c.Box(3, 5, 29, 27, kWhite);
  c.Box(3, 5, 29, 9, kNavy);
  c.Box(3, 5, 7, 9, kSilver);
  c.Box(4, 6, 6, 7, kWhite);
  c.Box(7, 5, 8, 9, kBlack);
  c.Box(3, 9, 29, 10, kBlack);
  c.Box(30, 6, 31, 29, kGray);  // a drop shadow
  c.Box(4, 28, 31, 29, kGray);
  return c.Take();
}

}  // namespace

// Built on the first call and shared afterwards. The colour constants above are all in it, and a
// new one must be as well.
const std::vector<Pixel>& VgaPalette() {
  static const std::vector<Pixel> palette = {
      MakePixel(0, 0, 0),       MakePixel(128, 0, 0),   MakePixel(0, 128, 0),
      MakePixel(128, 128, 0),   MakePixel(0, 0, 128),   MakePixel(128, 0, 128),
      MakePixel(0, 128, 128),   MakePixel(128, 128, 128), MakePixel(192, 192, 192),
      MakePixel(255, 0, 0),     MakePixel(0, 255, 0),   MakePixel(255, 255, 0),
      MakePixel(0, 0, 255),     MakePixel(255, 0, 255), MakePixel(0, 255, 255),
      MakePixel(255, 255, 255)};
  return palette;
}

IconImage StockIcon(UINT idi) {
  switch (idi) {
    case IDI_HAND: return Hand();
    case IDI_EXCLAMATION: return Exclamation();
    case IDI_ASTERISK: return Asterisk();
    case IDI_QUESTION: return Question();
    case IDI_APPLICATION: return Application();
    default: return {};
  }
}

}  // namespace drune::platform::look
