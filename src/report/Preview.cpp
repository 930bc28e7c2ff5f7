#include "report/Preview.h"

#include "data/fb.h"
#include "report/Report.h"

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

namespace report {

namespace {

QString errorText(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const fb::Error& x) {
        return x.message();
    } catch (const Error& x) {
        return x.message();
    } catch (const std::exception& x) {
        return QString::fromLocal8Bit(x.what());
    }
}

void showError(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QStringLiteral("Erreur"), text);
}

// File filters of the save command, in the order of the report's formats.
// Only the formats this program writes are offered: PDF and CSV.
QStringList saveFilters(const Report& r)
{
    QStringList filters;
    for (const QString& f : r.saveFormats) {
        const QString u = f.toUpper();
        if (u == u"PDF")
            filters << QStringLiteral("Document PDF (*.pdf)");
        else if (u == u"CSV" && !r.exportColumns.empty())
            filters << QStringLiteral("Fichier CSV (*.csv)");
    }
    if (filters.isEmpty())
        filters << QStringLiteral("Document PDF (*.pdf)");
    return filters;
}

void save(Report& r, QWidget* parent)
{
    QString selected;
    const QStringList filters = saveFilters(r);
    QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Enregistrer"), r.title,
                                                filters.join(QStringLiteral(";;")), &selected);
    if (path.isEmpty())
        return;
    const bool csv = selected.contains(QStringLiteral("*.csv"));
    const QString ext = csv ? QStringLiteral(".csv") : QStringLiteral(".pdf");
    if (!path.endsWith(ext, Qt::CaseInsensitive))
        path += ext;
    try {
        if (csv)
            r.writeCsv(path);
        else
            r.renderPdf(path);
    } catch (...) {
        showError(parent, errorText(std::current_exception()));
    }
}

}  // namespace

bool preview(Report& report, QWidget* parent)
{
    try {
        if (report.source())
            report.source()->open();
    } catch (...) {
        showError(parent, errorText(std::current_exception()));
        return false;
    }

    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(report.page().layout());
    printer.setDocName(report.title);
    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setWindowTitle(report.title.isEmpty() ? QStringLiteral("Aperçu") : report.title);
    bool failed = false;
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter* p) {
        if (failed)
            return;
        try {
            report.render(*p);
        } catch (...) {
            failed = true;
            const QString text = errorText(std::current_exception());
            QPointer<QPrintPreviewDialog> d(&dlg);
            QTimer::singleShot(0, &dlg, [d, text] {
                if (d) {
                    showError(d, text);
                    d->reject();
                }
            });
        }
    });
    if (auto* w = dlg.findChild<QPrintPreviewWidget*>())
        w->setZoomMode(QPrintPreviewWidget::FitToWidth);
    if (auto* bar = dlg.findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* a = bar->addAction(dlg.style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Enregistrer"));
        a->setObjectName(QStringLiteral("saveReport"));
        QObject::connect(a, &QAction::triggered, &dlg, [&] { save(report, &dlg); });
    }
    dlg.setWindowState(dlg.windowState() | Qt::WindowMaximized);
    dlg.exec();
    return !failed;
}

}  // namespace report
