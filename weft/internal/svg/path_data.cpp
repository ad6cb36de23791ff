/*
 * Reads SVG path data into a Path of moves, lines, cubics and closes, and builds arc, rectangle
 * and ellipse outlines from cubic pieces. PathReader walks the string once, keeping the pen, the
 * sub-path start, the last control point and the previous command. These let relative, smooth and
 * implicitly repeated commands resolve. Reading stops at the first error and returns what was read
 * so far. Quadratics are raised to cubics and arcs go through AppendArc, so every curve in the
 * result is a cubic.
 */
#include "weft/internal/svg/path_data.h"

#include <cmath>
#include <numbers>

#include "weft/internal/svg/values.h"

namespace weft::svg {
namespace {

constexpr double kPi = std::numbers::pi;
// Control distance of a quarter circle approximated by one cubic.
constexpr double kKappa = 0.5522847498307936;

// A command letter ends the current command's run of repeated argument groups.
bool isCommand(char c) {
  switch (c) {
    case 'M':
    case 'm':
    case 'L':
    case 'l':
    case 'H':
    case 'h':
    case 'V':
    case 'v':
    case 'C':
    case 'c':
    case 'S':
    case 's':
    case 'Q':
    case 'q':
    case 'T':
    case 't':
    case 'A':
    case 'a':
    case 'Z':
    case 'z':
      return true;
    default:
      return false;
  }
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

double vectorAngle(Point u, Point v) { return std::atan2(Cross(u, v), Dot(u, v)); }

class PathReader {
 public:
  explicit PathReader(std::string_view d) : d_(d) {}
  Path Run();

 private:
  void skipSpace() {
    while (i_ < d_.size() && isSpace(d_[i_])) ++i_;
  }
  // A number that scans as infinite or NaN ends the path like a syntax error.
  bool number(double* v) {
    skipSpace();
    if (!ScanNumber(d_, &i_, v) || !std::isfinite(*v)) return false;
    SkipCommaSpace(d_, &i_);
    return true;
  }
  // Reads exactly one character, so compact flags like "11" give large-arc 1 and sweep 1, and the
  // next number starts right after them.
  bool flag(bool* v) {
    skipSpace();
    if (i_ >= d_.size() || (d_[i_] != '0' && d_[i_] != '1')) return false;
    *v = d_[i_++] == '1';
    SkipCommaSpace(d_, &i_);
    return true;
  }
  // True when another argument group of the current command follows.
  bool moreArgs() {
    skipSpace();
    return i_ < d_.size() && !isCommand(d_[i_]);
  }
  // Drawing after a close starts a new sub-path at the closed one's start.
  void ensureStarted() {
    if (closed_) {
      path_.MoveTo(cur_);
      closed_ = false;
    }
  }
  bool segment(char cmd);

  std::string_view d_;
  size_t i_ = 0;
  Path path_;
  // cur_ is the pen and start_ the sub-path start that Z returns to. ctrl_ is the last cubic's
  // second control or the last quadratic control, reflected by S and T.
  Point cur_, start_, ctrl_;
  // S and T reflect ctrl_ only when prev_ is a command of their own family.
  char prev_ = 0;
  bool closed_ = false;
};

bool PathReader::segment(char cmd) {
  // Lower case letters are relative. In ASCII they sort after upper case, and subtracting 32 gives
  // the upper case letter.
  bool rel = cmd >= 'a';
  Point base = rel ? cur_ : Point{};
  char up = rel ? static_cast<char>(cmd - 32) : cmd;
  double v[7];
  switch (up) {
    case 'M': {
      if (!number(&v[0]) || !number(&v[1])) return false;
      // M sets the sub-path start and clears closed_, so a later Z returns here.
      cur_ = start_ = base + Point{v[0], v[1]};
      path_.MoveTo(cur_);
      closed_ = false;
      break;
    }
    case 'L':
    case 'H':
    case 'V': {
      Point p = cur_;
      if (up == 'L') {
        if (!number(&v[0]) || !number(&v[1])) return false;
        p = base + Point{v[0], v[1]};
      } else if (up == 'H') {
        if (!number(&v[0])) return false;
        // H and V change one coordinate and keep the other from the pen: h14 at (5,12) goes to
        // (19,12).
        p.x = rel ? cur_.x + v[0] : v[0];
      } else {
        if (!number(&v[0])) return false;
        p.y = rel ? cur_.y + v[0] : v[0];
      }
      ensureStarted();
      path_.LineTo(p);
      cur_ = p;
      break;
    }
    case 'C':
    case 'S': {
      Point c1, c2, p;
      if (up == 'C') {
        for (int k = 0; k < 6; ++k)
          if (!number(&v[k])) return false;
        c1 = base + Point{v[0], v[1]};
        c2 = base + Point{v[2], v[3]};
        p = base + Point{v[4], v[5]};
      } else {
        for (int k = 0; k < 4; ++k)
          if (!number(&v[k])) return false;
        bool follows = prev_ == 'C' || prev_ == 'c' || prev_ == 'S' || prev_ == 's';
        // Reflects the previous second control through the pen: a pen at (6,0) with last control
        // (5,−1) gives (7,1). After any other command the first control is the pen itself.
        c1 = follows ? cur_ * 2 - ctrl_ : cur_;
        c2 = base + Point{v[0], v[1]};
        p = base + Point{v[2], v[3]};
      }
      ensureStarted();
      path_.CubicTo(c1, c2, p);
      ctrl_ = c2;
      cur_ = p;
      break;
    }
    case 'Q':
    case 'T': {
      Point q, p;
      if (up == 'Q') {
        for (int k = 0; k < 4; ++k)
          if (!number(&v[k])) return false;
        q = base + Point{v[0], v[1]};
        p = base + Point{v[2], v[3]};
      } else {
        if (!number(&v[0]) || !number(&v[1])) return false;
        bool follows = prev_ == 'Q' || prev_ == 'q' || prev_ == 'T' || prev_ == 't';
        q = follows ? cur_ * 2 - ctrl_ : cur_;
        p = base + Point{v[0], v[1]};
      }
      ensureStarted();
      // Degree elevation: the same curve as a cubic.
      path_.CubicTo(cur_ + (q - cur_) * (2.0 / 3), p + (q - p) * (2.0 / 3), p);
      ctrl_ = q;
      cur_ = p;
      break;
    }
    case 'A': {
      bool large, sweep;
      if (!number(&v[0]) || !number(&v[1]) || !number(&v[2]) || !flag(&large) || !flag(&sweep) ||
          !number(&v[3]) || !number(&v[4]))
        return false;
      Point p = base + Point{v[3], v[4]};
      ensureStarted();
      AppendArc(path_, cur_, v[0], v[1], v[2], large, sweep, p);
      cur_ = p;
      break;
    }
    case 'Z': {
      // Closing an empty path, or closing twice, adds nothing. The pen still returns to the
      // sub-path start, so following relative coordinates are measured from it.
      if (!path_.Empty() && !closed_) path_.Close();
      closed_ = true;
      cur_ = start_;
      break;
    }
  }
  return true;
}

Path PathReader::Run() {
  skipSpace();
  // Data that does not begin with a move gives an empty path.
  if (i_ >= d_.size() || (d_[i_] != 'M' && d_[i_] != 'm')) return path_;
  char cmd = 0;
  while (true) {
    skipSpace();
    if (i_ >= d_.size()) break;
    if (isCommand(d_[i_])) {
      cmd = d_[i_++];
    } else if (cmd == 0 || cmd == 'Z' || cmd == 'z') {
      break;  // numbers without a command
    }
    if (!segment(cmd)) break;
    prev_ = cmd;
    // Coordinates repeated after a move continue as lines.
    if (cmd == 'M')
      cmd = 'L';
    else if (cmd == 'm')
      cmd = 'l';
    if ((cmd == 'Z' || cmd == 'z')) continue;
    if (!moreArgs()) continue;
  }
  return path_;
}

}  // namespace

Path ParsePathData(std::string_view d) { return PathReader(d).Run(); }

void AppendArc(Path& path, Point from, double rx, double ry, double x_axis_degrees, bool large_arc,
               bool sweep, Point to) {
  // Equal endpoints add nothing; a zero radius on either axis gives a straight line.
  if (from.x == to.x && from.y == to.y) return;
  rx = std::fabs(rx), ry = std::fabs(ry);
  if (rx == 0 || ry == 0) {
    path.LineTo(to);
    return;
  }
  double phi = x_axis_degrees * kPi / 180;
  double cs = std::cos(phi), sn = std::sin(phi);
  // Endpoint to centre parameterisation.
  double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
  double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
  double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  // Radii too small to span the endpoints are scaled up until they just do. Radius 1 with
  // endpoints 20 apart gives lambda 100 and radius 10, a half circle.
  if (lambda > 1) {
    double s = std::sqrt(lambda);
    rx *= s, ry *= s;
  }
  double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  double coef = den > 0 ? std::sqrt(std::fmax(num / den, 0.0)) : 0;
  // Of the two possible centres, the sign picks the one that gives the requested large or small
  // arc in the sweep direction.
  if (large_arc == sweep) coef = -coef;
  double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
  double cx = cs * cxp - sn * cyp + (from.x + to.x) / 2;
  double cy = sn * cxp + cs * cyp + (from.y + to.y) / 2;
  Point u{(x1 - cxp) / rx, (y1 - cyp) / ry};
  Point v{(-x1 - cxp) / rx, (-y1 - cyp) / ry};
  double theta = vectorAngle({1, 0}, u);
  double delta = vectorAngle(u, v);
  // delta is forced to the sweep direction, negative for sweep 0 and positive for sweep 1, by
  // adding or removing a full turn.
  if (!sweep && delta > 0) delta -= 2 * kPi;
  if (sweep && delta < 0) delta += 2 * kPi;
  if (!std::isfinite(theta) || !std::isfinite(delta)) {
    path.LineTo(to);
    return;
  }
  // At most a quarter turn per cubic: a half turn gives 2 pieces with control length
  // 4/3·tan(step/4) per unit of radius. The small epsilon keeps an exact quarter turn at 1 piece
  // instead of 2.
  int n = static_cast<int>(std::ceil(std::fabs(delta) / (kPi / 2) - 1e-7));
  if (n < 1) n = 1;
  double step = delta / n;
  double k = 4.0 / 3 * std::tan(step / 4);
  auto at = [&](double t) {
    double x = rx * std::cos(t), y = ry * std::sin(t);
    return Point{cs * x - sn * y + cx, sn * x + cs * y + cy};
  };
  auto deriv = [&](double t) {
    double x = -rx * std::sin(t), y = ry * std::cos(t);
    return Point{cs * x - sn * y, sn * x + cs * y};
  };
  double t0 = theta;
  Point p0 = from;
  for (int i = 0; i < n; ++i) {
    double t1 = t0 + step;
    // The last piece ends exactly on `to`, so rounding in cos and sin leaves no gap at the
    // endpoint.
    Point p1 = i == n - 1 ? to : at(t1);
    path.CubicTo(p0 + deriv(t0) * k, p1 - deriv(t1) * k, p1);
    t0 = t1;
    p0 = p1;
  }
}

void AppendRect(Path& path, double x, double y, double w, double h, double rx, double ry) {
  // Radii clamp to half the side, and a zero or negative radius on either axis gives sharp
  // corners. With rx = ry = 3 on a 10 × 4 rect, rx stays 3 and ry becomes 2.
  rx = std::fmin(rx, w / 2), ry = std::fmin(ry, h / 2);
  if (rx <= 0 || ry <= 0) {
    path.MoveTo({x, y});
    path.LineTo({x + w, y});
    path.LineTo({x + w, y + h});
    path.LineTo({x, y + h});
    path.Close();
    return;
  }
  double kx = rx * kKappa, ky = ry * kKappa;
  // Starts just after the top-left corner and runs along the top edge, then round the shape with
  // each corner as one quarter-ellipse cubic.
  path.MoveTo({x + rx, y});
  path.LineTo({x + w - rx, y});
  path.CubicTo({x + w - rx + kx, y}, {x + w, y + ry - ky}, {x + w, y + ry});
  path.LineTo({x + w, y + h - ry});
  path.CubicTo({x + w, y + h - ry + ky}, {x + w - rx + kx, y + h}, {x + w - rx, y + h});
  path.LineTo({x + rx, y + h});
  path.CubicTo({x + rx - kx, y + h}, {x, y + h - ry + ky}, {x, y + h - ry});
  path.LineTo({x, y + ry});
  path.CubicTo({x, y + ry - ky}, {x + rx - kx, y}, {x + rx, y});
  path.Close();
}

void AppendEllipse(Path& path, double cx, double cy, double rx, double ry) {
  double kx = rx * kKappa, ky = ry * kKappa;
  // Four quarter cubics run from the rightmost point through the bottom (cy + ry), the left and
  // the top, back to the start.
  path.MoveTo({cx + rx, cy});
  path.CubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
  path.CubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
  path.CubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
  path.CubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
  path.Close();
}

}  // namespace weft::svg
