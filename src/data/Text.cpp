/*
 * Tells whether a character fits the Windows-1252 code page, and finds the first character of a
 * text that does not, walking the text's UTF-16 units.
 */
#include "data/Text.h"


namespace data {

bool isWin1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return true;
    // The characters that Windows-1252 places in 0x80-0x9F.
    switch (c) {
    case 0x20AC: case 0x201A: case 0x0192: case 0x201E: case 0x2026: case 0x2020: case 0x2021:
    case 0x02C6: case 0x2030: case 0x0160: case 0x2039: case 0x0152: case 0x017D: case 0x2018:
    case 0x2019: case 0x201C: case 0x201D: case 0x2022: case 0x2013: case 0x2014: case 0x02DC:
    case 0x2122: case 0x0161: case 0x203A: case 0x0153: case 0x017E: case 0x0178:
        return true;
    default:
        return false;
    }
}

char32_t firstNonWin1252(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (u < 0x80)
            continue;
        // A surrogate pair is returned as its full code point. A high surrogate at the very end is
        // checked alone and so is returned as itself.
        if (QChar::isHighSurrogate(u) && i + 1 < s.size())
            return QChar::surrogateToUcs4(u, s[i + 1].unicode());  // never in the code page
        if (!isWin1252(u))
            return u;
    }
    return 0;
}

}  // namespace data
