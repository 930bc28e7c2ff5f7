// Driving the real screens in the tests: showing a window, clicking a
// column title, reading the names a list holds.
#pragma once

#include "data/Dataset.h"
#include "ui/DataGrid.h"
#include "ui/RecordBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QHeaderView>
#include <QStringList>
#include <QtTest>

#include <functional>
#include <memory>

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

// Runs `answer` on the first modal widget of type T to show up (polled from
// the event loop, so it works inside nested exec() calls).
template <class T>
void whenModal(std::function<void(T*)> answer)
{
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, answer, started] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(w);
        } else if (started->elapsed() > 20000) {
            timer->stop();
            timer->deleteLater();
            QFAIL("the expected dialog never opened");
        }
    });
    timer->start(20);
}

}  // namespace testsupport
