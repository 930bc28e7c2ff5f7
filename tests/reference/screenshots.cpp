// Pictures of the real windows for the README, taken off screen on a fresh
// demo database: the main window with the company list, the third-party list
// inside it (after the demo company was chosen), the entry screen of a
// third party, the daily withholdings and the entry screen of a voucher.
// Usage: osterval_screenshots OUTPUT-DIRECTORY   (QT_QPA_PLATFORM=offscreen)
#include "app/CommandMap.h"
#include "app/FrmMain.h"
#include "app/FrmSocietes.h"
#include "journals/FrmSaisie.h"
#include "reference/FrmTiers.h"
#include "support/ScreenDriving.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QIcon>
#include <QLibraryInfo>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>
#include <QTextStream>
#include <QTranslator>

using testsupport::clickTitle;

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
}

bool save(QWidget* w, const QString& file)
{
    settle();
    const bool ok = w->grab().save(file);
    QTextStream(ok ? stdout : stderr) << (ok ? "" : "impossible d'écrire ") << file << Qt::endl;
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Osterval"));
    QApplication::setApplicationDisplayName(QStringLiteral("Osterval 2022"));
    if (argc < 2) {
        QTextStream(stderr) << "usage : osterval_screenshots RÉPERTOIRE" << Qt::endl;
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());

    // As the application starts: French numbers and buttons, the icon theme.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    QTranslator qtFrench;
    if (qtFrench.load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtFrench);
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == u"hicolor")
        QIcon::setThemeName(QStringLiteral("Adwaita"));

    testsupport::TestDatabase db(true);
    auto data = db.open();
    app::TFrmmain main(*data, app::Config{});
    main.resize(1280, 800);
    main.show();
    bool ok = true;

    // 1. The main window with the company list.
    auto* societes = qobject_cast<app::Tfrmsocietes*>(main.runCommand(app::cmd::Societes));
    if (!societes)
        return 1;
    ok &= save(&main, out.filePath(QStringLiteral("main-window.png")));

    // 2. The demo company chosen ("Fermer"), then the third-party list sorted
    //    on the name.
    societes->chooseCurrent();
    auto* tiers = qobject_cast<reference::TFrmtiersgrille*>(main.runCommand(app::cmd::Tiers));
    if (!tiers)
        return 1;
    settle();
    clickTitle(*tiers, 1);
    ok &= save(&main, out.filePath(QStringLiteral("third-parties.png")));

    // 3. The entry screen of the third party on the second row.
    tiers->dataset()->moveTo(1);
    tiers->button(QStringLiteral("Modifier"))->click();
    QWidget* entry = tiers->lastEntry();
    if (!entry)
        return 1;
    entry->adjustSize();
    entry->resize(std::max(entry->width(), 720), entry->height());
    ok &= save(entry, out.filePath(QStringLiteral("entry-form.png")));
    entry->close();

    // 4. The daily withholdings: the vouchers with the lines of the current
    //    one beside them, then the entry screen of that voucher.
    main.resize(1600, 860);  // the list and the lines pane side by side
    auto* journal = qobject_cast<journals::TFrmsaisie*>(main.runCommand(app::cmd::RetenuesFournisseurs));
    if (!journal)
        return 1;
    settle();
    journal->vouchers()->dataset()->moveTo(3);
    ok &= save(&main, out.filePath(QStringLiteral("daily-withholdings.png")));
    journal->vouchers()->button(QStringLiteral("Modifier"))->click();
    QWidget* voucher = journal->vouchers()->lastEntry();
    if (!voucher)
        return 1;
    voucher->resize(1180, 680);
    ok &= save(voucher, out.filePath(QStringLiteral("voucher-entry.png")));
    voucher->close();
    main.close();
    return ok ? 0 : 1;
}
