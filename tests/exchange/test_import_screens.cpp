// The import screens driven like a user, off screen, on real databases: the
// wizard opened by the third-party list's button (preview, mapping by
// headings, import, the list re-read), and the screen "Importation de
// données" (clearing asks first and names the rows, the string grid keeps
// its captions, an import onto the table logs its refused rows).
#include "ImportFiles.h"
#include "app/CommandMap.h"
#include "app/FrmMain.h"
#include "exchange/FrmImportAutres.h"
#include "exchange/FrmImportWizard.h"
#include "reference/FrmTiers.h"
#include "support/TestDatabase.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using testsupport::TestDatabase;

namespace {

// Compares each button's caption with the '&' mnemonic markers stripped and returns the first
// match, or nullptr; callers click the result directly, so the caption must exist on the widget.
QPushButton* buttonNamed(QWidget* w, const QString& text)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text().remove(u'&') == text)
            return b;
    return nullptr;
}

// Drives the wizard that `open` shows modally: the file chosen, then
// "Importer" pressed. Returns what the wizard previewed and mapped.
struct Driven {
    // Stays -1 when the queued callback never reached the preview, which makes the caller's
    // comparison fail rather than pass silently.
    int previewRows = -1;
    QString nameSource;
};
// The zero-delay timer is queued before `open()` runs; the modal wizard's own event loop then
// fires it while the wizard is the active modal widget, so the callback can find and drive it.
// Queued after `open()`, it would run only once the wizard had closed.
Driven driveWizard(const QString& file, const std::function<void()>& open,
                   const std::function<void(exchange::TFrmImportWizard&)>& before = {})
{
    Driven seen;
    QTimer::singleShot(0, [&] {
        // A failing QVERIFY here returns from this lambda only, not from the test; the caller's
        // later checks catch the failure.
        auto* w = qobject_cast<exchange::TFrmImportWizard*>(QApplication::activeModalWidget());
        QVERIFY(w);
        w->setFile(file);
        // Read straight after `setFile` and before `before` runs, so it counts every line of the
        // file, headings included.
        seen.previewRows = w->findChild<QTableWidget*>()->rowCount();
        // The mapping box for the name column is found by its accessible name; `nameSource` stays
        // empty if no box has that name.
        for (QComboBox* c : w->findChildren<QComboBox*>())
            if (c->accessibleName() == u"Colonne du fichier pour NOMBENEFICIAIRE")
                seen.nameSource = c->currentText();
        if (before)
            before(*w);
        // Pressing "Importer" must close the wizard so that `open()` returns and `seen` can be
        // handed back.
        buttonNamed(w, QStringLiteral("Importer"))->click();
    });
    open();
    return seen;
}

}  // namespace

class ImportScreensTest : public QObject {
    Q_OBJECT
private slots:
    void thirdPartyButtonImportsThroughTheWizard();
    void otherOriginsClearingAsksWithTheRowCount();
    void otherOriginsImportOntoTheTableAndTheLists();
    void wizardDestroyedWithTheCursorInTheFileBox();
};

void ImportScreensTest::thirdPartyButtonImportsThroughTheWizard()
{
    TestDatabase db(true);
    auto d = db.open();
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("tiers.csv"));
    // The file is written in Windows-1252 with accented names, so the wizard must read that
    // encoding for the later exact-match count to find the row.
    importfiles::writeBytes(csv, importfiles::win1252(QStringLiteral("Code;Nom Beneficiaire;Identifiant\n"
                                                                     "9101;Zoé Import;0012\n9102;Élise Import;0013\n")));
    reference::TFrmtiersgrille list(*d);
    list.show();
    QPushButton* importer = list.button(QStringLiteral("importer"));
    QVERIFY(importer);
    QVERIFY(importer->isEnabled());
    // Counts are taken before the import, so every check after it is relative to the rows the
    // database already had.
    const int before = testsupport::count(*d, QStringLiteral("select count(*) from TIERS"));
    // Collects the texts of the messages shown during the import, such as its closing summary.
    ui::MessageResponder responder;
    const Driven seen = driveWizard(csv, [&] { importer->click(); }, [](exchange::TFrmImportWizard& w) {
        // The third-party import does not preset the first data row: the
        // headings row is skipped by the user.
        w.findChild<QSpinBox*>()->setValue(2);
    });
    // Three rows: the headings line plus the two data lines.
    QCOMPARE(seen.previewRows, 3);
    // The name column is mapped from the heading, shown with its column letter B.
    QCOMPARE(seen.nameSource, QStringLiteral("B — Nom Beneficiaire"));
    QVERIFY2(responder.texts().join(u'\n').contains(QStringLiteral("2 ligne(s) importée(s).")),
             qPrintable(responder.texts().join(u'\n')));
    // Two rows added: the spin box set to 2 keeps the headings line out of the import.
    QCOMPARE(testsupport::count(*d, QStringLiteral("select count(*) from TIERS")), before + 2);
    QCOMPARE(testsupport::count(*d, QStringLiteral("select count(*) from TIERS where NOMBENEFICIAIRE='Zoé Import' and "
                                                   "IDENTIFIANT='0012'")),
             1);
    // The list shows them.
    QCOMPARE(list.dataset()->rowCount(), before + 2);
}

void ImportScreensTest::otherOriginsClearingAsksWithTheRowCount()
{
    TestDatabase db(true);
    auto d = db.open();
    // Screens must be registered before `findScreen` can return an entry.
    app::registerAllScreens();
    const app::ScreenEntry* entry = app::findScreen(app::cmd::ImportationAutres);
    QVERIFY(entry);
    QCOMPARE(entry->placement, ui::Placement::Separate);

    exchange::TFrmImportAutres screen(*d);
    QCOMPARE(screen.windowTitle(), QStringLiteral("Importation de données"));
    // Later steps use tab 2 as the list and tab 3 as the string grid.
    QCOMPARE(screen.tabs()->count(), 4);
    QCOMPARE(screen.table(), QStringLiteral("ANNEXEI"));
    auto* item = screen.findChild<QComboBox*>();
    // `setCurrentIndex` does not emit `activated`, which Qt sends only for user choices, so the
    // signal is emitted by hand; index 7 selects the table that the next line checks is TIERS.
    item->setCurrentIndex(7);
    emit item->activated(7);
    QCOMPARE(screen.table(), QStringLiteral("TIERS"));
    const int tiers = testsupport::count(*d, QStringLiteral("select count(*) from TIERS"));
    // Needs existing rows, otherwise clearing would delete nothing and the counts below would
    // prove nothing.
    QVERIFY(tiers > 0);

    {
        // "Non": nothing deleted.
        ui::MessageResponder no([](const ui::MessageResponder::Shown&) { return QMessageBox::No; });
        // Each responder lives in its own block, so it answers only the click made within that
        // block.
        buttonNamed(&screen, QStringLiteral("Effacer les Données de l'Annexe"))->click();
        QCOMPARE(no.shown().size(), 1);
        QCOMPARE(no.shown()[0].title, QStringLiteral("Confirmation"));
        // The question names the table and its current row count.
        QVERIFY(no.shown()[0].text.contains(QStringLiteral("Effacer les %1 ligne(s) de la table TIERS").arg(tiers)));
        QCOMPARE(testsupport::count(*d, QStringLiteral("select count(*) from TIERS")), tiers);
    }
    {
        // With no callback given, the clear goes ahead, as the zero count below shows.
        ui::MessageResponder yes;
        buttonNamed(&screen, QStringLiteral("Effacer les Données de l'Annexe"))->click();
        QCOMPARE(testsupport::count(*d, QStringLiteral("select count(*) from TIERS")), 0);
        QCOMPARE(screen.tableDataset()->rowCount(), 0);
    }
    // The string grid keeps its 17 captions.
    screen.tabs()->setCurrentIndex(3);
    QTableWidget* grid = screen.stringGrid();
    grid->setRowCount(3);
    grid->setItem(1, 0, new QTableWidgetItem(QStringLiteral("x")));
    buttonNamed(&screen, QStringLiteral("Effacer les Données de l'Annexe"))->click();
    // Only the caption row stays: the added data rows are removed while all 17 columns keep their
    // captions.
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->columnCount(), 17);
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("numeroordre of annexe1"));
    QCOMPARE(grid->item(0, 16)->text(), QStringLiteral("montantnet of annexe1"));
}

void ImportScreensTest::otherOriginsImportOntoTheTableAndTheLists()
{
    TestDatabase db(true);
    auto d = db.open();
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("tiers.csv"));
    importfiles::writeBytes(csv, QStringLiteral("CODE;NOMBENEFICIAIRE;IDENTIFIANT\n9201;Zoé;0012\nx;Refusé;1\n"
                                                "9202;Élise;0013\n")
                                     .toUtf8());
    exchange::TFrmImportAutres screen(*d);
    auto* item = screen.findChild<QComboBox*>();
    item->setCurrentIndex(7);
    emit item->activated(7);
    const int before = testsupport::count(*d, QStringLiteral("select count(*) from TIERS"));
    ui::MessageResponder responder;
    // No first-row change is made here, and the count check below shows the headings line was not
    // imported.
    driveWizard(csv, [&] { buttonNamed(&screen, QStringLiteral("Importation des données"))->click(); });
    QCOMPARE(testsupport::count(*d, QStringLiteral("select count(*) from TIERS")), before + 2);
    // The refused rows are logged in "error.log" beside the imported file.
    const QString log = QString::fromUtf8(importfiles::readBytes(dir.filePath(QStringLiteral("error.log"))));
    QVERIFY2(log.contains(QStringLiteral("Ligne 3, colonne A (CODE) : « x » n'est pas un nombre")), qPrintable(log));
    QVERIFY(responder.texts().join(u'\n').contains(QStringLiteral("1 ligne(s) refusée(s)")));
    // The screen's table dataset is reloaded after the import.
    QCOMPARE(screen.tableDataset()->rowCount(), before + 2);

    // The list tab keeps the rows on screen only.
    screen.tabs()->setCurrentIndex(2);
    // Same file again: on the list tab the two valid rows only fill the list view, so the database
    // count stays at before + 2.
    driveWizard(csv, [&] { buttonNamed(&screen, QStringLiteral("Importation des données"))->click(); });
    QCOMPARE(screen.listView()->topLevelItemCount(), 2);
    // Column 4 of the list view holds the name value.
    QCOMPARE(screen.listView()->topLevelItem(0)->text(4), QStringLiteral("Zoé"));
    QCOMPARE(testsupport::count(*d, QStringLiteral("select count(*) from TIERS")), before + 2);
}

// Destroying the wizard moves the focus out of the file box, whose "editing
// finished" used to reach the half-destroyed window.
void ImportScreensTest::wizardDestroyedWithTheCursorInTheFileBox()
{
    TestDatabase db;
    auto d = db.open();
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("a.csv"));
    importfiles::writeBytes(csv, "A;B\n1;2\n");
    // The preset must exist, since the result of `findPreset` is dereferenced.
    auto* w = new exchange::TFrmImportWizard(*d, *exchange::import::findPreset(QStringLiteral("TIERS")));
    w->show();
    // Making the wizard the active window lets `setFocus` actually give the file box focus;
    // QTRY_VERIFY waits for the focus events to be processed.
    QApplication::setActiveWindow(w);
    QLineEdit* file = nullptr;
    for (QLineEdit* e : w->findChildren<QLineEdit*>())
        if (e->accessibleName() == u"Fichier")
            file = e;
    QVERIFY(file);
    w->setFile(csv);
    file->setFocus();
    QTRY_VERIFY(file->hasFocus());
    // The guarded pointer confirms that the deletion completed and the wizard is gone.
    QPointer<QWidget> alive(w);
    delete w;
    QVERIFY(alive.isNull());
}

QTEST_MAIN(ImportScreensTest)
#include "test_import_screens.moc"
