// Driving the real screens in the tests: showing a window, clicking a
// column title, reading the names a list holds.
#pragma once

#include "data/Dataset.h"
#include "ui/DataGrid.h"
#include "ui/RecordBrowser.h"

#include <QApplication>
#include <QHeaderView>
#include <QStringList>
#include <QtTest>

namespace testsupport {

// Shows the window and waits until it is active (keys go to it).
inline void activate(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// A mouse click in the middle of a column's title.
inline void clickTitle(ui::RecordBrowser& b, int column)
{
    QHeaderView* h = b.grid()->horizontalHeader();
    const int x = h->sectionViewportPosition(column) + h->sectionSize(column) / 2;
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
}

// The company names of the rows fetched so far, in the list's order.
inline QStringList names(const data::Dataset& ds)
{
    QStringList r;
    for (int i = 0; i < ds.rowCount(); ++i)
        r << ds.valueAt(i, ds.fieldIndex(QStringLiteral("RAISON_SOCIALE"))).toString().trimmed();
    return r;
}

}  // namespace testsupport
