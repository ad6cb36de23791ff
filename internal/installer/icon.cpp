#include "internal/installer/icon.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "base/crypto.h"

namespace lumio::installer {
namespace {

// ---- PNG decoding and encoding ----

constexpr uint64_t kMaxIconPixels = uint64_t{1} << 26;  // 8192 x 8192

// Decodes to premultiplied RGBA.
base::Result<RgbaImage> decodePNG(std::string_view data) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
    return base::Fail(std::string("png: ") + image.message);
  }
  // The header alone can announce more pixels than memory holds; an icon
  // never needs more than this, and refusing beats failing to allocate.
  if (static_cast<uint64_t>(image.width) * image.height > kMaxIconPixels) {
    png_image_free(&image);
    return base::Fail("png: image too large");
  }
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pix.resize(static_cast<size_t>(image.width) * image.height * 4);
  if (!png_image_finish_read(&image, nullptr, out.pix.data(), 0, nullptr)) {
    std::string msg = std::string("png: ") + image.message;
    png_image_free(&image);
    return base::Fail(std::move(msg));
  }
  for (size_t i = 0; i < out.pix.size(); i += 4) {
    unsigned a = out.pix[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c)
      out.pix[i + c] = static_cast<uint8_t>((out.pix[i + c] * a + 127) / 255);
  }
  return out;
}

// Colour premultiplied by alpha back to straight colour.
inline uint8_t unpremultiply(uint8_t c, uint8_t a) {
  if (a == 0) return 0;
  if (a == 255) return c;
  return static_cast<uint8_t>(std::min(255u, (c * 255u + a / 2u) / a));
}

void appendToString(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
void flushNothing(png_structp) {}

struct PngError {
  char message[128];
};

void onPngError(png_structp png, png_const_charp msg) {
  auto* err = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(err->message, sizeof err->message, "%s", msg);
  png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp) {}

// Writes the rows with libpng's low-level interface: IHDR, IDAT and IEND
// only, default compression and filtering. Only plain pointers live in this
// frame because libpng reports errors by longjmp.
bool writePNGRows(std::string* out, png_bytep* rows, png_uint_32 w, png_uint_32 h, int color_type,
                  PngError* err) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, err, onPngError, onPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, appendToString, flushNothing);
  png_set_IHDR(png, info, w, h, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Encodes straight-alpha 8-bit RGBA, dropping the alpha channel when every
// pixel is opaque.
base::Result<std::string> encodePNG(const RgbaImage& img) {
  bool opaque = true;
  for (size_t i = 3; i < img.pix.size(); i += 4) opaque = opaque && img.pix[i] == 255;
  const int channels = opaque ? 3 : 4;
  std::vector<uint8_t> buf(static_cast<size_t>(img.width) * img.height * channels);
  std::vector<png_bytep> rows(img.height);
  for (int y = 0; y < img.height; ++y) {
    uint8_t* row = buf.data() + static_cast<size_t>(y) * img.width * channels;
    rows[y] = row;
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = img.At(x, y);
      uint8_t* q = row + static_cast<size_t>(x) * channels;
      for (int c = 0; c < 3; ++c) q[c] = unpremultiply(p[c], p[3]);
      if (!opaque) q[3] = p[3];
    }
  }
  std::string out;
  PngError err{};
  if (!writePNGRows(&out, rows.data(), static_cast<png_uint_32>(img.width),
                    static_cast<png_uint_32>(img.height),
                    opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, &err)) {
    return base::Fail(std::string("png: ") + (err.message[0] ? err.message : "encoder failed"));
  }
  return out;
}

// ---- Catmull-Rom resampling ----

// The cubic convolution kernel with a = -0.5, support radius 2.
double catmullRom(double x) {
  x = std::abs(x);
  if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
  if (x < 2) return ((-0.5 * x + 2.5) * x - 4) * x + 2;
  return 0;
}

// For each destination index, the source indices and normalised weights
// that contribute to it. When shrinking, the kernel is widened by the scale
// so every source pixel contributes (no aliasing).
struct Taps {
  std::vector<int> first;       // per destination: first source index
  std::vector<int> count;       // per destination: number of taps
  std::vector<double> weights;  // per destination: `maxTaps` weights
  int maxTaps = 0;
};

Taps makeTaps(int src_len, int dst_len) {
  const double scale = static_cast<double>(src_len) / dst_len;
  const double widen = std::max(1.0, scale);
  const double radius = 2 * widen;
  Taps t;
  t.maxTaps = static_cast<int>(std::ceil(radius)) * 2 + 1;
  t.first.resize(dst_len);
  t.count.resize(dst_len);
  t.weights.assign(static_cast<size_t>(dst_len) * t.maxTaps, 0);
  for (int d = 0; d < dst_len; ++d) {
    const double center = (d + 0.5) * scale;  // in source pixel edges
    int lo = std::max(0, static_cast<int>(std::floor(center - radius)));
    int hi = std::min(src_len - 1, static_cast<int>(std::ceil(center + radius)));
    double* w = &t.weights[static_cast<size_t>(d) * t.maxTaps];
    double sum = 0;
    int n = 0;
    for (int s = lo; s <= hi && n < t.maxTaps; ++s, ++n) {
      w[n] = catmullRom((s + 0.5 - center) / widen);
      sum += w[n];
    }
    // Source pixels beyond the picture's edge do not exist; the remaining
    // weights are renormalised so flat colour stays flat at the border.
    if (sum != 0) {
      for (int i = 0; i < n; ++i) w[i] /= sum;
    }
    t.first[d] = lo;
    t.count[d] = n;
  }
  return t;
}

// Scales the whole of `src` onto the whole of `dst` (stretching to its
// aspect ratio) and composites the result over `dst`'s pixels.
void scaleOver(const RgbaImage& src, RgbaImage& dst) {
  const Taps tx = makeTaps(src.width, dst.width);
  const Taps ty = makeTaps(src.height, dst.height);
  // Horizontal pass into a dst.width x src.height buffer of floats.
  std::vector<double> mid(static_cast<size_t>(dst.width) * src.height * 4, 0);
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < dst.width; ++x) {
      const double* w = &tx.weights[static_cast<size_t>(x) * tx.maxTaps];
      double acc[4] = {0, 0, 0, 0};
      for (int i = 0; i < tx.count[x]; ++i) {
        const uint8_t* p = src.At(tx.first[x] + i, y);
        for (int c = 0; c < 4; ++c) acc[c] += w[i] * p[c];
      }
      double* m = &mid[(static_cast<size_t>(y) * dst.width + x) * 4];
      for (int c = 0; c < 4; ++c) m[c] = acc[c];
    }
  }
  for (int y = 0; y < dst.height; ++y) {
    const double* w = &ty.weights[static_cast<size_t>(y) * ty.maxTaps];
    for (int x = 0; x < dst.width; ++x) {
      double acc[4] = {0, 0, 0, 0};
      for (int i = 0; i < ty.count[y]; ++i) {
        const double* m = &mid[(static_cast<size_t>(ty.first[y] + i) * dst.width + x) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += w[i] * m[c];
      }
      // The kernel's negative lobes overshoot; keep values in range and the
      // colour within its alpha, as premultiplied colour requires.
      double a = std::clamp(acc[3], 0.0, 255.0);
      uint8_t* q = dst.At(x, y);
      const double keep = 1 - std::round(a) / 255.0;
      uint8_t out[4];
      out[3] = static_cast<uint8_t>(std::lround(a + q[3] * keep));
      for (int c = 0; c < 3; ++c) {
        double v = std::clamp(acc[c], 0.0, a);
        out[c] = static_cast<uint8_t>(std::min(255L, std::lround(v + q[c] * keep)));
      }
      std::memcpy(q, out, 4);
    }
  }
}

void putU16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xff);
  s[at + 1] = static_cast<char>(v >> 8);
}
void putU32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

std::string encodeIconDIB(const RgbaImage& img) {
  const size_t w = static_cast<size_t>(img.width);
  const size_t h = static_cast<size_t>(img.height);
  const size_t m = 4 * ((w + 31) / 32);  // mask rows are padded to 32 bits
  std::string out(40 + h * 4 * w + h * m, '\0');
  putU32(out, 0, 40);
  putU32(out, 4, static_cast<uint32_t>(w));
  putU32(out, 8, static_cast<uint32_t>(2 * h));  // image and mask together
  putU16(out, 12, 1);
  putU16(out, 14, 32);
  putU32(out, 16, 0);  // BI_RGB
  putU32(out, 20, static_cast<uint32_t>(h * (4 * w + m)));
  const size_t mask_at = 40 + h * 4 * w;
  for (size_t i = 0; i < h; ++i) {
    const int y = static_cast<int>(h - 1 - i);  // bottom row first
    char* row = &out[40 + i * 4 * w];
    char* mask = &out[mask_at + i * m];
    for (size_t x = 0; x < w; ++x) {
      const uint8_t* p = img.At(static_cast<int>(x), y);
      const uint8_t a = p[3];
      row[4 * x + 0] = static_cast<char>(unpremultiply(p[2], a));
      row[4 * x + 1] = static_cast<char>(unpremultiply(p[1], a));
      row[4 * x + 2] = static_cast<char>(unpremultiply(p[0], a));
      row[4 * x + 3] = static_cast<char>(a);
      if (a == 0) mask[x / 8] = static_cast<char>(mask[x / 8] | (0x80 >> (x % 8)));
    }
  }
  return out;
}

base::Result<std::vector<std::string>> renderIconEntries(std::string_view png) {
  auto src = decodePNG(png);
  if (!src) return base::Fail(src.error());
  std::vector<std::string> entries;
  entries.reserve(kIconSizes.size());
  for (int s : kIconSizes) {
    RgbaImage canvas;
    canvas.width = canvas.height = s;
    canvas.pix.assign(static_cast<size_t>(s) * s * 4, 0);
    scaleOver(*src, canvas);
    if (s >= 256) {
      auto data = encodePNG(canvas);
      if (!data) return base::Fail(data.error());
      entries.push_back(std::move(*data));
    } else {
      entries.push_back(encodeIconDIB(canvas));
    }
  }
  return entries;
}

base::Result<std::string> BuildWinICO(std::string_view png) {
  auto entries = renderIconEntries(png);
  if (!entries) return base::Fail(entries.error());
  const size_t count = entries->size();
  const size_t header = 6 + 16 * count;
  size_t total = header;
  for (const auto& e : *entries) total += e.size();
  std::string out(header, '\0');
  out.reserve(total);
  putU16(out, 0, 0);
  putU16(out, 2, 1);  // icon
  putU16(out, 4, static_cast<uint16_t>(count));
  size_t offset = header;
  for (size_t k = 0; k < count; ++k) {
    const size_t at = 6 + 16 * k;
    const int s = kIconSizes[k];
    out[at] = static_cast<char>(s >= 256 ? 0 : s);  // 0 stands for 256
    out[at + 1] = static_cast<char>(s >= 256 ? 0 : s);
    putU16(out, at + 4, 1);
    putU16(out, at + 6, 32);
    putU32(out, at + 8, static_cast<uint32_t>((*entries)[k].size()));
    putU32(out, at + 12, static_cast<uint32_t>(offset));
    offset += (*entries)[k].size();
  }
  for (const auto& e : *entries) out += e;
  return out;
}

std::string versionedIconName(std::string_view png) {
  const base::Sha256Digest d = base::Sha256Of(png);
  return "lumio-icon-" + base::HexLower(std::span<const uint8_t>(d.data(), 4)) + ".ico";
}

VersionedIconFile versionedIcon(base::Root& root) {
  auto png = root.ReadFile("icon.png");
  if (!png || png->empty()) png = root.ReadFile("resources/icon.png");
  if (!png || png->empty()) return {};
  auto ico = BuildWinICO(*png);
  if (!ico) return {};
  return {versionedIconName(*png), std::move(*ico)};
}

}  // namespace lumio::installer
