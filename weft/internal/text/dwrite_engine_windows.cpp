// The DirectWrite text engine. DirectWrite does font matching, fallback,
// shaping and line breaking inside a width (a text layout drawn through our
// own renderer that only collects glyph runs) and rasterises glyphs (glyph run
// analysis). It avoids what Wine does not implement: no hit testing (carets
// come from cluster metrics), no aliased rendering mode, and no family name
// that is not installed (the text system resolves names against the
// installed families first).
#include <windows.h>

#include <dwrite_3.h>
#include <wrl/client.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "base/utf.h"
#include "weft/internal/scene/text_coverage.h"
#include "weft/internal/text/color_layers.h"
#include "weft/internal/text/dwrite_engine.h"
#include "weft/internal/text/family.h"
#include "weft/internal/text/segment.h"

namespace weft::text {

namespace {

using Microsoft::WRL::ComPtr;

// Formats the failing call and its HRESULT as hexadecimal into a short message for logging.
std::string hresultText(const char* what, HRESULT hr) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s failed (HRESULT %#08x)", what, static_cast<unsigned>(hr));
  return buf;
}

// Han characters and the CJK punctuation that takes regional forms.
bool isHan(char32_t r) {
  // A rune counts as Han when it falls in any of these ranges, both ends included.
  return (r >= 0x2E80 && r <= 0x2FDF) || (r >= 0x3000 && r <= 0x303F) ||
         (r >= 0x3400 && r <= 0x4DBF) || (r >= 0x4E00 && r <= 0x9FFF) ||
         (r >= 0xF900 && r <= 0xFAFF) || (r >= 0xFF00 && r <= 0xFFEF) ||
         (r >= 0x20000 && r <= 0x3FFFF);
}

// The DirectWrite locale that selects a Han language's glyph forms.
std::wstring hanLocale(const std::string& han) {
  // Any other value, the empty string included, gives an empty locale, and shape then applies no
  // Han locale override.
  if (han == "ja") return L"ja-JP";
  if (han == "ko") return L"ko-KR";
  if (han == "zh-Hant") return L"zh-TW";
  if (han == "zh-Hans") return L"zh-CN";
  return {};
}

// Collects three sources of the user's languages for HanLanguage to weigh: the default locale
// name, the preferred UI languages and the "Languages" multi-string of the user's profile. A
// source that cannot be read stays empty.
std::string userHanLanguage() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  std::string locale;
  if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 0) locale = base::WideToUtf8(name);
  std::vector<std::string> ui, profile;
  ULONG count = 0, size = 0;
  // The first call with no buffer asks only for the size in characters. The second call fills a
  // list of null-terminated names that ends with an empty one.
  if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 0) {
    std::wstring buf(size, L'\0');
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buf.data(), &size)) {
      // Each step jumps past a name and its terminator, and the loop stops at the empty name that
      // ends the list.
      for (const wchar_t* p = buf.c_str(); *p; p += wcslen(p) + 1)
        ui.push_back(base::WideToUtf8(p));
    }
  }
  DWORD bytes = 0;
  const wchar_t* key = L"Control Panel\\International\\User Profile";
  // The first query returns only the size in bytes. The buffer gets one character more than that,
  // so the list always ends in a null.
  if (RegGetValueW(HKEY_CURRENT_USER, key, L"Languages", RRF_RT_REG_MULTI_SZ, nullptr, nullptr,
                   &bytes) == ERROR_SUCCESS &&
      bytes > 0) {
    std::wstring buf(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"Languages", RRF_RT_REG_MULTI_SZ, nullptr, buf.data(),
                     &bytes) == ERROR_SUCCESS) {
      for (const wchar_t* p = buf.c_str(); *p; p += wcslen(p) + 1) {
        profile.push_back(base::WideToUtf8(p));
      }
    }
  }
  return HanLanguage(locale, ui, profile);
}

// One glyph run as DirectWrite drew it.
struct collectedRun {
  ComPtr<IDWriteFontFace> face;
  float emSize = 0;
  float originX = 0, originY = 0;
  bool rtl = false;
  uint32_t textPosition = 0;  // UTF-16 index of the run's first unit
  // The entry for each UTF-16 unit of the run is the index of the first glyph of its cluster.
  // shape groups units by equal entries.
  std::vector<uint16_t> clusterMap;
  std::vector<uint16_t> indices;
  std::vector<float> advances;
  std::vector<DWRITE_GLYPH_OFFSET> offsets;
  // An inline object instead of glyphs.
  bool object = false;
  float objectWidth = 0;
};

// Collects glyph runs; draws nothing.
class collector : public IDWriteTextRenderer {
 public:
  // Runs are kept in the order the layout draws them; shape reads them after Draw.
  std::vector<collectedRun> runs;

  // Answers only for the renderer's own interfaces. It adds no reference, because the reference
  // count is fixed.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDWritePixelSnapping) ||
        riid == __uuidof(IDWriteTextRenderer)) {
      *out = static_cast<IDWriteTextRenderer*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the stack of one shaping call.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Snapping is disabled, so glyph origins keep their fractional positions.
  HRESULT STDMETHODCALLTYPE IsPixelSnappingDisabled(void*, BOOL* disabled) override {
    *disabled = TRUE;
    return S_OK;
  }
  // The identity transform and one pixel per DIP make the layout report positions in its own
  // units.
  HRESULT STDMETHODCALLTYPE GetCurrentTransform(void*, DWRITE_MATRIX* m) override {
    *m = DWRITE_MATRIX{1, 0, 0, 1, 0, 0};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPixelsPerDip(void*, FLOAT* ppd) override {
    *ppd = 1;
    return S_OK;
  }
  // Copies everything it needs out of the run into owned vectors. Missing advances or offsets
  // become zeros, so each glyph has an entry in each vector.
  HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE,
                                         const DWRITE_GLYPH_RUN* run,
                                         const DWRITE_GLYPH_RUN_DESCRIPTION* desc,
                                         IUnknown*) override {
    collectedRun r;
    r.face = run->fontFace;
    r.emSize = run->fontEmSize;
    r.originX = x;
    r.originY = y;
    // An odd bidi level is right to left.
    r.rtl = run->bidiLevel % 2 == 1;
    r.indices.assign(run->glyphIndices, run->glyphIndices + run->glyphCount);
    if (run->glyphAdvances) {
      r.advances.assign(run->glyphAdvances, run->glyphAdvances + run->glyphCount);
    } else {
      r.advances.assign(run->glyphCount, 0);
    }
    if (run->glyphOffsets) {
      r.offsets.assign(run->glyphOffsets, run->glyphOffsets + run->glyphCount);
    } else {
      r.offsets.assign(run->glyphCount, DWRITE_GLYPH_OFFSET{0, 0});
    }
    if (desc) {
      r.textPosition = desc->textPosition;
      // The cluster map has one entry for each UTF-16 unit of the run's text, not one per glyph.
      if (desc->clusterMap)
        r.clusterMap.assign(desc->clusterMap, desc->clusterMap + desc->stringLength);
    }
    runs.push_back(std::move(r));
    return S_OK;
  }
  // Underlines and strikethroughs are not collected.
  HRESULT STDMETHODCALLTYPE DrawUnderline(void*, FLOAT, FLOAT, const DWRITE_UNDERLINE*,
                                          IUnknown*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawStrikethrough(void*, FLOAT, FLOAT, const DWRITE_STRIKETHROUGH*,
                                              IUnknown*) override {
    return S_OK;
  }
  // Defined after inlineBox, whose members it reads.
  HRESULT STDMETHODCALLTYPE DrawInlineObject(void* context, FLOAT x, FLOAT y,
                                             IDWriteInlineObject* obj, BOOL, BOOL,
                                             IUnknown*) override;
};

// An inline box of a given size; it remembers its text position so that the
// collector can attribute it.
class inlineBox : public IDWriteInlineObject {
 public:
  // pos is the UTF-16 start of the range the box replaces, which shape passes as
  // range.startPosition.
  inlineBox(float w, float h, float descent, uint32_t pos)
      : w_(w), h_(h), descent_(descent), pos_(pos) {}
  virtual ~inlineBox() = default;
  uint32_t position() const { return pos_; }
  float width() const { return w_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDWriteInlineObject)) {
      *out = static_cast<IDWriteInlineObject*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count starts at 1 for the creator. shape releases that reference right after handing the
  // box to the layout.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Draw(void*, IDWriteTextRenderer*, FLOAT, FLOAT, BOOL, BOOL,
                                 IUnknown*) override {
    return S_OK;
  }
  // DirectWrite measures the baseline from the top of the object. A box 20 high with descent 4 has
  // its baseline at 16.
  HRESULT STDMETHODCALLTYPE GetMetrics(DWRITE_INLINE_OBJECT_METRICS* m) override {
    m->width = w_;
    m->height = h_;
    m->baseline = h_ - descent_;
    m->supportsSideways = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetOverhangMetrics(DWRITE_OVERHANG_METRICS* o) override {
    *o = DWRITE_OVERHANG_METRICS{0, 0, 0, 0};
    return S_OK;
  }
  // Neutral on both sides: the box neither forces nor forbids a break around it.
  HRESULT STDMETHODCALLTYPE GetBreakConditions(DWRITE_BREAK_CONDITION* before,
                                               DWRITE_BREAK_CONDITION* after) override {
    *before = *after = DWRITE_BREAK_CONDITION_NEUTRAL;
    return S_OK;
  }

 private:
  float w_, h_, descent_;
  uint32_t pos_;
  ULONG refs_ = 1;
};

// The layouts built in shape carry only inlineBox objects, so the cast recovers the box's width
// and text position. An object becomes a run with no glyphs.
HRESULT collector::DrawInlineObject(void*, FLOAT x, FLOAT y, IDWriteInlineObject* obj, BOOL, BOOL,
                                    IUnknown*) {
  auto* box = static_cast<inlineBox*>(obj);
  collectedRun r;
  r.object = true;
  r.objectWidth = box->width();
  r.originX = x;
  r.originY = y;
  r.textPosition = box->position();
  runs.push_back(std::move(r));
  return S_OK;
}

class DWriteEngine : public engine {
 public:
  // When start fails, ok_ stays false and every method below returns an empty result.
  DWriteEngine() { start(); }

  const Font* font(const FontRequest& req) override;
  std::vector<ShapedLine> shape(const ShapeRequest& req) override;
  GlyphBitmap glyph(const GlyphKey& key) override;
  TextParams textParams() override;
  // A whole run rasterised in one analysis keeps each glyph's exact
  // sub-pixel position.
  bool join() override { return ok_; }
  GlyphBitmap glyphRun(const RunKey& key) override;
  FontRendering systemRendering() override;
  base::Result<std::string> registerFont(std::span<const uint8_t> data) override;
  std::vector<FontFamily> appFamilies() override;
  std::vector<FontFamily> systemFamilies() override;
  // Dropping the scratch frees the buffers that shape reuses between calls.
  void resetScratch() override { scratch_ = scratch{}; }
  bool refreshFonts() override;

 private:
  // Font handles point at one of these two; `face` tells which.
  struct handle {
    bool face = false;
  };
  // A requested font: a text format and fallback for shaping.
  struct requested : handle {
    Font font;
    std::wstring family;
    ComPtr<IDWriteFontCollection> collection;  // system or application fonts
    DWRITE_FONT_WEIGHT weight = DWRITE_FONT_WEIGHT_NORMAL;
    DWRITE_FONT_STYLE style = DWRITE_FONT_STYLE_NORMAL;
    std::wstring locale;
    bool hanLocale = false;  // the style's language already writes Han
    std::vector<Feature> features;
    float tabSize = 0;
    ComPtr<IDWriteTextFormat> format;
    ComPtr<IDWriteFontFallback> fallback;
    ComPtr<IDWriteFontFace> primary;
    // The "wght" instance of a variable primary font (empty otherwise).
    std::vector<DWRITE_FONT_AXIS_VALUE> axes;
  };
  // A face met in a glyph run (the primary face or a fallback).
  struct faceFont : handle {
    faceFont() { face = true; }
    Font font;
    ComPtr<IDWriteFontFace> dface;
    bool mono = false;  // a colour face drawn without colour (text presentation)
  };

  void start();
  void fail(const std::string& what);
  // The installed spelling of a family and its collection (application
  // fonts first); empty when neither has it.
  std::pair<std::wstring, IDWriteFontCollection*> existingFamily(const std::string& name);
  static std::vector<FontFamily> familiesOf(IDWriteFontCollection* c, bool registered);
  const Font* fontOfFace(IDWriteFontFace* face, float size, bool mono = false);
  // "Segoe UI Symbol"'s glyph for a code point and its advance at `size`.
  bool symbolGlyph(char32_t r, float size, uint16_t* id, float* advance);
  GlyphBitmap coverage(const DWRITE_GLYPH_RUN& run, float x, float y, RenderMode mode);
  GlyphBitmap colorGlyph(const DWRITE_GLYPH_RUN& run, float x, uint32_t textColor, bool* noColor);
  // The variable instance of `face` at `weight`, when it has a "wght" axis
  // that reaches it; null otherwise.
  ComPtr<IDWriteFontFace> weightInstance(IDWriteFontFace* face, int weight,
                                         std::vector<DWRITE_FONT_AXIS_VALUE>* axes);
  void fillMetrics(Font& f, IDWriteFontFace* face, float size);

  // Set only after the factory and the system collection are both ready.
  bool ok_ = false;
  ComPtr<IDWriteFactory2> factory_;
  ComPtr<IDWriteFontCollection> system_;
  ComPtr<IDWriteFontFallback> systemFallback_;
  ComPtr<IDWriteRenderingParams> rendering_;
  std::wstring hanLocale_;
  // Keyed by the string built in font(). Each entry owns the Font whose address font() returns.
  std::map<std::string, std::unique_ptr<requested>> fonts_;
  // Keyed by the face pointer, the size and whether colour is switched off. Each entry holds a
  // reference to its face.
  std::map<std::tuple<IDWriteFontFace*, float, bool>, std::unique_ptr<faceFont>> faces_;
  ComPtr<IDWriteFontFace> symbol_;
  bool symbolLooked_ = false;
  // Advances are kept per glyph and scaled to the requested size on each lookup.
  std::map<uint16_t, float> symbolAdvances_;  // design units
  // Application fonts.
  ComPtr<IDWriteInMemoryFontFileLoader> memory_;
  std::vector<ComPtr<IDWriteFontFile>> appFiles_;
  ComPtr<IDWriteFontCollection> app_;
  // Requested fonts dropped from fonts_ stay alive here, so Font pointers handed out before stay
  // valid.
  std::vector<std::unique_ptr<requested>> retired_;
  // Gives every Font built by fillMetrics, or by the fallback metrics path, a distinct id,
  // counting from 1.
  uint32_t nextId_ = 1;
  // Shaping scratch, kept between calls until resetScratch.
  struct scratch {
    std::u16string text;
    std::vector<int32_t> unitToRune;
    std::vector<uint32_t> runeToUnit;
    std::vector<DWRITE_LINE_METRICS> lineMetrics;
  } scratch_;
};

// The once_flag is static, so only the first failure in the process is printed, whichever engine
// meets it.
void DWriteEngine::fail(const std::string& what) {
  static std::once_flag once;
  std::call_once(once,
                 [&] { std::fprintf(stderr, "weft: %s: text will not show\n", what.c_str()); });
}

// The factory and the system collection are required. The fallback and rendering parameters are
// optional: their results are not checked, and their pointers are tested where they are used.
void DWriteEngine::start() {
  HRESULT hr = DWriteCreateFactory(DWRITE_FACTORY_TYPE_ISOLATED, __uuidof(IDWriteFactory2),
                                   reinterpret_cast<IUnknown**>(factory_.GetAddressOf()));
  if (FAILED(hr)) return fail(hresultText("DWriteCreateFactory", hr));
  hr = factory_->GetSystemFontCollection(system_.GetAddressOf(), FALSE);
  if (FAILED(hr)) return fail(hresultText("IDWriteFactory::GetSystemFontCollection", hr));
  factory_->GetSystemFontFallback(systemFallback_.GetAddressOf());
  factory_->CreateRenderingParams(rendering_.GetAddressOf());
  hanLocale_ = hanLocale(userHanLanguage());
  ok_ = true;
}

// Application fonts are searched before system fonts. The result is the name as requested, in
// UTF-16, together with the first collection that has it. Neither collection having it gives an
// empty name and null.
std::pair<std::wstring, IDWriteFontCollection*> DWriteEngine::existingFamily(
    const std::string& name) {
  std::wstring w = base::Utf8ToWide(name);
  for (IDWriteFontCollection* c : {app_.Get(), system_.Get()}) {
    UINT32 index = 0;
    BOOL exists = FALSE;
    // app_ is null until a font is registered, so it is skipped until then.
    if (c && SUCCEEDED(c->FindFamilyName(w.c_str(), &index, &exists)) && exists) return {w, c};
  }
  return {};
}

std::vector<FontFamily> DWriteEngine::systemFamilies() {
  if (!ok_) return {};
  return familiesOf(system_.Get(), false);
}

std::vector<FontFamily> DWriteEngine::appFamilies() {
  if (!ok_ || !app_) return {};
  return familiesOf(app_.Get(), true);
}

// Lists each family of the collection under its en-us name, or under its first name when there is
// none. Families whose names cannot be read are left out. Monospaced comes from the family's first
// font.
std::vector<FontFamily> DWriteEngine::familiesOf(IDWriteFontCollection* c, bool registered) {
  std::vector<FontFamily> out;
  UINT32 n = c->GetFontFamilyCount();
  for (UINT32 i = 0; i < n; ++i) {
    ComPtr<IDWriteFontFamily> family;
    ComPtr<IDWriteLocalizedStrings> names;
    if (FAILED(c->GetFontFamily(i, family.GetAddressOf())) ||
        FAILED(family->GetFamilyNames(names.GetAddressOf()))) {
      continue;
    }
    UINT32 idx = 0;
    BOOL found = FALSE;
    names->FindLocaleName(L"en-us", &idx, &found);
    if (!found) idx = 0;
    UINT32 len = 0;
    if (FAILED(names->GetStringLength(idx, &len))) continue;
    // Space is made for the terminator that GetString writes; the string is then trimmed to the
    // name.
    std::wstring name(len + 1, L'\0');
    if (FAILED(names->GetString(idx, name.data(), len + 1))) continue;
    name.resize(len);
    FontFamily f;
    f.Name = base::WideToUtf8(name);
    f.Registered = registered;
    ComPtr<IDWriteFont> font;
    ComPtr<IDWriteFont1> font1;
    if (SUCCEEDED(family->GetFont(0, font.GetAddressOf())) && SUCCEEDED(font.As(&font1))) {
      f.Monospaced = font1->IsMonospacedFont();
    }
    out.push_back(std::move(f));
  }
  return out;
}

// Scales the face's design-unit metrics to size. With 2048 units per em at size 16, an ascent of
// 1854 becomes about 14.48. A zero units-per-em gives zero metrics. Each call takes a new id.
void DWriteEngine::fillMetrics(Font& f, IDWriteFontFace* face, float size) {
  DWRITE_FONT_METRICS m{};
  face->GetMetrics(&m);
  const float k = m.designUnitsPerEm ? size / m.designUnitsPerEm : 0;
  f.Size = size;
  f.Ascent = m.ascent * k;
  f.Descent = m.descent * k;
  f.LineGap = m.lineGap * k;
  // DirectWrite gives the underline position as positive upward; negating it makes it a distance
  // below the baseline.
  f.UnderlinePosition = -m.underlinePosition * k;
  // Line thicknesses never drop below one unit, so thin fonts still draw a visible line.
  f.UnderlineThickness = std::max(1.0f, m.underlineThickness * k);
  f.StrikePosition = m.strikethroughPosition * k;
  f.StrikeThickness = std::max(1.0f, m.strikethroughThickness * k);
  ComPtr<IDWriteFontFace2> face2;
  if (SUCCEEDED(face->QueryInterface(__uuidof(IDWriteFontFace2),
                                     reinterpret_cast<void**>(face2.GetAddressOf())))) {
    f.color = face2->IsColorFont();
  }
  f.id = nextId_++;
}

// Returns one Font per face, size and mono setting. The slot keeps the face referenced, so its
// pointer stays a distinct key.
const Font* DWriteEngine::fontOfFace(IDWriteFontFace* face, float size, bool mono) {
  auto& slot = faces_[{face, size, mono}];
  if (!slot) {
    slot = std::make_unique<faceFont>();
    slot->dface = face;
    slot->mono = mono;
    fillMetrics(slot->font, face, size);
    // A mono font reports no colour, so glyph() takes the plain coverage path instead of the
    // colour layers.
    if (mono) slot->font.color = false;
    slot->font.handle = slot.get();
  }
  return &slot->font;
}

// The symbol font is looked up once, until refreshFonts resets it. Glyph index 0 means the font
// lacks the code point. An advance of 1500 units at 2048 per em and size 16 comes out as about
// 11.72.
bool DWriteEngine::symbolGlyph(char32_t r, float size, uint16_t* id, float* advance) {
  if (!symbolLooked_) {
    symbolLooked_ = true;
    UINT32 index = 0;
    BOOL exists = FALSE;
    ComPtr<IDWriteFontFamily> family;
    ComPtr<IDWriteFont> font;
    if (SUCCEEDED(system_->FindFamilyName(L"Segoe UI Symbol", &index, &exists)) && exists &&
        SUCCEEDED(system_->GetFontFamily(index, family.GetAddressOf())) &&
        SUCCEEDED(family->GetFirstMatchingFont(DWRITE_FONT_WEIGHT_NORMAL,
                                               DWRITE_FONT_STRETCH_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                               font.GetAddressOf()))) {
      font->CreateFontFace(symbol_.GetAddressOf());
    }
  }
  if (!symbol_) return false;
  UINT32 cp = r;
  UINT16 gid = 0;
  if (FAILED(symbol_->GetGlyphIndices(&cp, 1, &gid)) || gid == 0) return false;
  auto it = symbolAdvances_.find(gid);
  if (it == symbolAdvances_.end()) {
    DWRITE_GLYPH_METRICS gm{};
    symbol_->GetDesignGlyphMetrics(&gid, 1, &gm, FALSE);
    it = symbolAdvances_.emplace(gid, float(gm.advanceWidth)).first;
  }
  DWRITE_FONT_METRICS fm{};
  symbol_->GetMetrics(&fm);
  *id = gid;
  *advance = fm.designUnitsPerEm ? it->second * size / fm.designUnitsPerEm : 0;
  return true;
}

const Font* DWriteEngine::font(const FontRequest& req) {
  if (!ok_) return nullptr;
  std::string key;
  // The key covers every field that changes the format or fallback, so equal requests get the same
  // Font pointer.
  for (const auto& f : req.Families) key += f + ",";
  char buf[96];
  std::snprintf(buf, sizeof buf, "|%g|%d|%d|%g|", req.Size, req.Weight, req.Italic ? 1 : 0,
                req.TabSize);
  key += buf;
  key += req.Lang;
  for (const Feature& f : req.Features) {
    // Each feature adds its four tag characters followed by its value.
    key.append(f.Tag, 4);
    key += std::to_string(f.Value);
  }
  // If a build below fails, the slot is left empty, so the next request with this key tries again.
  auto& slot = fonts_[key];
  if (slot) return &slot->font;
  auto r = std::make_unique<requested>();
  // Only installed families reach DirectWrite: an unknown name would make
  // layouts fail instead of falling back.
  for (const auto& name : req.Families) {
    auto [f, c] = existingFamily(name);
    if (!f.empty()) {
      r->family = std::move(f);
      r->collection = c;
      break;
    }
  }
  // No listed family exists, so the system collection's family 0, under its first name, is used.
  if (r->family.empty()) {
    r->collection = system_;
    // Nothing we asked for exists: the collection's first family.
    ComPtr<IDWriteFontFamily> family;
    ComPtr<IDWriteLocalizedStrings> names;
    if (SUCCEEDED(system_->GetFontFamily(0, family.GetAddressOf())) &&
        SUCCEEDED(family->GetFamilyNames(names.GetAddressOf()))) {
      UINT32 len = 0;
      names->GetStringLength(0, &len);
      r->family.assign(len + 1, L'\0');
      names->GetString(0, r->family.data(), len + 1);
      r->family.resize(len);
    }
  }
  // The weight is clamped to 1..999 before being cast to the DirectWrite enum.
  r->weight = static_cast<DWRITE_FONT_WEIGHT>(std::clamp(req.Weight, 1, 999));
  r->style = req.Italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL;
  // An empty language becomes en-us for the format.
  r->locale = base::Utf8ToWide(req.Lang.empty() ? "en-us" : req.Lang);
  // True when the style's language alone names a Han language. shape then leaves Han runs in that
  // locale.
  r->hanLocale = !HanLanguage(req.Lang, {}, {}).empty();
  r->features = req.Features;
  r->tabSize = req.TabSize;
  HRESULT hr = factory_->CreateTextFormat(r->family.c_str(), r->collection.Get(), r->weight,
                                          r->style, DWRITE_FONT_STRETCH_NORMAL, req.Size,
                                          r->locale.c_str(), r->format.GetAddressOf());
  if (FAILED(hr)) {
    std::fprintf(stderr, "weft: %s\n", hresultText("IDWriteFactory::CreateTextFormat", hr).c_str());
    return nullptr;
  }
  // The custom fallback: every later family of the list, for all code points,
  // ahead of the system's own fallback.
  ComPtr<IDWriteFontFallbackBuilder> builder;
  if (SUCCEEDED(factory_->CreateFontFallbackBuilder(builder.GetAddressOf()))) {
    DWRITE_UNICODE_RANGE all{0, 0x10FFFF};
    bool any = false;
    // Index 0 is skipped and so is the primary family, so the builder only gets fallbacks. Names
    // that are not installed are left out.
    for (size_t i = 1; i < req.Families.size(); ++i) {
      auto [f, c] = existingFamily(req.Families[i]);
      if (f.empty() || f == r->family) continue;
      const wchar_t* names[] = {f.c_str()};
      if (SUCCEEDED(builder->AddMapping(&all, 1, names, 1, c, nullptr, nullptr, 1))) {
        any = true;
      }
    }
    // The system fallback is appended after the listed families, so they are tried first. Without
    // any mapping no custom fallback is built, and layouts keep the format's default fallback.
    if (any) {
      if (systemFallback_) builder->AddMappings(systemFallback_.Get());
      builder->CreateFontFallback(r->fallback.GetAddressOf());
    }
  }
  // Metrics of the primary face.
  UINT32 index = 0;
  BOOL exists = FALSE;
  ComPtr<IDWriteFontFamily> family;
  ComPtr<IDWriteFont> dfont;
  IDWriteFontCollection* coll = r->collection.Get();
  // The primary face is the family's closest match for the weight and style, at normal stretch.
  if (SUCCEEDED(coll->FindFamilyName(r->family.c_str(), &index, &exists)) && exists &&
      SUCCEEDED(coll->GetFontFamily(index, family.GetAddressOf())) &&
      SUCCEEDED(family->GetFirstMatchingFont(r->weight, DWRITE_FONT_STRETCH_NORMAL, r->style,
                                             dfont.GetAddressOf()))) {
    dfont->CreateFontFace(r->primary.GetAddressOf());
  }
  if (r->primary) {
    // A variable primary is swapped for its instance at the requested weight. Its axis values go
    // on the format, and on layout ranges in shape.
    if (auto inst = weightInstance(r->primary.Get(), req.Weight, &r->axes)) {
      r->primary = inst;
      ComPtr<IDWriteTextFormat3> format3;
      if (FAILED(r->format.As(&format3)) ||
          FAILED(format3->SetFontAxisValues(r->axes.data(), static_cast<UINT32>(r->axes.size())))) {
        r->axes.clear();  // layouts cannot use it: named faces only
      }
    }
    fillMetrics(r->font, r->primary.Get(), req.Size);
  } else {
    // Without a face the metrics are estimated from the size: at 16, ascent 14.4 and descent 4.
    r->font.Size = req.Size;
    r->font.Ascent = req.Size * 0.9f;
    r->font.Descent = req.Size * 0.25f;
    r->font.id = nextId_++;
  }
  // Font::handle points back at this entry. shape and the handle casts rely on it.
  r->font.handle = r.get();
  slot = std::move(r);
  return &slot->font;
}

// Converts the runes to UTF-16, builds a DirectWrite layout and applies each run's font, features,
// spacing and inline objects over its unit range. It draws the layout into the collector, then
// turns the collected runs into lines of glyphs indexed by rune. The first run's font must be a
// requested font; it is the base format.
std::vector<ShapedLine> DWriteEngine::shape(const ShapeRequest& req) {
  std::vector<ShapedLine> out;
  if (!ok_ || req.Runs.empty() || !req.Runs.front().Font) return out;
  auto* h = static_cast<const handle*>(req.Runs.front().Font->handle);
  if (h->face) return out;  // shaping takes requested fonts only
  auto* base = static_cast<const requested*>(h);
  // UTF-16 text and the maps between code units and runes.
  std::u16string& text = scratch_.text;
  std::vector<int32_t>& unitToRune = scratch_.unitToRune;
  std::vector<uint32_t>& runeToUnit = scratch_.runeToUnit;
  text.clear();
  unitToRune.clear();
  runeToUnit.clear();
  // For the runes "a😀" the units are a, high and low. runeToUnit becomes {0, 1, 3} and unitToRune
  // becomes {0, 1, 1, 2}. The entries appended after the loop let end positions map too.
  for (size_t i = 0; i < req.Runes.size(); ++i) {
    runeToUnit.push_back(static_cast<uint32_t>(text.size()));
    char32_t r = req.Runes[i];
    if (r >= 0x10000) {
      r -= 0x10000;
      text.push_back(static_cast<char16_t>(0xD800 + (r >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + (r & 0x3FF)));
      unitToRune.push_back(static_cast<int32_t>(i));
    } else {
      text.push_back(static_cast<char16_t>(r));
    }
    unitToRune.push_back(static_cast<int32_t>(i));
  }
  runeToUnit.push_back(static_cast<uint32_t>(text.size()));
  unitToRune.push_back(static_cast<int32_t>(req.Runes.size()));

  // Without wrapping, the width of 1e7 leaves lines unbounded.
  const bool wrap = !req.NoWrap && req.MaxWidth > 0;
  const float maxWidth = wrap ? req.MaxWidth : 1e7f;
  ComPtr<IDWriteTextLayout> layout;
  HRESULT hr = factory_->CreateTextLayout(reinterpret_cast<const wchar_t*>(text.c_str()),
                                          static_cast<UINT32>(text.size()), base->format.Get(),
                                          maxWidth, 1e7f, layout.GetAddressOf());
  if (FAILED(hr)) {
    std::fprintf(stderr, "weft: %s\n", hresultText("IDWriteFactory::CreateTextLayout", hr).c_str());
    return out;
  }
  layout->SetWordWrapping(!wrap              ? DWRITE_WORD_WRAPPING_NO_WRAP
                          : req.NoBreakWords ? DWRITE_WORD_WRAPPING_WHOLE_WORD
                                             : DWRITE_WORD_WRAPPING_WRAP);
  layout->SetReadingDirection(req.RTL ? DWRITE_READING_DIRECTION_RIGHT_TO_LEFT
                                      : DWRITE_READING_DIRECTION_LEFT_TO_RIGHT);
  // The tab stop is tabSize half-ems: tabSize 8 at size 16 gives stops every 64.
  if (base->tabSize > 0) layout->SetIncrementalTabStop(base->tabSize * base->font.Size / 2);
  ComPtr<IDWriteTextLayout1> layout1;
  layout.As(&layout1);
  ComPtr<IDWriteTextLayout2> layout2;
  if (base->fallback && SUCCEEDED(layout.As(&layout2)))
    layout2->SetFontFallback(base->fallback.Get());

  int32_t at = 0;
  // Runs are taken as consecutive, each ending at End. A run that ends at or before the previous
  // one is skipped, and End is clipped to the text.
  for (const TextRun& run : req.Runs) {
    int32_t end = std::min<int32_t>(run.End, static_cast<int32_t>(req.Runes.size()));
    if (end <= at) continue;
    DWRITE_TEXT_RANGE range{runeToUnit[at], runeToUnit[end] - runeToUnit[at]};
    auto* f = run.Font && !static_cast<const handle*>(run.Font->handle)->face
                  ? static_cast<const requested*>(run.Font->handle)
                  : base;
    // The base format already sets the base font, so only runs with another requested font change
    // the range.
    if (f != base) {
      if (f->collection != base->collection) layout->SetFontCollection(f->collection.Get(), range);
      layout->SetFontFamilyName(f->family.c_str(), range);
      layout->SetFontSize(f->font.Size, range);
      layout->SetFontWeight(f->weight, range);
      layout->SetFontStyle(f->style, range);
      layout->SetLocaleName(f->locale.c_str(), range);
      ComPtr<IDWriteTextLayout4> layout4;
      if (!f->axes.empty() && SUCCEEDED(layout.As(&layout4))) {
        layout4->SetFontAxisValues(f->axes.data(), static_cast<UINT32>(f->axes.size()), range);
      }
    }
    // A typography object is built for each run that has features, and it is applied to that run's
    // range only.
    if (!f->features.empty()) {
      ComPtr<IDWriteTypography> typo;
      if (SUCCEEDED(factory_->CreateTypography(typo.GetAddressOf()))) {
        for (const Feature& ft : f->features) {
          DWRITE_FONT_FEATURE feature{static_cast<DWRITE_FONT_FEATURE_TAG>(DWRITE_MAKE_OPENTYPE_TAG(
                                          ft.Tag[0], ft.Tag[1], ft.Tag[2], ft.Tag[3])),
                                      ft.Value};
          typo->AddFontFeature(feature);
        }
        layout->SetTypography(typo.Get(), range);
      }
    }
    if (run.LetterSpacing != 0 && layout1) {
      layout1->SetCharacterSpacing(0, run.LetterSpacing, 0, range);
    }
    // The box starts with one reference. Releasing it after SetInlineObject leaves the layout's
    // reference as its only owner.
    if (run.Object) {
      auto* box =
          new inlineBox(run.ObjectWidth, run.ObjectHeight, run.ObjectDescent, range.startPosition);
      layout->SetInlineObject(box, range);
      box->Release();
    }
    // Han characters take the user's regional forms unless the text's
    // language already says which.
    if (!f->hanLocale && !hanLocale_.empty()) {
      // Each maximal stretch of Han runes within the run gets the user's Han locale.
      for (int32_t i = at; i < end;) {
        if (!isHan(req.Runes[i])) {
          ++i;
          continue;
        }
        int32_t j = i;
        while (j < end && isHan(req.Runes[j])) ++j;
        layout->SetLocaleName(hanLocale_.c_str(),
                              DWRITE_TEXT_RANGE{runeToUnit[i], runeToUnit[j] - runeToUnit[i]});
        i = j;
      }
    }
    at = end;
  }

  // The collector lives only for this call. Its callbacks fill c.runs during Draw.
  collector c;
  hr = layout->Draw(nullptr, &c, 0, 0);
  if (FAILED(hr)) {
    std::fprintf(stderr, "weft: %s\n", hresultText("IDWriteTextLayout::Draw", hr).c_str());
    return out;
  }
  UINT32 lineCount = 0;
  // The first call only reports the line count; its buffer-too-small result is ignored.
  layout->GetLineMetrics(nullptr, 0, &lineCount);
  std::vector<DWRITE_LINE_METRICS>& lm = scratch_.lineMetrics;
  lm.assign(lineCount, DWRITE_LINE_METRICS{});
  if (lineCount == 0 || FAILED(layout->GetLineMetrics(lm.data(), lineCount, &lineCount)))
    return out;

  // Line ranges in code units and their baselines.
  struct lineInfo {
    uint32_t start, end, trailing;
    float top, baseline, height;
  };
  std::vector<lineInfo> lines;
  uint32_t pos = 0;
  float top = 0;
  // Line ranges come from summing lengths. trailing is where trailing whitespace starts, and tops
  // stack from 0 by line height.
  for (const auto& m : lm) {
    lines.push_back({pos, pos + m.length, pos + m.length - m.trailingWhitespaceLength, top,
                     top + m.baseline, m.height});
    pos += m.length;
    top += m.height;
  }
  out.resize(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // Unit offsets are clamped to the text, and unitToRune has an entry at text.size(), so a line
    // end maps to the rune count.
    out[i].Start = unitToRune[std::min<size_t>(lines[i].start, text.size())];
    out[i].End = unitToRune[std::min<size_t>(lines[i].end, text.size())];
    // Ascent is the baseline's depth below the line top. Descent is the rest of the line height.
    out[i].Ascent = lines[i].baseline - lines[i].top;
    out[i].Descent = lines[i].height - out[i].Ascent;
  }
  // A unit belongs to the first line that ends after it. Units past every line go to the last
  // line.
  auto lineOf = [&](uint32_t unit) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (unit < lines[i].end) return i;
    }
    return lines.size() - 1;
  };
  // Parallel to each line's glyphs. An entry marks a glyph in the line's trailing whitespace.
  std::vector<std::vector<bool>> trailingGlyph(lines.size());
  const TextRun* runs = req.Runs.data();
  // The baseline shift of the first run whose End is past the rune. Runes past every run get 0.
  auto shiftOf = [&](int32_t rune) {
    for (size_t k = 0; k < req.Runs.size(); ++k) {
      if (rune < runs[k].End) return runs[k].BaselineShift;
    }
    return 0.0f;
  };
  for (const collectedRun& r : c.runs) {
    size_t li = lineOf(r.textPosition);
    ShapedLine& line = out[li];
    if (r.object) {
      Glyph g;
      g.X = r.originX;
      // An inline object sits on the baseline, raised by its run's shift.
      g.Y = -shiftOf(unitToRune[r.textPosition]);
      g.Advance = r.objectWidth;
      g.Object = true;
      g.Cluster = unitToRune[r.textPosition];
      g.Runes = 1;
      line.Glyphs.push_back(g);
      trailingGlyph[li].push_back(false);
      continue;
    }
    const Font* f = fontOfFace(r.face.Get(), r.emSize);
    // Clusters: runs of code units that map to the same first glyph.
    const size_t units = r.clusterMap.size();
    const size_t glyphs = r.indices.size();
    std::vector<int32_t> glyphCluster(glyphs, unitToRune[r.textPosition]);
    std::vector<int32_t> glyphRunes(glyphs, 1);
    // Units with equal cluster-map entries form one cluster. Its glyphs run from that entry to the
    // next cluster's entry, or to the end of the run. For "e" plus an accent sharing glyph 2,
    // glyph 2 gets the rune of "e" and Runes 2.
    for (size_t u = 0; u < units;) {
      size_t v = u + 1;
      while (v < units && r.clusterMap[v] == r.clusterMap[u]) ++v;
      size_t g0 = r.clusterMap[u], g1 = v < units ? r.clusterMap[v] : glyphs;
      int32_t rune0 = unitToRune[r.textPosition + u];
      int32_t rune1 = unitToRune[r.textPosition + v];
      for (size_t g = g0; g < g1 && g < glyphs; ++g) {
        glyphCluster[g] = rune0;
        // At least one rune per glyph, so every glyph counts as starting a cluster in
        // ComputeCarets.
        glyphRunes[g] = std::max(1, rune1 - rune0);
      }
      u = v;
    }
    // A colour face shows a cluster without colour unless it asks for emoji
    // presentation; a single glyph then comes from Segoe UI Symbol when that
    // has it, centred in the cluster's advance.
    std::vector<const Font*> glyphFont(glyphs, f);
    std::vector<uint32_t> glyphId(r.indices.begin(), r.indices.end());
    std::vector<float> glyphShift(glyphs, 0);
    // Only colour faces are checked for presentation. Other faces keep f for every glyph.
    if (f->color) {
      for (size_t u = 0; u < units;) {
        size_t v = u + 1;
        while (v < units && r.clusterMap[v] == r.clusterMap[u]) ++v;
        size_t g0 = r.clusterMap[u], g1 = v < units ? r.clusterMap[v] : glyphs;
        int32_t rune0 = unitToRune[r.textPosition + u];
        int32_t rune1 = unitToRune[r.textPosition + v];
        // A variation selector after the cluster chooses its presentation
        // even when the engine made it a cluster of its own (Wine does).
        int32_t selEnd = rune1;
        while (selEnd < static_cast<int32_t>(req.Runes.size()) &&
               (req.Runes[selEnd] == 0xFE0E || req.Runes[selEnd] == 0xFE0F)) {
          ++selEnd;
        }
        std::u32string_view cluster = req.Runes.substr(rune0, selEnd - rune0);
        // The cluster is checked together with any selectors that follow it. The glyph range must
        // be non-empty and inside the run.
        if (!EmojiPresentation(cluster) && g1 > g0 && g1 <= glyphs) {
          uint16_t sid = 0;
          float sadv = 0;
          // Only one-glyph clusters use the symbol font. The glyph is centred in the original
          // advance: 20 against 12 shifts it by 4, and a wider symbol glyph is not shifted.
          if (g1 - g0 == 1 && symbolGlyph(cluster.front(), r.emSize, &sid, &sadv)) {
            glyphFont[g0] = fontOfFace(symbol_.Get(), r.emSize);
            glyphId[g0] = sid;
            glyphShift[g0] = std::max(0.0f, (r.advances[g0] - sadv) / 2);
          } else {
            // Otherwise the cluster keeps its glyphs but uses the mono font of the same face,
            // which draws as plain coverage.
            for (size_t g = g0; g < g1; ++g)
              glyphFont[g] = fontOfFace(r.face.Get(), r.emSize, true);
          }
        }
        u = v;
      }
    }
    // For a right-to-left run the origin is treated as its right edge, so the pen moves left
    // before placing each glyph. For a left-to-right run it moves right after.
    float pen = r.originX;
    for (size_t g = 0; g < glyphs; ++g) {
      Glyph out1;
      out1.Font = glyphFont[g];
      out1.ID = glyphId[g];
      out1.Size = r.emSize;
      out1.Advance = r.advances[g];
      if (r.rtl) {
        pen -= r.advances[g];
        // In a right-to-left run the advance offset points left, so it is subtracted.
        out1.X = pen - r.offsets[g].advanceOffset;
      } else {
        out1.X = pen + r.offsets[g].advanceOffset;
        pen += r.advances[g];
      }
      out1.X += glyphShift[g];
      // Y is relative to the line's baseline and positive downward. The ascender offset and the
      // baseline shift both move the glyph up.
      out1.Y =
          r.originY - lines[li].baseline - r.offsets[g].ascenderOffset - shiftOf(glyphCluster[g]);
      out1.Cluster = glyphCluster[g];
      out1.Runes = glyphRunes[g];
      out1.RTL = r.rtl;
      line.Glyphs.push_back(out1);
      // A glyph is trailing when its cluster's first unit is at or after the start of the line's
      // trailing whitespace.
      trailingGlyph[li].push_back(runeToUnit[glyphCluster[g]] >= lines[li].trailing);
    }
  }
  // Lines start at the left edge of their content: hanging trailing blanks
  // of a right-to-left line sit left of 0.
  for (size_t i = 0; i < out.size(); ++i) {
    ShapedLine& line = out[i];
    float minX = INFINITY, maxX = -INFINITY;
    for (size_t k = 0; k < line.Glyphs.size(); ++k) {
      // Trailing blanks are left out of the content extent unless KeepSpaces is set.
      if (trailingGlyph[i][k] && !req.KeepSpaces) continue;
      minX = std::min(minX, line.Glyphs[k].X);
      maxX = std::max(maxX, line.Glyphs[k].X + line.Glyphs[k].Advance);
    }
    // A line with nothing but trailing blanks has width 0. When right to left, a glyph left of 0
    // sets minX, so the shift below moves the leftmost glyph to 0.
    if (!std::isfinite(minX)) {
      minX = 0;
      maxX = 0;
      if (req.RTL) {
        for (const Glyph& g : line.Glyphs) minX = std::min(minX, g.X);
      }
    }
    // The shift puts the content's left edge at 0. Sorting by x gives the left-to-right order that
    // ComputeCarets walks, and stability keeps the shaping order at equal x.
    for (Glyph& g : line.Glyphs) g.X -= minX;
    line.Width = maxX - minX;
    std::stable_sort(line.Glyphs.begin(), line.Glyphs.end(),
                     [](const Glyph& a, const Glyph& b) { return a.X < b.X; });
  }
  return out;
}

// Renders a run once into a 3x1 ClearType texture, which is kept per sub-pixel or turned into grey
// or on/off coverage. Hinting maps to the grid-fit mode. Any failure, or a glyph with no ink,
// gives an empty bitmap.
GlyphBitmap DWriteEngine::coverage(const DWRITE_GLYPH_RUN& run, float x, float y, RenderMode mode) {
  GlyphBitmap bm;
  ComPtr<IDWriteGlyphRunAnalysis> analysis;
  const DWRITE_GRID_FIT_MODE grid = mode.Hinting == Hinting::kNone   ? DWRITE_GRID_FIT_MODE_DISABLED
                                    : mode.Hinting == Hinting::kFull ? DWRITE_GRID_FIT_MODE_ENABLED
                                                                     : DWRITE_GRID_FIT_MODE_DEFAULT;
  // Natural symmetric rendering into a ClearType texture; grey and aliased
  // coverage are derived from it (the aliased mode crashes under Wine).
  HRESULT hr = factory_->CreateGlyphRunAnalysis(
      &run, nullptr, DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC, DWRITE_MEASURING_MODE_NATURAL, grid,
      DWRITE_TEXT_ANTIALIAS_MODE_CLEARTYPE, x, y, analysis.GetAddressOf());
  if (FAILED(hr)) return bm;
  RECT r{};
  if (FAILED(analysis->GetAlphaTextureBounds(DWRITE_TEXTURE_CLEARTYPE_3x1, &r)) ||
      r.right <= r.left || r.bottom <= r.top) {
    return bm;
  }
  const int w = r.right - r.left, h = r.bottom - r.top;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  if (FAILED(analysis->CreateAlphaTexture(DWRITE_TEXTURE_CLEARTYPE_3x1, &r, rgb.data(),
                                          static_cast<UINT32>(rgb.size())))) {
    return bm;
  }
  bm.W = w;
  bm.H = h;
  bm.Left = r.left;
  // Top is the height of the texture's top above the baseline, the opposite sign of the bounds.
  bm.Top = -r.top;
  const size_t n = size_t(w) * h;
  switch (mode.Antialias) {
    case Antialias::kSubpixel:
      bm.Subpixel = true;
      bm.Pix.resize(n * 4);
      for (size_t i = 0; i < n; ++i) {
        uint8_t a = rgb[3 * i], b = rgb[3 * i + 1], c = rgb[3 * i + 2];
        // The texture's first value belongs to the leftmost sub-pixel, which
        // is blue on a BGR panel.
        if (mode.BGR) std::swap(a, c);
        bm.Pix[4 * i] = a;
        bm.Pix[4 * i + 1] = b;
        bm.Pix[4 * i + 2] = c;
        // Alpha is the strongest of the three sub-pixel coverages.
        bm.Pix[4 * i + 3] = std::max({a, b, c});
      }
      break;
    case Antialias::kGray:
    case Antialias::kNone:
      bm.Pix.resize(n);
      for (size_t i = 0; i < n; ++i) {
        // Grey is the rounded mean of the three values: 100, 101 and 102 give 101.
        int v = (rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2] + 1) / 3;
        // Without antialiasing, coverage of 128 or more becomes full and anything less becomes
        // empty.
        if (mode.Antialias == Antialias::kNone) v = v >= 128 ? 255 : 0;
        bm.Pix[i] = static_cast<uint8_t>(v);
      }
      break;
  }
  return bm;
}

// A colour glyph: its layers' coverages composited in their palette colours,
// layers "in the text colour" in `textColor`.
GlyphBitmap DWriteEngine::colorGlyph(const DWRITE_GLYPH_RUN& run, float x, uint32_t textColor,
                                     bool* noColor) {
  ComPtr<IDWriteColorGlyphRunEnumerator> layers;
  HRESULT hr = factory_->TranslateColorGlyphRun(x, 0, &run, nullptr, DWRITE_MEASURING_MODE_NATURAL,
                                                nullptr, 0, layers.GetAddressOf());
  *noColor = FAILED(hr);
  if (FAILED(hr)) return {};
  std::vector<ColorLayer> ls;
  BOOL more = FALSE;
  while (SUCCEEDED(layers->MoveNext(&more)) && more) {
    const DWRITE_COLOR_GLYPH_RUN* cr = nullptr;
    if (FAILED(layers->GetCurrentRun(&cr)) || !cr) break;
    ColorLayer l;
    // Each layer is rendered with default RenderMode settings, at its own baseline origin.
    l.Coverage = coverage(cr->glyphRun, cr->baselineOriginX, cr->baselineOriginY, RenderMode{});
    if (l.Coverage.W == 0) continue;
    // Palette index 0xFFFF is DirectWrite's mark for a layer drawn in the text colour.
    l.TextColor = cr->paletteIndex == 0xFFFF;
    l.R = cr->runColor.r;
    l.G = cr->runColor.g;
    l.B = cr->runColor.b;
    l.A = cr->runColor.a;
    ls.push_back(std::move(l));
  }
  return CompositeColorLayers(ls, textColor);
}

// Rasterises one glyph of a face font at a quarter-pixel offset: SubpixelX 3 puts it at 0.75.
// Colour fonts try the colour layers first.
GlyphBitmap DWriteEngine::glyph(const GlyphKey& key) {
  if (!ok_ || !key.Font) return {};
  // Glyph keys come from laid-out glyphs, whose fonts are faces met in runs.
  auto* hd = static_cast<const handle*>(key.Font->handle);
  if (!hd || !hd->face) return {};
  auto* ff = static_cast<const faceFont*>(hd);
  UINT16 index = static_cast<UINT16>(key.ID);
  FLOAT advance = 0;
  DWRITE_GLYPH_OFFSET offset{0, 0};
  DWRITE_GLYPH_RUN run{};
  run.fontFace = ff->dface.Get();
  run.fontEmSize = key.Size;
  run.glyphCount = 1;
  run.glyphIndices = &index;
  run.glyphAdvances = &advance;
  run.glyphOffsets = &offset;
  const float x = key.SubpixelX / 4.0f;
  if (key.Font->color) {
    bool noColor = false;
    GlyphBitmap bm = colorGlyph(run, x, key.TextColor, &noColor);
    if (!noColor) return bm;
  }
  return coverage(run, x, 0, key.Mode);
}

// Rasterises a whole run in one analysis. Every advance is zero, so each glyph's DX and DY place
// it relative to the run's origin.
GlyphBitmap DWriteEngine::glyphRun(const RunKey& key) {
  if (!ok_ || !key.Font || key.Glyphs.empty()) return {};
  auto* hd = static_cast<const handle*>(key.Font->handle);
  if (!hd || !hd->face) return {};
  auto* ff = static_cast<const faceFont*>(hd);
  std::vector<UINT16> indices;
  std::vector<FLOAT> advances(key.Glyphs.size(), 0);
  std::vector<DWRITE_GLYPH_OFFSET> offsets;
  for (const RunGlyph& g : key.Glyphs) {
    indices.push_back(static_cast<UINT16>(g.ID));
    offsets.push_back({g.DX, -g.DY});  // ascender offsets point up
  }
  DWRITE_GLYPH_RUN run{};
  run.fontFace = ff->dface.Get();
  run.fontEmSize = key.Size;
  run.glyphCount = static_cast<UINT32>(indices.size());
  run.glyphIndices = indices.data();
  run.glyphAdvances = advances.data();
  run.glyphOffsets = offsets.data();
  return coverage(run, key.SubpixelX / 4.0f, 0, key.Mode);
}

// Reads the system smoothing settings. When they are off the result is "none", ClearType gives
// "subpixel" with its panel orientation, and anything else gives "grayscale". Calls that fail
// leave the defaults in place, which give grayscale and rgb.
FontRendering DWriteEngine::systemRendering() {
  FontRendering r;
  BOOL smoothing = TRUE;
  UINT type = FE_FONTSMOOTHINGSTANDARD, orientation = FE_FONTSMOOTHINGORIENTATIONRGB;
  if (SystemParametersInfoW(SPI_GETFONTSMOOTHING, 0, &smoothing, 0) && !smoothing) {
    r.Antialias = "none";
    return r;
  }
  SystemParametersInfoW(SPI_GETFONTSMOOTHINGTYPE, 0, &type, 0);
  if (type == FE_FONTSMOOTHINGCLEARTYPE) {
    r.Antialias = "subpixel";
    SystemParametersInfoW(SPI_GETFONTSMOOTHINGORIENTATION, 0, &orientation, 0);
    r.PixelGeometry = orientation == FE_FONTSMOOTHINGORIENTATIONBGR ? "bgr" : "rgb";
  } else {
    r.Antialias = "grayscale";
  }
  return r;
}

// Uses the first weight axis with a non-empty range. The weight is clamped to that range, so 900
// on a 300..700 axis gives 700. Bold simulation is dropped from the instance.
ComPtr<IDWriteFontFace> DWriteEngine::weightInstance(IDWriteFontFace* face, int weight,
                                                     std::vector<DWRITE_FONT_AXIS_VALUE>* axes) {
  ComPtr<IDWriteFontFace5> face5;
  ComPtr<IDWriteFontResource> resource;
  if (FAILED(face->QueryInterface(__uuidof(IDWriteFontFace5),
                                  reinterpret_cast<void**>(face5.GetAddressOf()))) ||
      !face5->HasVariations() || FAILED(face5->GetFontResource(resource.GetAddressOf()))) {
    return nullptr;
  }
  const UINT32 n = resource->GetFontAxisCount();
  std::vector<DWRITE_FONT_AXIS_RANGE> ranges(n);
  if (n == 0 || FAILED(resource->GetFontAxisRanges(ranges.data(), n))) return nullptr;
  for (const auto& range : ranges) {
    if (range.axisTag != DWRITE_FONT_AXIS_TAG_WEIGHT || range.minValue >= range.maxValue) continue;
    // The axis covers only part of 100..900: the nearest weight it has.
    DWRITE_FONT_AXIS_VALUE value{DWRITE_FONT_AXIS_TAG_WEIGHT,
                                 std::clamp(float(weight), range.minValue, range.maxValue)};
    ComPtr<IDWriteFontFace5> instance;
    if (FAILED(resource->CreateFontFace(face5->GetSimulations() & ~DWRITE_FONT_SIMULATIONS_BOLD,
                                        &value, 1, instance.GetAddressOf()))) {
      return nullptr;
    }
    *axes = {value};
    return instance;
  }
  return nullptr;
}

// Gamma and contrast start from the rendering parameters, or from fixed values when there are
// none. A valid system contrast replaces the gamma: 1400 gives 1.4.
TextParams DWriteEngine::textParams() {
  TextParams p;
  float gamma = 1.8f, contrast = 0.5f, cleartype = 1;
  if (rendering_) {
    gamma = rendering_->GetGamma();
    contrast = rendering_->GetEnhancedContrast();
    cleartype = rendering_->GetClearTypeLevel();
  }
  // The user's text contrast (the ClearType tuner's gamma, 1000..2200) wins
  // over the rendering defaults; it may change while we run.
  UINT spiContrast = 0;
  if (SystemParametersInfoW(SPI_GETFONTSMOOTHINGCONTRAST, 0, &spiContrast, 0) &&
      spiContrast >= 1000 && spiContrast <= 2200) {
    gamma = spiContrast / 1000.0f;
  }
  // The scene's gamma table covers 1.0 .. 2.2 in tenths.
  gamma = std::clamp(std::round(gamma * 10) / 10, 1.0f, 2.2f);
  p.GammaRatios = scene::GammaRatios(gamma);
  p.Contrast = contrast;
  // Sub-pixel contrast is scaled by the ClearType level, so a level of 0 removes it.
  p.SubpixelContrast = contrast * cleartype;
  return p;
}

// Adds one font file from memory. Its family name comes from a collection of that file alone. All
// registered files are then rebuilt into the application collection. app_ and appFiles_ change
// only after that rebuild works; the loader, once made, stays registered.
base::Result<std::string> DWriteEngine::registerFont(std::span<const uint8_t> data) {
  if (!ok_) return base::Fail("weft: this system has no text engine to add fonts to");
  if (data.empty()) return base::Fail("weft: no font data");
  ComPtr<IDWriteFactory5> f5;
  if (FAILED(factory_.As(&f5))) {
    return base::Fail("weft: adding fonts needs Windows 10 version 1703 or later");
  }
  auto cannot = [](HRESULT hr) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "weft: cannot add font (HRESULT %#08x)",
                  static_cast<unsigned>(hr));
    return base::Fail(buf);
  };
  HRESULT hr;
  // One loader is made and registered with the factory for the engine's lifetime, and every later
  // file goes through it.
  if (!memory_) {
    ComPtr<IDWriteInMemoryFontFileLoader> loader;
    if (FAILED(hr = f5->CreateInMemoryFontFileLoader(loader.GetAddressOf()))) return cannot(hr);
    if (FAILED(hr = factory_->RegisterFontFileLoader(loader.Get()))) return cannot(hr);
    memory_ = loader;
  }
  ComPtr<IDWriteFontFile> file;
  // The loader keeps its own copy of the data (no owner given).
  hr = memory_->CreateInMemoryFontFileReference(
      factory_.Get(), data.data(), static_cast<UINT32>(data.size()), nullptr, file.GetAddressOf());
  if (FAILED(hr)) return cannot(hr);
  BOOL supported = FALSE;
  DWRITE_FONT_FILE_TYPE fileType;
  DWRITE_FONT_FACE_TYPE faceType;
  UINT32 faces = 0;
  if (FAILED(file->Analyze(&supported, &fileType, &faceType, &faces)) || !supported || faces == 0) {
    return base::Fail("weft: cannot add font: not a font DirectWrite reads");
  }
  // Builds a collection from the files through a font set. out is written only when every step
  // succeeds.
  auto collectionOf = [&](std::span<const ComPtr<IDWriteFontFile>> files,
                          ComPtr<IDWriteFontCollection>& out) {
    ComPtr<IDWriteFontSetBuilder1> builder;
    ComPtr<IDWriteFontSet> set;
    ComPtr<IDWriteFontCollection1> coll;
    HRESULT r = f5->CreateFontSetBuilder(builder.GetAddressOf());
    for (size_t i = 0; SUCCEEDED(r) && i < files.size(); ++i)
      r = builder->AddFontFile(files[i].Get());
    if (SUCCEEDED(r)) r = builder->CreateFontSet(set.GetAddressOf());
    if (SUCCEEDED(r)) r = f5->CreateFontCollectionFromFontSet(set.Get(), coll.GetAddressOf());
    if (SUCCEEDED(r)) out = coll;
    return r;
  };
  // The family name, from a collection of the new file alone.
  ComPtr<IDWriteFontCollection> alone;
  if (FAILED(hr = collectionOf(std::span<const ComPtr<IDWriteFontFile>>(std::addressof(file), 1),
                               alone)))
    return cannot(hr);
  // A file that yields no readable family is refused before the combined collection is touched.
  std::vector<FontFamily> names = familiesOf(alone.Get(), true);
  if (names.empty()) return base::Fail("weft: cannot add font: not a font DirectWrite reads");
  std::vector<ComPtr<IDWriteFontFile>> files = appFiles_;
  files.push_back(file);
  ComPtr<IDWriteFontCollection> all;
  if (FAILED(hr = collectionOf(files, all))) return cannot(hr);
  appFiles_ = std::move(files);
  app_ = all;
  // Fonts made before now resolved without this family; layouts made with
  // them may still be read, so they are retired rather than freed.
  for (auto& [key, f] : fonts_) retired_.push_back(std::move(f));
  // The next font() request for any key builds a new entry that resolves names against the new
  // collection. faces_ is kept, since faces do not depend on name resolution.
  fonts_.clear();
  return names.front().Name;
}

// Asks the factory for a system collection with updates checked. On success it swaps in that
// collection and a new fallback, and forgets the symbol font and its advances so the next lookup
// starts again.
bool DWriteEngine::refreshFonts() {
  if (!ok_) return false;
  ComPtr<IDWriteFontCollection> fresh;
  if (FAILED(factory_->GetSystemFontCollection(fresh.GetAddressOf(), TRUE)) || !fresh) return false;
  system_ = fresh;
  systemFallback_.Reset();
  factory_->GetSystemFontFallback(systemFallback_.GetAddressOf());
  symbol_.Reset();
  symbolLooked_ = false;
  symbolAdvances_.clear();
  // As after registering a font: what resolved before may now resolve to
  // another family; layouts made with the old fonts may still be read.
  for (auto& [key, f] : fonts_) retired_.push_back(std::move(f));
  fonts_.clear();
  return true;
}

}  // namespace

std::unique_ptr<engine> NewDirectWriteEngine() { return std::make_unique<DWriteEngine>(); }

}  // namespace weft::text

#include "weft/internal/text/platform_engine.h"

namespace weft::text {

// On this platform the platform engine is the DirectWrite engine.
std::unique_ptr<engine> NewPlatformEngine() { return NewDirectWriteEngine(); }

}  // namespace weft::text
