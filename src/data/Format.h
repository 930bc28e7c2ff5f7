// Numbers as the program shows and writes them: display masks with French
// separators, and the rounding of amounts to whole millimes.
#pragma once

#include <QString>
#include <QtGlobal>

namespace fmt {

// v × 10^decimals rounded to a whole number, half away from zero, the half
// being decided on the decimal value (the double's first 15 significant
// digits), so 1.0005 dinars is 1001 millimes and 4946.5525 is 4946553
// although their binary doubles lie a hair below. Values beyond what a
// 64-bit integer holds give its largest value (or its opposite), never its
// smallest: negating the result is always defined. Not a number gives 0.
qint64 roundScaled(double v, int decimals);

// Amount in dinars -> whole millimes.
inline qint64 toMillimes(double dinars) { return roundScaled(dinars, 3); }

// The largest amount the declaration files can hold: 15 digits of millimes,
// 999 999 999 999,999 dinars (and as much below zero).
inline constexpr double kMaxAmount = 999999999999.999;
inline constexpr qint64 kMaxMillimes = 999999999999999;

// Whether an amount in dinars is a number (not infinite, not NaN) that the
// files can hold once rounded to whole millimes. Every place where amounts
// come in (entry boxes, save rules, imports) refuses the others.
bool amountFits(double dinars);

// Empty when the amount fits; otherwise the French reason, naming `what`
// (the box, the column or the row the amount was given in).
QString amountProblem(double dinars, const QString& what);

// Zero-padded on the left to `width` digits; a negative value gets a leading
// minus sign before its digits (and is then one character longer).
QString zeroPadded(qint64 value, int width);

// Formats with a display mask: '0' a digit always shown, '#' a digit shown
// when significant, '.' the decimal point, ',' between integer placeholders
// groups every thousand ("#,##0.000" gives "1 234 567,500"), a blank between
// them is a literal blank kept at its place among the digits, shown only
// with digits on its left ("# ##0.000" gives "1234 567,500" and "999,500");
// other characters are printed as they stand. The number of decimals is that
// of the mask; the output uses the French separators (decimal comma, blank
// between groups). As with the usual '#' semantics, zero under a mask
// without any '0' prints nothing.
QString formatNumber(double value, const QString& mask);

}  // namespace fmt
