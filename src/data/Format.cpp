#include "data/Format.h"

#include <cmath>

namespace fmt {

qint64 roundScaled(double v, int decimals)
{
    double x = v;
    for (int i = 0; i < decimals; ++i)
        x *= 10.0;
    const bool negative = x < 0;
    const double ax = std::fabs(x);
    const double whole = std::floor(ax);
    const double nine = std::round((ax - whole) * 1e9);  // the fraction to nine places
    const qint64 r = qint64(whole) + (nine >= 5e8 ? 1 : 0);
    return negative ? -r : r;
}

QString zeroPadded(qint64 value, int width)
{
    const QString digits = QString::number(value < 0 ? -value : value).rightJustified(width, u'0');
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
    for (const QChar c : intPart) {
        if (c == u'0')
            ++minInt;
        if (c == u'0' || c == u'#')
            seenPlaceholder = true;
        else if ((c == u' ' || c == u',') && seenPlaceholder)
            grouping = true;
    }

    const qint64 scaled = roundScaled(value, decimals);
    qint64 a = scaled < 0 ? -scaled : scaled;
    qint64 pow = 1;
    for (int i = 0; i < decimals; ++i)
        pow *= 10;
    QString integer = QString::number(a / pow);
    QString fraction = decimals ? QString::number(a % pow).rightJustified(decimals, u'0') : QString();
    while (fraction.size() > minDecimals && fraction.endsWith(u'0'))
        fraction.chop(1);
    if (integer == u"0" && minInt == 0)
        integer.clear();
    if (integer.size() < minInt)
        integer = integer.rightJustified(minInt, u'0');
    if (grouping) {
        for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, u' ');
    }
    QString out = integer;
    if (!fraction.isEmpty())
        out += u',' + fraction;
    if (scaled < 0 && !out.isEmpty())
        out.prepend(u'-');
    return prefix + out + suffix;
}

}  // namespace fmt
