// Numbers as the program shows and writes them: display masks with French
// separators, and the rounding of amounts to whole millimes.
#pragma once

#include <QString>
#include <QtGlobal>

namespace fmt {

// v × 10^decimals rounded to a whole number, half away from zero, the half
// being decided on the decimal value (the double's first 15 significant
// digits), so 1.0005 dinars is 1001 millimes and 4946.5525 is 4946553
// although their binary doubles lie a hair below.
qint64 roundScaled(double v, int decimals);

// Amount in dinars -> whole millimes.
inline qint64 toMillimes(double dinars) { return roundScaled(dinars, 3); }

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
