// Decimal text of doubles in the forms std::to_chars writes, computed exactly
// from the value's binary expansion with a small big-integer routine rather
// than the shortest-form tables of the standard library (which would add
// about 170 KB to the setup program). Independent of the C locale; pure
// functions, safe on any thread. Meant for the few numbers a window shows or
// a diagnostic prints, not for bulk conversion: a call costs microseconds.
//
// Infinities and NaNs print as "inf", "-inf", "nan" and "-nan"; a negative
// zero keeps its sign ("-0", "-0.00").
#pragma once

#include <string>

namespace base {

// The shortest text that reads back to v (the closest such text when there
// are several), in fixed or scientific notation, whichever is shorter, fixed
// on a tie: "0.1", "1e-05", "1.5e+10", "123456789012345680". What
// std::to_chars(first, last, v) writes.
std::string ShortestDecimal(double v);

// The shortest fixed-notation text that reads back to v: "0.00001". An
// integral v prints exactly ("99999999999999991611392" for 1e23), as
// std::to_chars(first, last, v, std::chars_format::fixed) does.
std::string ShortestFixedDecimal(double v);

// v in fixed notation with exactly `fraction` digits after the point (none
// and no point for 0; negative counts as 0), rounded from v's exact binary
// value to nearest, ties to even: FixedDecimal(2.675, 2) is "2.67" because
// the double is 2.67499999.... What std::to_chars(first, last, v,
// std::chars_format::fixed, fraction) writes.
std::string FixedDecimal(double v, int fraction);

}  // namespace base
