// The declarative element API: a view function receives a Context on every
// build pass, constructs elements, configures them with chained modifiers,
// nests them with Children and asks them about input.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "weft/ui/animation.h"
#include "weft/ui/color.h"
#include "weft/ui/cursor.h"
#include "weft/ui/edit_hooks.h"
#include "weft/ui/host.h"
#include "weft/ui/identity.h"
#include "weft/ui/image_source.h"
#include "weft/ui/node.h"
#include "weft/ui/style.h"
#include "weft/ui/theme.h"
#include "weft/ui/time.h"

namespace weft::ui {

class engine;
class Context;
class Handle;

// One per runtime; handles of an older owner never match again.
struct elementOwner {
  engine* rt = nullptr;
  uint32_t generation = 0;
};

// A handle to an element, valid in the build pass that made it. The zero
// Element is inert: modifiers do nothing, queries answer false.
class Element {
 public:
  Element() = default;
  Element(elementOwner* owner, uint32_t slot, uint32_t gen)
      : owner_(owner), slot_(slot), gen_(gen) {}

  // Layout.
  Element AlignItems(Align a) const;
  Element Justify(Align a) const;
  Element AlignSelf(Align a) const;
  Element AlignContent(Align a) const;
  Element Center() const;
  Element Gap(float g) const;
  Element GapXY(float x, float y) const;
  // CSS shorthand with 1 to 4 values; any other count sets all padding to 0.
  template <std::convertible_to<float>... F>
  Element Padding(F... v) const {
    const float a[] = {static_cast<float>(v)..., 0.f};
    return padding(a, sizeof...(F));
  }
  // Like Padding, for margins; Auto makes a margin automatic.
  template <std::convertible_to<float>... F>
  Element Margin(F... v) const {
    const float a[] = {static_cast<float>(v)..., 0.f};
    return margin(a, sizeof...(F));
  }
  Element Border(float width, Color c) const;
  Element Size(float w, float h) const;
  Element Width(float w) const;
  Element Height(float h) const;
  Element WidthPercent(float p) const;
  Element HeightPercent(float p) const;
  Element MinWidth(float w) const;
  Element MinWidthPercent(float p) const;
  Element MaxWidth(float w) const;
  Element MaxWidthPercent(float p) const;
  Element MinHeight(float h) const;
  Element MaxHeight(float h) const;
  Element Fill() const;
  Element Grow(float g) const;
  Element Shrink(float s) const;
  Element Basis(float px) const;
  Element BasisPercent(float p) const;
  Element Wrap() const;
  Element WrapReverse() const;
  Element Reverse() const;
  Element RightToLeft(bool rtl) const;
  Element Hidden(bool hidden) const;
  Element Absolute() const;
  // Scrolls its content on one or both axes (and clips it there).
  Element ScrollX() const;
  Element ScrollY() const;
  // Offsets from the top, right, bottom and left edges; Auto leaves an edge
  // free.
  Element Inset(float top, float right, float bottom, float left) const;

  // Paint.
  Element Background(Color c) const;
  // 1 value: all corners; 4: top-left, top-right, bottom-right, bottom-left.
  template <std::convertible_to<float>... F>
  Element Radius(F... v) const {
    const float a[] = {static_cast<float>(v)..., 0.f};
    return radius(a, sizeof...(F));
  }
  Element Shadow(float x, float y, float blur, float spread, Color c) const;
  Element InsetShadow(float x, float y, float blur, float spread, Color c) const;
  Element Opacity(float o) const;
  Element Clip() const;
  Element Draw(DrawFunc f) const;
  Element Rotate(float degrees) const;
  Element Scale(float x, float y) const;

  // Text.
  Element TextColor(Color c) const;
  Element FontSize(float size) const;
  Element FontWeight(int weight) const;
  Element LineHeight(float multiple) const;
  Element SingleLine() const;
  Element MaxLines(int n) const;
  Element NoWrap() const;
  Element Selectable() const;

  // Media, accessibility, behaviour.
  Element Fit(ui::Fit f) const;
  Element Label(std::string_view s) const;
  Element Role(ui::Role r) const;
  Element Checked(bool on) const;
  Element Disabled(bool on) const;
  Element FocusRing(bool on) const;
  Element DragWindow() const;
  // The pointer's shape over the element (and its children that set none).
  Element Cursor(ui::Cursor c) const;
  // Tab moves into the focusable elements inside once and out of them in
  // one step.
  Element FocusGroup() const;
  // false: focusable by pointer and Handle.Focus, passed by Tab.
  Element TabStop(bool on) const;
  // While built, Tab cycles only through the focusable elements inside.
  Element Modal() const;
  Element Tooltip(std::string_view s) const;
  Element Placeholder(std::string_view s) const;
  Element PlaceholderColor(Color c) const;
  // Text inputs, for this pass (other elements ignore them). A read-only
  // input selects and copies but takes no edits; a password input shows
  // one "•" per character and refuses copy and cut; MaxLength cuts typed,
  // pasted and composed text so the text stays within that many UTF-16
  // units (0: no limit). The hooks see pastes and keys first (edit_hooks.h).
  Element ReadOnly(bool on = true) const;
  Element Password(bool on = true) const;
  Element MaxLength(int units) const;
  Element PasteHook(ui::PasteHook hook) const;
  Element KeyHook(ui::KeyHook hook) const;
  // On a box marked Selectable, for this pass: copying a selection across
  // its texts hands the hook the selected pieces and puts its answer on
  // the clipboard.
  Element CopyHook(ui::CopyHook hook) const;
  Element Bind(Handle* h) const;

  // Animation requests (the animation layer moves the values; until it is
  // attached they jump to their targets). Keys are local to the element.
  template <class K>
  float AnimateTo(const K& key, float target, const Animation& anim) const;
  template <class K>
  ui::Color AnimateColor(const K& key, ui::Color target, const Animation& anim) const;
  Element Transition(ElementTransition t) const;
  Element Children(const std::function<void()>& fn) const;
  // Builds the children under this theme, and gives the element the theme's
  // text colour, font and size (which its children inherit).
  Element ThemeOverride(std::shared_ptr<const ui::Theme> theme) const;

  // Re-identifies the element by key after construction (prefer
  // Context::Key before construction).
  template <class K>
  Element Key(const K& k, std::source_location loc = std::source_location::current()) const;

  // Queries.
  bool Clicked() const;
  // A double click (the second click of a quick pair) or a secondary-button
  // click was recorded for this pass.
  bool DoubleClicked() const;
  bool RightClicked() const;
  bool Hovered() const;
  bool Pressed() const;
  bool Changed() const;

  bool IsZero() const { return owner_ == nullptr; }
  uint64_t id() const;  // 0 for the zero Element or a stale one

  // The live node, or null (panicking on stale handles when checks are on).
  node* resolve() const;

 private:
  Element padding(const float* v, size_t n) const;
  Element margin(const float* v, size_t n) const;
  Element radius(const float* v, size_t n) const;
  float animateTo(uint64_t key, float target, const Animation& anim) const;
  ui::Color animateColor(uint64_t key, ui::Color target, const Animation& anim) const;
  Element rekey(uint64_t hash, const std::string& text, std::source_location loc) const;
  bool clickQuery(int state::*count) const;

  elementOwner* owner_ = nullptr;
  uint32_t slot_ = 0;
  uint32_t gen_ = 0;
};

// Keys print like Go's %#v: strings quoted.
std::string quoteKey(std::string_view s);

// A key's hash and its printed form for diagnostics.
struct keyValue {
  uint64_t hash = 0;
  std::string text;
};

template <class K>
keyValue makeKey(const K& k) {
  using T = std::decay_t<K>;
  if constexpr (std::is_same_v<T, int>) {
    return {hashIntKey(k), std::to_string(k)};
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) == 8) {
    return {hashInt64Key(k), std::to_string(k)};
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T> && sizeof(T) == 8) {
    return {hashUint64Key(k), std::to_string(k)};
  } else if constexpr (std::is_convertible_v<const K&, std::string_view>) {
    std::string_view s = k;
    return {seededHash(s), quoteKey(s)};
  } else if constexpr (std::is_enum_v<T>) {
    auto v = static_cast<std::underlying_type_t<T>>(k);
    return {hashOtherKey(static_cast<uint64_t>(v), typeid(T).name()),
            std::string(typeid(T).name()) + "(" + std::to_string(v) + ")"};
  } else if constexpr (std::is_integral_v<T>) {
    return {hashOtherKey(static_cast<uint64_t>(k), typeid(T).name()), std::to_string(k)};
  } else {
    return {hashOtherKey(std::hash<T>{}(k), typeid(T).name()),
            std::string(typeid(T).name()) + "{...}"};
  }
}

class Services;

// The public handle of one window's UI runtime, as view functions see it.
class Context {
 public:
  explicit Context(engine* rt) : rt_(rt) {}

  // Sets the identity key of the next element constructed.
  template <class K>
  void Key(const K& k, std::source_location loc = std::source_location::current()) {
    setKey(makeKey(k), loc);
  }
  // Installs a theme for this build pass (call it on every pass).
  void SetTheme(std::shared_ptr<const Theme> theme);
  void SetMenuPresentation(MenuPresentation p);
  // Content width and height of the current pass.
  ContentSize Size() const;
  // The frame time, identical for the whole frame.
  Time Now() const;
  bool Focused(const Handle& h) const;
  // Requests a new frame; safe from any thread.
  void Invalidate() const;
  // Wakes the window at frame time + d (the earliest request wins).
  void After(Duration d) const;
  // The theme of the current pass.
  std::shared_ptr<const Theme> CurrentTheme() const;
  Services services() const;

  engine* runtime() const { return rt_; }

 private:
  void setKey(keyValue k, std::source_location loc);
  engine* live() const;
  engine* rt_;
};

// Lets other threads ask a window's runtime for a frame. Does nothing once
// the runtime is gone.
struct servicesCore;
class Services {
 public:
  Services() = default;
  explicit Services(std::weak_ptr<servicesCore> c) : core_(std::move(c)) {}
  void Invalidate() const;

 private:
  std::weak_ptr<servicesCore> core_;
};

struct FocusOptions {
  bool PreventScroll = false;
};

struct handleState;

// Refers to the control bound to it across frames.
class Handle {
 public:
  Handle();
  // Asks for focus; applied after the next build pass that binds the handle.
  void Focus(FocusOptions opts = {});
  // Asks for the bound text input's whole text to be selected.
  void SelectAll();
  bool Focused(const Context& ctx) const;

  handleState& state() const { return *s_; }

 private:
  std::shared_ptr<handleState> s_;
};

// Constructors.
Element Box(Context& ctx);
Element Column(Context& ctx);
Element Row(Context& ctx);
Element Text(Context& ctx, std::string_view text);
Element Icon(Context& ctx, const SVG* svg);
Element Image(Context& ctx, ImageSource src);
Element ButtonBase(Context& ctx);
Element Switch(Context& ctx, bool* value);
Element TextInputBase(Context& ctx, std::string* value);

template <class K>
float Element::AnimateTo(const K& key, float target, const Animation& anim) const {
  return animateTo(makeKey(key).hash, target, anim);
}

template <class K>
Color Element::AnimateColor(const K& key, Color target, const Animation& anim) const {
  return animateColor(makeKey(key).hash, target, anim);
}

template <class K>
Element Element::Key(const K& k, std::source_location loc) const {
  keyValue kv = makeKey(k);
  return rekey(kv.hash, kv.text, loc);
}

}  // namespace weft::ui
