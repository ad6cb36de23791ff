// The decimal texts match what std::to_chars writes for the same double:
// hand-picked edges (neighbours of powers of two and ten, subnormals, ties,
// the largest values) and a fixed-seed sample of random bit patterns and of
// short decimal fractions. The tests use the standard library's own
// formatter as the reference; the program itself does not link it.
#include "base/decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace base {
namespace {

std::string reference(double v) {
  char buf[2048];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string referenceFixed(double v) {
  char buf[2048];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr);
}

std::string referenceFixed(double v, int fraction) {
  char buf[2048];
  return std::string(
      buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, fraction).ptr);
}

std::vector<double> edgeValues() {
  using lim = std::numeric_limits<double>;
  std::vector<double> out = {
      0.0,
      1.0,
      0.1,
      0.2,
      0.3,
      1.0 / 3,
      2.0 / 3,
      0.5,
      1.5,
      2.5,
      0.125,
      0.375,
      2.675,
      1.005,
      1e-5,
      1e-4,
      1.5e-7,
      0.00012,
      12345678.0,
      1e6,
      1e7,
      1e15,
      1e16,
      1e21,
      1e22,
      1e23,
      1.5e10,
      2e20,
      123456789012345678.0,
      1234567890123456789012.0,
      9007199254740992.0,
      9007199254740993.0,
      4503599627370497.0,
      5e-324,
      1e-323,
      2.2250738585072014e-308,
      2.2250738585072009e-308,
      1.7976931348623157e308,
      1e308,
      1e300,
      5e-310,
      0.999999999999,
      9.5,
      99.5,
      0.05,
      0.045,
      299792458.0,
      6.02214076e23,
      1.602176634e-19,
      3.141592653589793,
      2.718281828459045,
      1.7976931348623157e308 / 3,
      100.0,
      1234.5,
      0.000001,
      1e-7,
      1e-10,
      1e100,
      9.999999999999999e99,
      1e-100,
      1e-99,
      // The shortest candidate of a value just above a power of two lies below it.
      std::nextafter(1.0, 2.0),
      std::nextafter(1.0, 0.0),
      std::nextafter(1024.0, 0.0),
      std::nextafter(0.0, 1.0),
      lim::denorm_min() * 3,
      lim::min() * 2,
      lim::max() / 2,
      std::ldexp(1.0, 1023),
      std::ldexp(1.0, -1022),
      std::ldexp(1.0, -1000),
      std::ldexp(1.0, 60),
      std::ldexp(1.0, 53),
      std::ldexp(1.0, 54) + 2,
      std::ldexp(1.0, 70),
      std::ldexp(1.0, 196),
      std::ldexp(1.0, -20),
      std::ldexp(1.0, -64),
      4.35,
      4.45,
      0.15,
      0.25,
      0.35,
      1e-20,
      5e-21,
      5e-22,
      0.5e-20,
  };
  // Powers of two and of ten across the range with both neighbours: every
  // one near the subnormals, the integers of 2^53 and the largest values.
  for (int e = -1074; e <= 1023; e += (e < -1000 || (e > -30 && e < 80) || e > 1000) ? 1 : 7) {
    double v = std::ldexp(1.0, e);
    out.insert(out.end(), {v, std::nextafter(v, 0.0), std::nextafter(v, lim::infinity())});
  }
  for (int e = -323; e <= 308; e += (e > -30 && e < 30) ? 1 : 5) {
    double v = std::pow(10.0, e);
    out.insert(out.end(), {v, std::nextafter(v, 0.0), std::nextafter(v, lim::infinity())});
  }
  return out;
}

std::vector<double> randomValues() {
  std::mt19937_64 rng(20261217);
  std::vector<double> out;
  // Any finite bit pattern: mostly huge or tiny magnitudes, all digit counts.
  while (out.size() < 2000) {
    double v = std::bit_cast<double>(rng());
    if (std::isfinite(v)) out.push_back(v);
  }
  // The short fractions a window shows (prices, sizes, percentages), where
  // ties and near-ties of fixed rounding live.
  std::uniform_int_distribution<int64_t> mant(0, 99999999);
  std::uniform_int_distribution<int> scale(0, 12);
  for (int i = 0; i < 3000; i++) out.push_back(double(mant(rng)) / std::pow(10.0, scale(rng)));
  return out;
}

TEST(DecimalTest, ShortestFormsMatchToChars) {
  std::vector<double> values = edgeValues();
  const std::vector<double> random = randomValues();
  values.insert(values.end(), random.begin(), random.end());
  for (size_t i = 0; i < values.size(); i++) {
    // The sign is only a prefix: every seventh value checks it.
    const double x = i % 7 == 0 ? -values[i] : values[i];
    ASSERT_EQ(ShortestDecimal(x), reference(x)) << std::hexfloat << x;
    ASSERT_EQ(ShortestFixedDecimal(x), referenceFixed(x)) << std::hexfloat << x;
  }
}

TEST(DecimalTest, FixedFormsMatchToChars) {
  // Short fractions, where ties and near-ties live, and every magnitude.
  std::vector<double> values = randomValues();
  values.erase(values.begin() + 300, values.begin() + 2000);
  for (int e = -25; e <= 25; e++) {
    double v = std::pow(10.0, e);
    values.insert(values.end(), {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)});
  }
  for (double v : values) {
    for (int fraction : {0, 1, 2, 3, 6, 10, 17, 20}) {
      const double x = fraction % 2 == 0 ? v : -v;
      ASSERT_EQ(FixedDecimal(x, fraction), referenceFixed(x, fraction))
          << std::hexfloat << x << " with " << fraction << " digits";
    }
  }
  // Every digit of the smallest subnormal, and beyond it.
  const double tiny = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(FixedDecimal(tiny, 1080), referenceFixed(tiny, 1080));
}

TEST(DecimalTest, TiesRoundToEvenAndSpecialValuesSpellLikeToChars) {
  const struct {
    double v;
    int fraction;
    const char* want;
  } fixed[] = {
      {0.5, 0, "0"},         {1.5, 0, "2"},      {2.5, 0, "2"},        {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},    {2.675, 2, "2.67"}, {-0.001, 2, "-0.00"}, {1.0, -3, "1"},
      {99.996, 2, "100.00"}, {0.0, 3, "0.000"},  {-0.0, 0, "-0"},
  };
  for (const auto& c : fixed) EXPECT_EQ(FixedDecimal(c.v, c.fraction), c.want) << c.v;
  using lim = std::numeric_limits<double>;
  for (double v : {lim::infinity(), -lim::infinity(), lim::quiet_NaN(), -lim::quiet_NaN()}) {
    EXPECT_EQ(ShortestDecimal(v), reference(v));
    EXPECT_EQ(ShortestFixedDecimal(v), referenceFixed(v));
    EXPECT_EQ(FixedDecimal(v, 2), referenceFixed(v, 2));
  }
}

}  // namespace
}  // namespace base
