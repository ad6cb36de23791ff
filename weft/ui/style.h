// Per-node style records set by constructors and modifiers: layout style,
// text style, paint style and the element property bits.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "weft/ui/color.h"

namespace weft::ui {

inline constexpr float Inf = std::numeric_limits<float>::infinity();
// A margin of Auto is an automatic margin.
inline constexpr float Auto = Inf;

enum class Align : uint8_t {
  Start = 0,
  Center = 1,
  End = 2,
  Stretch = 3,
  SpaceBetween = 4,
  SpaceAround = 5,
  SpaceEvenly = 6,
  Baseline = 7,
  Unset = 8,
};

enum class Role : uint8_t {
  Automatic = 0,
  None = 1,
  Button = 4,
  Link,
  Checkbox,
  Radio,
  Switch,
  Slider,
  Progress,
  TextField,
  List = 13,
  Dialog = 15,
  Popup,
  Tooltip,
  Select,
  Tabs,
  Tab,
  Splitter,
  Status,
  Table,
  TableRow,
  Cell,
  ColumnHeader,
  Tree,
  TreeItem,
  ListItem,
  MenuButton,
  Toolbar,
  RadioGroup,
  Toggle,
  Combobox,
  Disclosure,
  Meter,
  Stepper,
  ColorWell,
  AlertDialog,
  Menu,
  MenuBar,
  MenuItem,
  MenuItemCheckbox,
  MenuItemRadio,
  Heading,
  Region,
  Log,
  Timer,
  Alert,
  Separator,
  RowHeader,
  Search,
  Article,
  Navigation,
  Grid,
  TreeGrid,
  ListBox,
  Option,
  Deletion,
  Insertion,
  TabPanel,
  Main,
  Banner,
  ContentInfo,
  Complementary,
  Form,
};

enum class Fit : uint8_t { Contain = 0, Cover = 1, Fill = 2, ScaleDown = 3, Natural = 4 };

enum class Kind : uint8_t { Box = 0, Text = 1, Image = 2, TextInput = 3, Icon = 4 };

enum class Unit : uint8_t { Auto = 0, Px = 1, Percent = 2 };

struct length {
  float value = 0;
  Unit unit = Unit::Auto;
  friend bool operator==(const length&, const length&) = default;
};

struct bound {
  float px = 0, pct = 0;
  uint8_t set = 0;  // 1 pixels, 2 percent
  friend bool operator==(const bound&, const bound&) = default;
};

// Edges in the order top, right, bottom, left.
enum Edge : int { Top = 0, Right = 1, Bottom = 2, Left = 3 };

struct layoutStyle {
  // What placement reads first, so that it fits the node's first cache line
  // (see node.h).
  Kind kind = Kind::Box;
  bool row = false, reverse = false, wrap = false, wrapReverse = false;
  uint8_t dir = 0;  // bit 0 right-to-left, bit 1 set explicitly
  bool absolute = false, hidden = false;
  bool scrollX = false, scrollY = false;  // scrolls (and clips) on that axis
  Align justify = Align::Unset, align = Align::Unset, self = Align::Unset,
        alignContent = Align::Unset;
  float gapX = 0, gapY = 0;
  std::array<float, 4> margin{}, pad{}, border{};
  // Offsets from the edges (Auto: none): an in-flow element moves by them
  // after placement; an absolutely positioned one is placed by them.
  std::array<float, 4> inset{Inf, Inf, Inf, Inf};
  length width, height, basis;
  bound minW, minH, maxW, maxH;
  float grow = 0, shrink = 1, aspect = 0;
  int maxLines = 0;
  bool single = false, noWrap = false, ellipsis = false;
  bool clipX = false, clipY = false;

  bool rtl() const { return dir & 1; }
  friend bool operator==(const layoutStyle&, const layoutStyle&) = default;
};

// The part of a text style that affects text layout (the colour does not).
struct textKey {
  float size = 14, lineHeight = 0, letterSpacing = 0;
  uint16_t weight = 400, family = 0;
  bool italic = false;
  uint8_t align = 0;
  friend bool operator==(const textKey&, const textKey&) = default;
};

// Text style as resolved for a node (inherited from its parent at
// construction, then changed by modifiers). The family is an index into the
// runtime's table of family lists.
struct textStyle {
  Color color;
  float size = 14;
  uint16_t weight = 400;
  uint16_t family = 0;
  bool italic = false;
  float lineHeight = 0;
  float letterSpacing = 0;
  uint8_t align = 0;
  friend bool operator==(const textStyle&, const textStyle&) = default;
  textKey key() const {
    return textKey{size, lineHeight, letterSpacing, weight, family, italic, align};
  }
};

struct shadow {
  float x = 0, y = 0, blur = 0, spread = 0;
  Color color;
  bool inset = false;
};

enum class FillKind : uint8_t { Solid, Linear, Radial, Conic, Stripes };

struct paintStyle {
  Color background;
  FillKind fill = FillKind::Solid;
  Color borderColor;
  std::array<float, 4> radii{};  // top-left, top-right, bottom-right, bottom-left
  std::vector<shadow> shadows;
  float opacity = 1;
  float blur = 0;  // logical pixels; 0 is none
  Color placeholderColor;
};

// Element property bits.
enum Prop : uint32_t {
  PropClickable = 1u << 0,
  PropFocusable = 1u << 1,
  PropTextInput = 1u << 2,
  PropDragWindow = 1u << 3,
  PropClipX = 1u << 4,
  PropClipY = 1u << 5,
  PropDisabled = 1u << 6,
  PropHoverTracked = 1u << 7,
  PropNoFocusRing = 1u << 8,
  PropSelectable = 1u << 9,
  PropStateRead = 1u << 10,
  PropChecked = 1u << 11,  // Checked was set (its value is in checkedValue)
  PropNoInput = 1u << 12,  // excluded from input with everything inside (overlay layer, tooltips)
  PropFocusGroup = 1u << 13,  // Tab leaves the focusable elements inside in one step
  PropNoTabStop = 1u << 14,   // focusable, but Tab passes it by
  PropModal = 1u << 15,       // while built, Tab stays among the focusable elements inside
  PropLifted = 1u << 16,      // painted and hit above everything else, outside its ancestors' clips
};

}  // namespace weft::ui
