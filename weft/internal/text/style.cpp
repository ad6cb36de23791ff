/*
 * Turns span lists into a byte string and back, hashes layout requests, and parses OpenType
 * feature strings. `writer` appends fields to a string. `reader` consumes them in the same order;
 * on any short read it sets a failure flag and jumps to the end, so every later read returns zero
 * or empty and the decode loop stops. `DecodeSpans` must read fields in exactly the order
 * `EncodeSpans` writes them. Hashing maps both zeros to one value so that it agrees with the
 * defaulted `==` on `Params`.
 */
#include "weft/internal/text/style.h"

#include <cstring>
#include <functional>

namespace weft::text {

namespace {

// Spans are encoded field by field: numbers as their little-endian bytes,
// texts as a 32-bit length and the bytes. The format never leaves the process.
class writer {
 public:
  // Least significant byte first: 0x01020304 is written as 04 03 02 01.
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float v) {
    // `v == 0` is also true for -0, and assigning 0 clears the sign bit, so both zeros give the
    // same four bytes.
    if (v == 0) v = 0;  // -0 and +0 are equal spans
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    u32(bits);
  }
  void b(bool v) { out.push_back(v ? 1 : 0); }
  // The length prefix keeps text boundaries unambiguous even when fields are empty or adjacent.
  void str(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    out.append(s);
  }
  std::string out;
};

class reader {
 public:
  explicit reader(std::string_view in) : in_(in) {}
  bool ok() const { return ok_; }
  bool done() const { return pos_ == in_.size(); }
  uint32_t u32() {
    // Cannot underflow: `pos_` never exceeds the size, because `fail` sets it to exactly the size.
    if (in_.size() - pos_ < 4) return fail();
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(in_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  float f32() {
    uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  bool b() {
    if (pos_ >= in_.size()) return fail();
    return in_[pos_++] != 0;
  }
  std::string str() {
    uint32_t n = u32();
    // The length is checked only after the prefix itself was read; a length longer than the bytes
    // left fails the whole read.
    if (!ok_ || in_.size() - pos_ < n) return fail(), std::string();
    std::string s(in_.substr(pos_, n));
    pos_ += n;
    return s;
  }

 private:
  // Returns 0 so that `u32` and `b` can `return fail()` directly; in `b` the 0 becomes false.
  uint32_t fail() {
    ok_ = false;
    pos_ = in_.size();
    return 0;
  }
  std::string_view in_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Folds `v` into `h` together with shifted copies of `h`, so the order in which fields are mixed
// changes the result.
void hashMix(size_t& h, size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }
// Gives 0 for both -0 and +0, which compare equal, so equal `Params` get equal hashes.
size_t hashFloat(float f) { return f == 0 ? 0 : std::hash<float>{}(f); }

}  // namespace

// The field order here is the wire format; any change must be mirrored in `DecodeSpans`.
std::string EncodeSpans(std::span<const Span> spans) {
  writer w;
  for (const Span& s : spans) {
    w.i32(s.End);
    w.str(s.Family);
    w.f32(s.Size);
    w.i32(s.Weight);
    w.b(s.Italic);
    w.f32(s.LetterSpacing);
    w.b(s.SpacingSet);
    w.f32(s.Baseline);
    w.str(s.Features);
    w.str(s.Lang);
    w.f32(s.ObjectWidth);
    w.f32(s.ObjectHeight);
    w.f32(s.ObjectDescent);
    w.f32(s.BaselineShift);
    w.f32(s.PaddingX);
    w.f32(s.PaddingStart);
  }
  return std::move(w.out);
}

std::vector<Span> DecodeSpans(std::string_view encoded) {
  std::vector<Span> out;
  reader r(encoded);
  // An empty string never enters the loop and decodes to an empty list.
  while (r.ok() && !r.done()) {
    Span s;
    s.End = r.i32();
    s.Family = r.str();
    s.Size = r.f32();
    s.Weight = r.i32();
    s.Italic = r.b();
    s.LetterSpacing = r.f32();
    s.SpacingSet = r.b();
    s.Baseline = r.f32();
    s.Features = r.str();
    s.Lang = r.str();
    s.ObjectWidth = r.f32();
    s.ObjectHeight = r.f32();
    s.ObjectDescent = r.f32();
    s.BaselineShift = r.f32();
    s.PaddingX = r.f32();
    s.PaddingStart = r.f32();
    // A span whose read failed partway is not kept.
    if (r.ok()) out.push_back(std::move(s));
  }
  // Any failure discards all spans, including those decoded before it.
  if (!r.ok()) out.clear();
  return out;
}

size_t ParamsHash::operator()(const Params& p) const {
  std::hash<std::string> hs;
  size_t h = hs(p.Text);
  hashMix(h, hs(p.Style.Family));
  hashMix(h, hashFloat(p.Style.Size));
  // Packs weight and italic into one value: weight 700 italic gives 1401, and weight 700 upright
  // gives 1400.
  hashMix(h, static_cast<size_t>(p.Style.Weight) * 2 + p.Style.Italic);
  hashMix(h, hashFloat(p.Style.LineHeight));
  hashMix(h, hashFloat(p.Style.LetterSpacing));
  hashMix(h, hs(p.Style.Features));
  hashMix(h, hs(p.Style.Lang));
  hashMix(h, hashFloat(p.Style.TabSize));
  hashMix(h, hashFloat(p.Width));
  hashMix(h, static_cast<size_t>(p.MaxLines));
  hashMix(h, hs(p.Ellipsis));
  // Each flag takes one bit. `Align` is a byte shifted to bit 9, so it occupies bits 9 to 16 above
  // the booleans.
  size_t flags = size_t(p.TruncateMiddle) | size_t(p.TruncateStart) << 1 | size_t(p.NoWrap) << 2 |
                 size_t(p.RTL) << 3 | size_t(p.KeepSpaces) << 4 | size_t(p.NoBreakWords) << 5 |
                 size_t(p.Justify) << 6 | size_t(p.Balance) << 7 | size_t(p.Pretty) << 8 |
                 size_t(p.Align) << 9;
  hashMix(h, flags);
  hashMix(h, hashFloat(p.Indent));
  // Spans are already encoded as a string, so they hash like any other text.
  hashMix(h, hs(p.Spans));
  return h;
}

// Splits on commas and trims spaces and tabs. A tag must be exactly four printable non-space ASCII
// characters. An optional `=value` must be 1 to 9 decimal digits, at most 999,999,999, so it fits
// in uint32 without overflow. Without `=`, the value stays 1.
std::vector<Feature> ParseFeatures(std::string_view features) {
  std::vector<Feature> out;
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  while (!features.empty()) {
    size_t comma = features.find(',');
    std::string_view item = trim(features.substr(0, comma));
    // With no comma left, this is the last item and the loop ends after it.
    features = comma == std::string_view::npos ? std::string_view() : features.substr(comma + 1);
    std::string_view tag = item, value;
    size_t eq = item.find('=');
    if (eq != std::string_view::npos) {
      tag = trim(item.substr(0, eq));
      value = trim(item.substr(eq + 1));
    }
    if (tag.size() != 4) continue;
    bool printable = true;
    for (char c : tag) printable &= c > 0x20 && c < 0x7F;
    if (!printable) continue;
    Feature f;
    std::memcpy(f.Tag, tag.data(), 4);
    if (eq != std::string_view::npos) {
      // "calt=" (empty value) and values longer than nine characters are skipped.
      if (value.empty() || value.size() > 9) continue;
      uint32_t v = 0;
      bool digits = true;
      for (char c : value) {
        digits &= c >= '0' && c <= '9';
        // Accumulates before the digit check is known; a non-digit anywhere discards the entry
        // below.
        v = v * 10 + static_cast<uint32_t>(c - '0');
      }
      if (!digits) continue;
      f.Value = v;
    }
    out.push_back(f);
  }
  return out;
}

}  // namespace weft::text
