// What the user types and reads in the generic screens: date and number boxes
// read the French way and refusing what they cannot hold, padded texts shown
// from their start, database errors told in French with the server's text as
// details, boxes named for screen readers, the list's keys, its search label
// and search index, and a new list window on a shared dataset.
#include "support/ScreenDriving.h"
#include "support/TestDatabase.h"
#include "data/SearchIndex.h"
#include "ui/EntryForm.h"
#include "ui/Inputs.h"
#include "ui/Messages.h"
#include "ui/RecordBrowser.h"

#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using testsupport::TestDatabase;
using testsupport::activate;

namespace {

// An annex I row of its own dataset (no annex rules), on an entry screen
// with a date, an amount, a whole number and a padded text.
struct AnnexRow {
    TestDatabase db{true};
    std::unique_ptr<TDatadeclaration> d = db.open();
    data::Dataset ds{d->connection(), QStringLiteral("essai"), &data::Schema::instance().require(QStringLiteral("ANNEXEI"))};
    AnnexRow()
    {
        ds.setSql(QStringLiteral("select * from ANNEXEI where CODESOCIETE = 'X'"));
        ds.open();
        ds.append();
        ds.setValue(QStringLiteral("CODESOCIETE"), QStringLiteral("X"));
        ds.setValue(QStringLiteral("EXERCICE"), QStringLiteral("2022"));
        ds.setValue(QStringLiteral("NUMEROORDRE"), 1);
        ds.setValue(QStringLiteral("EMPLOIOCCUPE"), ui::padded(QStringLiteral("Comptable"), 40));
    }
    ui::EntryDescription entry()
    {
        ui::EntryDescription s;
        s.dataset = &ds;
        s.fields = {
            {QStringLiteral("Date début :"), QStringLiteral("DATEDEBUT"), ui::FieldKind::Date},
            {QStringLiteral("Revenu imposable"), QStringLiteral("REVENUIMPOSABLE"), ui::FieldKind::Decimal},
            {QStringLiteral("Enfants"), QStringLiteral("ENFANT"), ui::FieldKind::Integer},
            ui::padded({QStringLiteral("Emploi Occupé"), QStringLiteral("EMPLOIOCCUPE")}),
        };
        s.fields[3].buttonText = QStringLiteral("...");
        return s;
    }
};

}  // namespace

class InputsTest : public QObject {
    Q_OBJECT
private slots:
    void dateForms_data();
    void dateForms();
    void emptyDateCalendarOnToday();
    void numberForms_data();
    void numberForms();
    void paddedTextShownFromItsStart();
    void boxesNamedForScreenReaders();
    void databaseErrorsInFrench_data();
    void databaseErrorsInFrench();
    void errorTextHoldsNoStaleWarning();
    void browserKeysAndSearchLabel();
    void searchIgnoresCaseAndAccentsThroughAnIndex();
    void newListWindowOpensUnfiltered();
};

void InputsTest::dateForms_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("stored");  // null: refused (or empty)
    QTest::addColumn<bool>("refused");
    QTest::newRow("separators") << "15/03/2022" << QDate(2022, 3, 15) << false;
    QTest::newRow("short day and month") << "5/3/2022" << QDate(2022, 3, 5) << false;
    QTest::newRow("no separators") << "15032022" << QDate(2022, 3, 15) << false;
    QTest::newRow("two-digit year") << "15/03/22" << QDate(2022, 3, 15) << false;
    QTest::newRow("packed two-digit year") << "150322" << QDate(2022, 3, 15) << false;
    QTest::newRow("last century") << "01-01-65" << QDate(1965, 1, 1) << false;
    QTest::newRow("points") << "31.12.2022" << QDate(2022, 12, 31) << false;
    QTest::newRow("no such day") << "31/02/2022" << QDate() << true;
    QTest::newRow("not a date") << "1234" << QDate() << true;
    QTest::newRow("empty") << "" << QDate() << false;
}

void InputsTest::dateForms()
{
    QFETCH(QString, typed);
    QFETCH(QDate, stored);
    QFETCH(bool, refused);
    AnnexRow r;
    ui::MessageResponder answers;
    ui::EntryForm f(r.entry());
    activate(f);
    auto* box = f.control<ui::DateBox>(QStringLiteral("DATEDEBUT"));
    QVERIFY(box);
    QTRY_COMPARE(QApplication::focusWidget(), box);
    QTest::keyClicks(box, typed);
    QCOMPARE(box->text(), typed);  // "/" and digits are all taken
    QTest::keyClick(box, Qt::Key_Return);
    const QDate inRow = r.ds.value(QStringLiteral("DATEDEBUT")).toDateTime().date();
    QCOMPARE(inRow, stored);
    if (refused) {
        QVERIFY2(answers.texts().size() == 1, qPrintable(answers.texts().join(u'|')));
        QVERIFY2(answers.texts()[0].startsWith(QStringLiteral("« Date début » : « %1 » n'est pas une date").arg(typed)),
                 qPrintable(answers.texts()[0]));
        QTRY_COMPARE(QApplication::focusWidget(), box);  // the cursor goes back to the box
        // "OK" refuses the row while the box is wrong.
        answers.clear();
        QTest::mouseClick(f.okButton(), Qt::LeftButton);
        QVERIFY(f.isVisible());
        QVERIFY(!f.wasStored());
        QCOMPARE(answers.texts().size(), 1);
    } else {
        QVERIFY2(answers.shown().isEmpty(), qPrintable(answers.texts().join(u'\n')));
        QCOMPARE(box->text(), stored.isValid() ? stored.toString(QStringLiteral("dd/MM/yyyy")) : QString());
        // Retyping the date it holds keeps it.
        if (stored.isValid()) {
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, typed);
            QTest::keyClick(box, Qt::Key_Return);
            QCOMPARE(r.ds.value(QStringLiteral("DATEDEBUT")).toDateTime().date(), stored);
        }
    }
}

void InputsTest::emptyDateCalendarOnToday()
{
    ui::DateBox box;
    activate(box);
    box.showCalendar();
    QVERIFY(box.isCalendarVisible());
    const QDate today = QDate::currentDate();
    QCOMPARE(box.calendar()->yearShown(), today.year());
    QCOMPARE(box.calendar()->monthShown(), today.month());
    // A date picked in the calendar is the box's date.
    emit box.calendar()->activated(QDate(2022, 6, 30));
    QCOMPARE(box.date(), QDate(2022, 6, 30));
    QCOMPARE(box.text(), QStringLiteral("30/06/2022"));
}

void InputsTest::numberForms_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("refusal");  // start of the message; empty: accepted
    const QString amount = QStringLiteral("REVENUIMPOSABLE"), whole = QStringLiteral("ENFANT");
    QTest::newRow("comma") << amount << "1234,5" << 1234.5 << "";
    QTest::newRow("point") << amount << "1234.5" << 1234.5 << "";
    QTest::newRow("blank thousands") << amount << "1 234 567,125" << 1234567.125 << "";
    QTest::newRow("negative") << amount << "-12,5" << -12.5 << "";
    QTest::newRow("point thousands and comma") << amount << "1.234,5" << 0.0
                                               << "« Revenu imposable » : « 1.234,5 » n'est pas un nombre";
    QTest::newRow("two commas") << amount << "1,2,3" << 0.0 << "« Revenu imposable » : « 1,2,3 » n'est pas un nombre";
    QTest::newRow("amount too large") << amount << "1234567890123456" << 0.0
                                      << "« Revenu imposable » : « 1234567890123456 » est trop grand";
    QTest::newRow("whole number") << whole << "3" << 3.0 << "";
    QTest::newRow("whole number too large") << whole << "99999999999" << 0.0
                                            << "« Enfants » : « 99999999999 » est trop grand";
    QTest::newRow("not a whole number") << whole << "1,5" << 0.0 << "« Enfants » : « 1,5 » n'est pas un nombre entier";
}

void InputsTest::numberForms()
{
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(double, stored);
    QFETCH(QString, refusal);
    AnnexRow r;
    ui::MessageResponder answers;
    ui::EntryForm f(r.entry());
    activate(f);
    auto* box = f.control<QLineEdit>(column);
    box->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), box);
    QTest::keyClicks(box, typed);
    QCOMPARE(box->text(), typed);
    QTest::keyClick(box, Qt::Key_Return);
    if (refusal.isEmpty()) {
        QVERIFY2(answers.shown().isEmpty(), qPrintable(answers.texts().join(u'\n')));
        QCOMPARE(r.ds.value(column).toDouble(), stored);
    } else {
        QCOMPARE(answers.texts().size(), 1);
        QVERIFY2(answers.texts()[0].startsWith(refusal), qPrintable(answers.texts()[0]));
        QVERIFY(r.ds.isNull(column) || r.ds.value(column).toString() != typed);
        QTRY_COMPARE(QApplication::focusWidget(), box);
        QCOMPARE(box->text(), typed);  // left for the user to correct
        QTest::keyClick(box, Qt::Key_F10);
        QVERIFY(!f.isAccepted());
    }
}

void InputsTest::paddedTextShownFromItsStart()
{
    AnnexRow r;
    ui::EntryForm f(r.entry());
    activate(f);
    auto* job = f.control<QLineEdit>(QStringLiteral("EMPLOIOCCUPE"));
    QCOMPARE(job->text(), QStringLiteral("Comptable"));
    QCOMPARE(r.ds.text(QStringLiteral("EMPLOIOCCUPE")).size(), 40);  // the row keeps its padding
    // Reached with the keys: the text shows from its start, the cursor after it.
    job->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), job);
    QCOMPARE(job->cursorPosition(), 9);
    QVERIFY(job->inputMethodQuery(Qt::ImCursorRectangle).toRect().right() < job->width());
    QTest::keyClick(job, Qt::Key_End);
    QTest::keyClicks(job, QStringLiteral(" principal"));
    QCOMPARE(r.ds.text(QStringLiteral("EMPLOIOCCUPE")), QStringLiteral("Comptable principal"));
    QTest::keyClick(job, Qt::Key_Return);
    QCOMPARE(r.ds.text(QStringLiteral("EMPLOIOCCUPE")), ui::padded(QStringLiteral("Comptable principal"), 40));
    QCOMPARE(job->text(), QStringLiteral("Comptable principal"));
}

void InputsTest::boxesNamedForScreenReaders()
{
    AnnexRow r;
    ui::EntryForm f(r.entry());
    activate(f);
    const QStringList expected = {QStringLiteral("Date début"), QStringLiteral("Revenu imposable"),
                                  QStringLiteral("Enfants"), QStringLiteral("Emploi Occupé")};
    const QStringList columns = {QStringLiteral("DATEDEBUT"), QStringLiteral("REVENUIMPOSABLE"),
                                 QStringLiteral("ENFANT"), QStringLiteral("EMPLOIOCCUPE")};
    for (int i = 0; i < columns.size(); ++i) {
        QWidget* c = f.control(columns[i]);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), expected[i]);
        // Its label is its buddy (Alt+letter and screen readers find the box).
        bool labelled = false;
        for (QLabel* l : f.findChildren<QLabel*>())
            labelled = labelled || l->buddy() == c;
        QVERIFY2(labelled, qPrintable(columns[i]));
    }
    // The button beside a box says what it does, and is as wide as its text.
    auto* b = f.findChild<QPushButton*>(QStringLiteral("EMPLOIOCCUPE_bouton"));
    QVERIFY(b);
    QCOMPARE(QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name), QStringLiteral("Emploi Occupé : choisir"));
    QVERIFY(b->width() < 80);
    // Boxes are as wide as their column: a 40-character box shows about 40 characters.
    QVERIFY(f.control(QStringLiteral("EMPLOIOCCUPE"))->width() >= f.fontMetrics().averageCharWidth() * 40);
}

void InputsTest::databaseErrorsInFrench_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("text");
    QTest::newRow("duplicate key") << "insert into TIERS (CODE) values (1)"
                                   << "La valeur « Code » 1 existe déjà dans les tiers : choisissez-en une autre.";
    QTest::newRow("missing value") << "insert into TIERS (NOMBENEFICIAIRE) values ('x')"
                                   << "« Code » doit être renseigné.";
    QTest::newRow("text too long") << "update TIERS set TYPEIDENTIFIANT = 'abc'"
                                   << "Un texte est plus long que sa zone ne le permet.";
    QTest::newRow("other error") << "update NOTABLE set X = 1" << "La base de données a refusé l'opération.";
}

void InputsTest::databaseErrorsInFrench()
{
    QFETCH(QString, sql);
    QFETCH(QString, text);
    TestDatabase db(true);
    auto d = db.open();
    // The screen names the column and the rows.
    ui::NameRegistration names(QStringLiteral("TIERS"), {{QStringLiteral("CODE"), QStringLiteral("Code :")}},
                               QStringLiteral("les tiers"));
    ui::MessageResponder answers;
    QVERIFY(!ui::guarded(nullptr, [&] { fb::executeImmediate(d->connection().transaction(), sql); }));
    QCOMPARE(answers.texts(), QStringList{text});
    QVERIFY(!answers.shown()[0].details.isEmpty());  // the server's text under "Détails"
    // The SQL panel keeps the server's own text.
    answers.clear();
    QVERIFY(!ui::guardedRaw(nullptr, [&] { fb::executeImmediate(d->connection().transaction(), sql); }));
    QCOMPARE(answers.texts().size(), 1);
    QVERIFY(answers.shown()[0].details.isEmpty());
    QVERIFY(answers.texts()[0] != text);
    // A message the program wrote in French is shown as it stands.
    answers.clear();
    QVERIFY(!ui::guarded(nullptr, [] { throw fb::Error(QStringLiteral("Aucune base choisie.")); }));
    QCOMPARE(answers.texts(), QStringList{QStringLiteral("Aucune base choisie.")});
}

void InputsTest::errorTextHoldsNoStaleWarning()
{
    TestDatabase db(true);
    auto d = db.open();
    // A DATE in a dialect-1 statement leaves a warning on the status.
    fb::Statement warned(d->connection().transaction(), QStringLiteral("select cast('2022-01-01' as date) from rdb$database"));
    try {
        fb::Statement bad(d->connection().transaction(), QStringLiteral("select nope from rdb$database"));
        QFAIL("the statement should fail");
    } catch (const fb::Error& e) {
        QVERIFY2(!e.message().contains(QLatin1String("warning")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QLatin1String("line 1, column 8")), qPrintable(e.message()));
    }
}

namespace {

ui::BrowseDescription thirdParties(TDatadeclaration& d, int* entries)
{
    ui::BrowseDescription s;
    s.caption = QStringLiteral("Tiers");
    s.dataset = d.Itiers;
    s.select = QStringLiteral("select * from TIERS");
    s.keepStatementOnOpen = false;
    s.columns = {{QStringLiteral("CODE"), QStringLiteral("Code")},
                 {QStringLiteral("NOMBENEFICIAIRE"), QStringLiteral("Nom Tiers")},
                 {QStringLiteral("TYPEIDENTIFIANT"), QStringLiteral("Type Id")}};
    s.searchColumns = {{QStringLiteral("NOMBENEFICIAIRE"), QStringLiteral("Nombeneficiaire LIKE :motif")}};
    s.commands = {ui::Command::add(), ui::Command::modify(), ui::Command::remove(), ui::Command::close()};
    // "Imprimer" counts as an entry too, so the test sees Ctrl+P reach it.
    ui::Command print{QStringLiteral("Imprimer"), QStringLiteral("Imprimer")};
    print.run = [entries](ui::RecordBrowser&) { *entries += 100; };
    s.commands.push_back(print);
    s.makeEntry = [entries](ui::RecordBrowser& b, bool) {
        ++*entries;
        b.dataset()->cancel();
        return nullptr;
    };
    return s;
}

}  // namespace

void InputsTest::browserKeysAndSearchLabel()
{
    TestDatabase db(true);
    auto d = db.open();
    int entries = 0;
    ui::MessageResponder answers(
        [](const ui::MessageResponder::Shown&) { return QMessageBox::No; });
    ui::RecordBrowser b(thirdParties(*d, &entries));
    activate(b);
    b.grid()->setFocus();
    QTest::keyClick(b.grid(), Qt::Key_F2);
    QCOMPARE(entries, 1);  // F2: "Ajouter"
    QTest::keyClick(b.grid(), Qt::Key_Return);
    QCOMPARE(entries, 2);  // Enter: "Modifier"
    QTest::keyClick(b.grid(), Qt::Key_Delete);
    QCOMPARE(answers.shown().size(), 1);  // Suppr: "Supprimer" asks first
    QCOMPARE(answers.shown()[0].kind, ui::MessageResponder::Kind::Question);
    QTest::keyClick(b.grid(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(entries, 102);  // Ctrl+P: "Imprimer"
    QVERIFY(b.button(QStringLiteral("Imprimer"))->toolTip().contains(QStringLiteral("Ctrl+P")));
    QTest::keyClick(b.grid(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), b.searchBox());
    // Suppr in the search box deletes text, not the row.
    QTest::keyClick(b.searchBox(), Qt::Key_Delete);
    QCOMPARE(answers.shown().size(), 1);
    QVERIFY(b.button(QStringLiteral("Ajouter"))->toolTip().contains(QStringLiteral("F2")));
    // The label names the column searched, for the eye and for screen readers.
    testsupport::clickTitle(b, 1);
    QCOMPARE(b.searchLabel()->text(), QStringLiteral("Nom Tiers"));
    QCOMPARE(b.searchLabel()->buddy(), b.searchBox());
    QCOMPARE(QAccessible::queryAccessibleInterface(b.searchBox())->text(QAccessible::Name),
             QStringLiteral("Recherche : Nom Tiers"));
    // Picture-only buttons carry their text as accessible name.
    for (QPushButton* button : b.findChildren<QPushButton*>())
        QVERIFY(!QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).isEmpty());
}

void InputsTest::searchIgnoresCaseAndAccentsThroughAnIndex()
{
    TestDatabase db(true);
    auto d = db.open();
    int entries = 0;
    ui::RecordBrowser b(thirdParties(*d, &entries));
    activate(b);
    testsupport::clickTitle(b, 1);
    // "Société Générale d'Équipement" and "Supérette El Baraka" in the demo
    // data, stored in mixed case with accents.
    QTest::keyClicks(b.searchBox(), QStringLiteral("societe g"));
    QCOMPARE(d->Itiers->rowCount(), 1);
    QVERIFY(d->Itiers->text(QStringLiteral("NOMBENEFICIAIRE")).startsWith(QStringLiteral("Société Générale")));
    b.searchBox()->clear();
    QTest::keyClicks(b.searchBox(), QStringLiteral("su"));
    QCOMPARE(d->Itiers->rowCount(), 1);
    QVERIFY(d->Itiers->text(QStringLiteral("NOMBENEFICIAIRE")).startsWith(QStringLiteral("Supérette")));
    // The condition is the expression of the search index, which the
    // database holds.
    QVERIFY2(d->Itiers->sql().contains(data::searchExpression(QStringLiteral("NOMBENEFICIAIRE")) +
                                       QStringLiteral(" STARTING WITH :debut")),
             qPrintable(d->Itiers->sql()));
    QCOMPARE(testsupport::count(*d, QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_NAME = ? and "
                                                   "RDB$EXPRESSION_SOURCE is not null"),
                                {data::searchIndexName(QStringLiteral("TIERS"), QStringLiteral("NOMBENEFICIAIRE"))}),
             1);
}

void InputsTest::newListWindowOpensUnfiltered()
{
    TestDatabase db(true);
    auto d = db.open();
    int entries = 0;
    ui::BrowseDescription s = thirdParties(*d, &entries);
    s.keepStatementOnOpen = true;
    s.closeDatasetOnClose = false;
    d->Itiers->setSql(QStringLiteral("select * from TIERS order by CODE"));
    const int all = testsupport::count(*d, QStringLiteral("select count(*) from TIERS"));
    {
        ui::RecordBrowser first(s);
        activate(first);
        QCOMPARE(d->Itiers->rowCount(), all);
        testsupport::clickTitle(first, 1);
        QTest::keyClicks(first.searchBox(), QStringLiteral("su"));
        QCOMPARE(d->Itiers->rowCount(), 1);
        // A second window on the same dataset opens on every row.
        ui::RecordBrowser second(s);
        activate(second);
        QCOMPARE(d->Itiers->rowCount(), all);
        QVERIFY(second.searchBox()->text().isEmpty());
    }
}

QTEST_MAIN(InputsTest)
#include "test_inputs.moc"
