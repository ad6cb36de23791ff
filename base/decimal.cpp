#include "base/decimal.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace base {
namespace {

// A nonnegative integer in base 10^9 limbs, least significant first: an
// exact expansion is a significand times a power of two or of five, so
// multiplying by small factors is all it needs, and in base 10^9 the digits
// come out without a division. The largest one used (a 55-bit significand
// times 5^1077, or times 2^971) has under 800 digits.
class decimalInt {
 public:
  explicit decimalInt(uint64_t v) {
    for (; v != 0; v /= kBase) limbs_.push_back(static_cast<uint32_t>(v % kBase));
  }

  // factor < 2^31, so limb × factor + carry stays below 2^63.
  void multiply(uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t& limb : limbs_) {
      const uint64_t p = uint64_t{limb} * factor + carry;
      limb = static_cast<uint32_t>(p % kBase);
      carry = p / kBase;
    }
    for (; carry != 0; carry /= kBase) limbs_.push_back(static_cast<uint32_t>(carry % kBase));
  }

  void multiplyByPower(uint32_t base, int exponent) {
    // The largest powers below 2^31: 2^30 and 5^13.
    const int step = base == 2 ? 30 : 13;
    const uint32_t big = base == 2 ? uint32_t{1} << 30 : 1220703125;
    for (; exponent >= step; exponent -= step) multiply(big);
    uint32_t rest = 1;
    for (; exponent > 0; exponent--) rest *= base;
    multiply(rest);
  }

  // The decimal digits, most significant first ("" for zero).
  std::string digits() const {
    std::string out;
    for (size_t i = limbs_.size(); i-- > 0;) {
      char group[9];
      uint32_t v = limbs_[i];
      for (int j = 8; j >= 0; j--, v /= 10) group[j] = static_cast<char>('0' + v % 10);
      out.append(group, 9);
    }
    out.erase(0, out.find_first_not_of('0'));
    return out;
  }

 private:
  static constexpr uint32_t kBase = 1000000000;
  std::vector<uint32_t> limbs_;
};

// A nonnegative decimal 0.d1d2d3... × 10^point. Digits has no leading or
// trailing zeros; it is empty for zero.
struct decimal {
  std::string digits;
  int point = 0;
};

void trimTrailingZeros(std::string& s) {
  while (!s.empty() && s.back() == '0') s.pop_back();
}

// The exact value of significand × 2^exp2.
decimal exactDecimal(uint64_t significand, int exp2) {
  if (significand == 0) return {};
  // Fewer powers of five to multiply in for the common short fractions.
  while (exp2 < 0 && significand % 2 == 0) {
    significand /= 2;
    exp2++;
  }
  decimalInt n(significand);
  int fractionDigits = 0;
  if (exp2 >= 0) {
    n.multiplyByPower(2, exp2);
  } else {
    // m / 2^k = m × 5^k / 10^k.
    fractionDigits = -exp2;
    n.multiplyByPower(5, fractionDigits);
  }
  decimal d;
  d.digits = n.digits();
  d.point = static_cast<int>(d.digits.size()) - fractionDigits;
  trimTrailingZeros(d.digits);
  return d;
}

enum class rounding { nearestEven, down, up };

// d rounded to its first `keep` digits (any count, even negative or beyond
// its length): to nearest with ties to even, toward zero, or away from it.
decimal roundDigits(const decimal& d, long long keep, rounding mode = rounding::nearestEven) {
  if (keep >= static_cast<long long>(d.digits.size())) return d;
  // Trailing zeros are trimmed, so something nonzero is always dropped here.
  bool up = mode == rounding::up;
  if (keep < 0) {
    if (!up) return {};
    return decimal{"1", d.point - static_cast<int>(keep) + 1};  // one unit of the place kept
  }
  const size_t k = static_cast<size_t>(keep);
  if (mode == rounding::nearestEven) {
    const char next = d.digits[k];
    up = next > '5';
    if (next == '5') {
      // Any digit after the 5 makes the dropped part more than half.
      const bool tie = k + 1 == d.digits.size();
      up = !tie || (k > 0 && (d.digits[k - 1] - '0') % 2 == 1);
    }
  }
  decimal r{d.digits.substr(0, k), d.point};
  if (up) {
    size_t i = k;
    while (i > 0 && r.digits[i - 1] == '9') r.digits[--i] = '0';
    if (i == 0) {
      r.digits.insert(r.digits.begin(), '1');
      r.point++;
    } else {
      r.digits[i - 1]++;
    }
  }
  trimTrailingZeros(r.digits);
  if (r.digits.empty()) return {};
  return r;
}

// Orders two nonzero decimals: with no leading or trailing zeros, the point
// decides, then the digits compare as text.
int compare(const decimal& a, const decimal& b) {
  if (a.point != b.point) return a.point < b.point ? -1 : 1;
  const int c = a.digits.compare(b.digits);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// d in fixed notation with `fraction` digits after the point; digits of d
// beyond them are not written (callers round first).
std::string fixedText(const decimal& d, long long fraction) {
  std::string out;
  const long long len = static_cast<long long>(d.digits.size());
  if (d.digits.empty() || d.point <= 0) {
    out = "0";
  } else {
    for (long long i = 0; i < d.point; i++) out += i < len ? d.digits[size_t(i)] : '0';
  }
  if (fraction > 0) {
    out += '.';
    for (long long i = 0; i < fraction; i++) {
      const long long at = d.point + i;
      out += at >= 0 && at < len ? d.digits[size_t(at)] : '0';
    }
  }
  return out;
}

// d as d1[.d2...]e±XX, the exponent with at least two digits.
std::string scientificText(const decimal& d) {
  std::string out(1, d.digits[0]);
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  const int e = d.point - 1;
  out += e < 0 ? "e-" : "e+";
  const std::string mag = std::to_string(std::abs(e));
  if (mag.size() < 2) out += '0';
  return out + mag;
}

// A finite double split into sign, significand and power of two.
struct parts {
  bool negative = false;
  bool special = false;  // infinity or NaN; `text` holds its spelling
  std::string text;
  uint64_t significand = 0;
  int exp2 = 0;
  bool lowerGapHalved = false;  // a power of two whose lower neighbour is closer
};

parts split(double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  parts p;
  p.negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) {
    p.special = true;
    p.text = std::string(p.negative ? "-" : "") + (fraction == 0 ? "inf" : "nan");
    return p;
  }
  p.significand = biased == 0 ? fraction : fraction | (uint64_t{1} << 52);
  p.exp2 = (biased == 0 ? 1 : biased) - 1075;
  p.lowerGapHalved = fraction == 0 && biased > 1;
  return p;
}

// The shortest decimal that reads back to p's value (a nonzero finite
// double), the closest one when several have that length. Reading rounds to
// nearest, ties to even, so the midpoints to the neighbours bound the texts
// that read back; they belong to the interval when the significand is even.
// For each length N from 1 up, only the value rounded down and rounded up to
// N digits can lie inside (any other N-digit decimal is farther on the same
// side); when both do, the nearer one (the value rounded to nearest) wins.
// Both are tried because the interval is lopsided at powers of two.
decimal shortestDigits(const parts& p) {
  const decimal exact = exactDecimal(p.significand, p.exp2);
  const decimal high = exactDecimal(2 * p.significand + 1, p.exp2 - 1);
  const decimal low = p.lowerGapHalved ? exactDecimal(4 * p.significand - 1, p.exp2 - 2)
                                       : exactDecimal(2 * p.significand - 1, p.exp2 - 1);
  const bool inclusive = p.significand % 2 == 0;
  auto inside = [&](const decimal& c) {
    const int cl = compare(c, low);
    const int ch = compare(c, high);
    return (cl > 0 || (inclusive && cl == 0)) && (ch < 0 || (inclusive && ch == 0));
  };
  // Ends at the exact value's own length at the latest: it lies strictly inside.
  for (long long n = 1;; n++) {
    const bool down = inside(roundDigits(exact, n, rounding::down));
    const bool up = inside(roundDigits(exact, n, rounding::up));
    if (down && up) return roundDigits(exact, n);
    if (down) return roundDigits(exact, n, rounding::down);
    if (up) return roundDigits(exact, n, rounding::up);
  }
}

std::string shortestFixed(const parts& p, const decimal& shortest) {
  const long long len = static_cast<long long>(shortest.digits.size());
  // Every fixed text of an integral value has the same length, so the
  // closest one, the exact value, is the answer.
  if (shortest.point >= len) return fixedText(exactDecimal(p.significand, p.exp2), 0);
  return fixedText(shortest, len - shortest.point);
}

}  // namespace

std::string ShortestDecimal(double v) {
  const parts p = split(v);
  if (p.special) return p.text;
  const std::string sign = p.negative ? "-" : "";
  if (p.significand == 0) return sign + "0";
  const decimal d = shortestDigits(p);
  std::string fixed = shortestFixed(p, d);
  std::string scientific = scientificText(d);
  return sign + (fixed.size() <= scientific.size() ? fixed : scientific);
}

std::string ShortestFixedDecimal(double v) {
  const parts p = split(v);
  if (p.special) return p.text;
  const std::string sign = p.negative ? "-" : "";
  if (p.significand == 0) return sign + "0";
  return sign + shortestFixed(p, shortestDigits(p));
}

std::string FixedDecimal(double v, int fraction) {
  const parts p = split(v);
  if (p.special) return p.text;
  const long long f = fraction < 0 ? 0 : fraction;
  const decimal exact = exactDecimal(p.significand, p.exp2);
  const decimal rounded = exact.digits.empty() ? exact : roundDigits(exact, exact.point + f);
  return (p.negative ? "-" : "") + fixedText(rounded, f);
}

}  // namespace base
