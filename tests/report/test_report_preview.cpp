// The preview's save command: the formats offered, the file written for
// each, and the command driven through the real dialogs (offscreen).
#include "XlsxReader.h"
#include "report/Preview.h"
#include "report/Report.h"
#include "support/ScreenDriving.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace report;
using testsupport::whenModal;

namespace {

const QString kPdf = QStringLiteral("Document PDF (*.pdf)");
const QString kCsv = QStringLiteral("Fichier CSV (*.csv)");
const QString kXlsx = QStringLiteral("Classeur XLSX (*.xlsx)");

void smallReport(Report& r, QStringList formats)
{
    r.title = QStringLiteral("Essai");
    r.saveFormats = std::move(formats);
    Band& detail = r.band(BandKind::Detail);
    detail.height = 6;
    detail.field({0, 0, 60, 6}, QStringLiteral("NOM"));
    detail.field({70, 0, 30, 6}, QStringLiteral("MONTANT"), QStringLiteral("##0.000"));
    r.exportColumns = {{QStringLiteral("Nom"), QStringLiteral("NOM"), {}, {}},
                       {QStringLiteral("Montant"), QStringLiteral("MONTANT"), {}, QStringLiteral("##0.000")}};
    std::vector<QVector<QVariant>> rows = {{QStringLiteral("Façade"), 12.5}, {QStringLiteral("Crème"), 7.0}};
    r.setSource(std::make_unique<VectorRowSource>(QStringList{"NOM", "MONTANT"}, std::move(rows)));
}

}  // namespace

class PreviewSaveTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void offeredFormats_data();
    void offeredFormats();
    void writesTheChosenFormat();
    void saveCommandThroughTheDialogs();
};

void PreviewSaveTest::initTestCase()
{
    // The file dialog keeps its last folder in the user's settings: keep
    // the test's own, away from the user's.
    static QTemporaryDir config;
    QVERIFY(config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
}

void PreviewSaveTest::offeredFormats_data()
{
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<bool>("columns");
    QTest::addColumn<QStringList>("filters");
    QTest::newRow("pdf only") << QStringList{"PDF"} << true << QStringList{kPdf};
    QTest::newRow("csv brings xlsx") << QStringList{"PDF", "CSV"} << true << QStringList{kPdf, kCsv, kXlsx};
    QTest::newRow("no export columns") << QStringList{"PDF", "CSV", "XLSX"} << false << QStringList{kPdf};
    QTest::newRow("spreadsheet names")
        << QStringList{"text", "CSV", "PDF", "XML spreadsheet", "HTML", "Excel", "RTF"} << true << QStringList{kCsv, kXlsx, kPdf};
    QTest::newRow("xlsx without csv") << QStringList{"PDF", "XML spreadsheet", "Excel"} << true << QStringList{kPdf, kXlsx};
    QTest::newRow("nothing written here") << QStringList{"RTF"} << true << QStringList{kPdf};
}

void PreviewSaveTest::offeredFormats()
{
    QFETCH(QStringList, formats);
    QFETCH(bool, columns);
    QFETCH(QStringList, filters);
    Report r;
    smallReport(r, formats);
    if (!columns)
        r.exportColumns.clear();
    QCOMPARE(saveFilters(r), filters);
}

void PreviewSaveTest::writesTheChosenFormat()
{
    QTemporaryDir dir;
    Report r;
    smallReport(r, {"PDF", "CSV"});
    struct Case {
        QString name, filter, written;
        QByteArray magic;
    };
    const Case cases[] = {
        {"a", kXlsx, "a.xlsx", "PK"},
        {"b.XLSX", kXlsx, "b.XLSX", "PK"},
        {"c", kCsv, "c.csv", "\xEF\xBB\xBFNom;Montant"},
        {"d.pdf", kPdf, "d.pdf", "%PDF"},
        {"e", QString(), "e.pdf", "%PDF"},
    };
    for (const Case& c : cases) {
        const QString written = saveReport(r, dir.filePath(c.name), c.filter);
        QCOMPARE(written, dir.filePath(c.written));
        QFile f(written);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(written));
        QVERIFY2(f.readAll().startsWith(c.magic), qPrintable(written));
    }
    const auto s = testsupport::readXlsx(dir.filePath("a.xlsx"));
    QCOMPARE(s.cell("A2").value, QStringLiteral("Façade"));
    QCOMPARE(s.cell("B3").value.toDouble(), 7.0);
    QCOMPARE(s.cell("B3").format, QStringLiteral("0.000"));
}

// The real command: the preview opens, its save action shows the file
// dialog, the XLSX filter and a name are chosen; then a second save to a
// place that cannot be written shows the error with the system's text.
void PreviewSaveTest::saveCommandThroughTheDialogs()
{
    QTemporaryDir dir;
    Report r;
    smallReport(r, {"PDF", "CSV"});
    const QString target = dir.filePath("liste");
    // A folder stands where the file would go: it cannot be written.
    const QString forbidden = dir.filePath("bloque");
    QVERIFY(QDir(dir.path()).mkdir("bloque.xlsx"));
    QString shownError;
    QStringList offered;

    auto chooseFile = [&offered](const QString& filter, const QString& name) {
        whenModal<QFileDialog>([&offered, filter, name](QFileDialog* fd) {
            offered = fd->nameFilters();
            fd->selectNameFilter(filter);
            // Typed in the name box, as the user would (selectFile leaves a
            // focused box alone).
            auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(name);
            static_cast<QDialog*>(fd)->accept();  // QFileDialog::accept, as the Save button
        });
    };

    whenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* dlg) {
        QPointer<QPrintPreviewDialog> guard(dlg);
        auto* save = dlg->findChild<QAction*>(QStringLiteral("saveReport"));
        QVERIFY(save);
        chooseFile(kXlsx, target);
        save->trigger();  // returns once the file dialog closed and the file is written

        chooseFile(kXlsx, forbidden);
        whenModal<QMessageBox>([&shownError](QMessageBox* box) {
            shownError = box->text();
            box->accept();
        });
        save->trigger();
        if (guard)
            guard->reject();
    });
    QVERIFY(preview(r));

    QCOMPARE(offered, (QStringList{kPdf, kCsv, kXlsx}));
    const auto s = testsupport::readXlsx(target + ".xlsx");
    QCOMPARE(s.cell("A1").value, QStringLiteral("Nom"));
    QCOMPARE(s.cell("A3").value, QStringLiteral("Crème"));
    QCOMPARE(s.cell("B2").value.toDouble(), 12.5);
    const QString prefix = QStringLiteral("Impossible de créer le fichier %1.xlsx : ").arg(forbidden);
    QVERIFY2(shownError.startsWith(prefix) && shownError.size() > prefix.size(), qPrintable(shownError));
}

QTEST_MAIN(PreviewSaveTest)
#include "test_report_preview.moc"
