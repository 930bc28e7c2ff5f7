#include "data/Format.h"

#include <algorithm>
#include <QList>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace fmt {

namespace {

constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();

// |v| x 10^decimals is at least 2^63: the whole number does not fit.
bool beyondInt64(double v, int decimals)
{
    double x = std::fabs(v);
    for (int i = 0; i < decimals; ++i)
        x *= 10.0;
    return !(x < 9.2e18);
}

}  // namespace

bool amountFits(double dinars)
{
    if (!std::isfinite(dinars) || beyondInt64(dinars, 3))
        return false;
    const qint64 m = toMillimes(dinars);
    return m <= kMaxMillimes && m >= -kMaxMillimes;
}

QString amountProblem(double dinars, const QString& what)
{
    if (amountFits(dinars))
        return {};
    if (!std::isfinite(dinars))
        return QStringLiteral("%1 : le montant n'est pas un nombre.").arg(what);
    return QStringLiteral("%1 : le montant %2 dépasse ce que la déclaration peut contenir "
                          "(999 999 999 999,999 dinars au plus, 15 chiffres de millimes).")
        .arg(what, QString::number(dinars, 'g', 17));
}

qint64 roundScaled(double v, int decimals)
{
    if (std::isnan(v))
        return 0;
    if (beyondInt64(v, decimals))  // infinities included
        return v < 0 ? -kInt64Max : kInt64Max;
    // The decimal value is the double's first 15 significant digits: any
    // number of up to 15 digits (every amount typed in dinars and millimes
    // and its half millime) comes back exactly as it was typed, and the
    // binary noise of a sum lies beyond them. Rounding to a fixed number of
    // decimal places instead fails from a few thousand dinars up, where the
    // double holds fewer than nine exact decimals of the millimes: 4946.5525
    // would give 4946552.
    double x = std::fabs(v);
    for (int i = 0; i < decimals; ++i)
        x *= 10.0;
    // Far enough from a half for the binary product to decide (its error is
    // below a millionth up to a thousand million, and far below 10^-14 of
    // it beyond), the digits need not be looked at.
    const double whole = std::floor(x);
    if (x < 1e17 && std::fabs(x - whole - 0.5) > std::max(1e-6, x * 1e-14)) {
        const qint64 r = qint64(whole) + (x - whole > 0.5 ? 1 : 0);
        return v < 0 ? -r : r;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));  // d.dddddddddddddde±x
    int digit[15];
    digit[0] = buf[0] - '0';
    for (int i = 1; i < 15; ++i)
        digit[i] = buf[i + 1] - '0';
    const int exponent = std::atoi(buf + 17);
    const int point = exponent + 1 + decimals;  // digits before the point once scaled
    if (point > 18)  // not reached: beyondInt64 took every such value
        return v < 0 ? -kInt64Max : kInt64Max;
    qint64 r = 0;
    for (int i = 0; i < point; ++i)
        r = r * 10 + (i < 15 ? digit[i] : 0);
    if (point >= 0 && point < 15 && digit[point] >= 5)  // a half rounds away from zero
        ++r;
    return v < 0 ? -r : r;
}

QString zeroPadded(qint64 value, int width)
{
    // The magnitude as unsigned: defined for the smallest 64-bit value too.
    const quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    const QString digits = QString::number(magnitude).rightJustified(width, u'0');
    return value < 0 ? QStringLiteral("-") + digits : digits;
}

QString formatNumber(double value, const QString& mask)
{
    if (std::isnan(value) || std::isinf(value))
        return {};
    // Split the mask: literal prefix, number part, literal suffix.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (c == u'#' || c == u'0' || c == u'.') {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return mask;
    const QString prefix = mask.left(first);
    const QString suffix = mask.mid(last + 1);
    const QString body = mask.mid(first, last - first + 1);
    const qsizetype dot = body.indexOf(u'.');
    const QString intPart = dot < 0 ? body : body.left(dot);
    const QString fracPart = dot < 0 ? QString() : body.mid(dot + 1);

    int decimals = 0, minDecimals = 0;
    for (const QChar c : fracPart) {
        if (c == u'0' || c == u'#') {
            ++decimals;
            if (c == u'0')
                minDecimals = decimals;
        }
    }
    int minInt = 0;
    bool grouping = false;
    bool seenPlaceholder = false;
    // A blank between placeholders is a literal: it stays where it stands,
    // counted in digits from the separator, and only shows when digits lie
    // on both sides of it ("# ##0.000" gives "1234 567,500"). A comma asks
    // for every thousand to be grouped ("#,##0.000" gives "1 234 567,500").
    QList<int> blanks;  // placeholders to the right of each literal blank
    for (qsizetype i = 0; i < intPart.size(); ++i) {
        const QChar c = intPart[i];
        if (c == u'0')
            ++minInt;
        if (c == u'0' || c == u'#') {
            seenPlaceholder = true;
        } else if (c == u',' && seenPlaceholder) {
            grouping = true;
        } else if (c == u' ' && seenPlaceholder) {
            int right = 0;
            for (qsizetype j = i + 1; j < intPart.size(); ++j)
                if (intPart[j] == u'0' || intPart[j] == u'#')
                    ++right;
            blanks.append(right);
        }
    }

    // Beyond what 64 bits of the last decimal hold, the digits are those of
    // the double itself (no amount the files accept is that large).
    const bool huge = decimals > 18 || beyondInt64(value, decimals);
    const qint64 scaled = huge ? (value < 0 ? -1 : 1) : roundScaled(value, decimals);
    const qint64 a = scaled < 0 ? -scaled : scaled;
    qint64 pow = 1;
    for (int i = 0; i < decimals && !huge; ++i)
        pow *= 10;
    QString integer = huge ? QString::number(std::floor(std::fabs(value)), 'f', 0) : QString::number(a / pow);
    QString fraction = !decimals ? QString() : huge ? QString(decimals, u'0')
                                                    : QString::number(a % pow).rightJustified(decimals, u'0');
    while (fraction.size() > minDecimals && fraction.endsWith(u'0'))
        fraction.chop(1);
    if (integer == u"0" && minInt == 0)
        integer.clear();
    if (integer.size() < minInt)
        integer = integer.rightJustified(minInt, u'0');
    if (grouping) {
        for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, u' ');
    } else {
        const qsizetype digits = integer.size();
        for (const int right : blanks)  // from the leftmost blank: positions stay valid
            if (right > 0 && digits > right)
                integer.insert(integer.size() - right, u' ');
    }
    QString out = integer;
    if (!fraction.isEmpty())
        out += u',' + fraction;
    if (scaled < 0 && !out.isEmpty())
        out.prepend(u'-');
    return prefix + out + suffix;
}

}  // namespace fmt
