// Small layout helpers shared by the printouts: alignments, the report font
// and its metrics, and the conversion of screen pixels to millimetres.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QString>

namespace report {
QString printFamily();
}

namespace report::layout {

using report::printFamily;

inline constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
inline constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
inline constexpr Qt::Alignment kCenter = Qt::AlignHCenter | Qt::AlignVCenter;

// The family the printouts are painted with: the font the program ships
// (report::printFamily()), whatever fonts the machine has.
inline QString family() { return printFamily(); }

// Metrics of the report font at a size, measured on a fixed 96-dpi device
// so that layouts do not depend on the screen.
inline QFontMetricsF metrics(double pt, bool bold)
{
    static QImage device(1, 1, QImage::Format_RGB32);
    QFont f(family());
    f.setPointSizeF(pt);
    f.setBold(bold);
    f.setKerning(false);
    return QFontMetricsF(f, &device);
}

// Screen pixels (96 per inch) to millimetres.
constexpr double pxToMm(double px) { return px * 25.4 / 96.0; }

}  // namespace report::layout
