// Pictures of the real windows for the README, taken off screen on a fresh
// demo database: the main window with the company list, the third-party list
// inside it (after the demo company was chosen), the entry screen of a
// third party, the recapitulative table and the generation screen.
// Usage: osterval_screenshots OUTPUT-DIRECTORY   (QT_QPA_PLATFORM=offscreen)
#include "app/CommandMap.h"
#include "app/FrmMain.h"
#include "app/FrmSocietes.h"
#include "declaration/FrmGeneration.h"
#include "reference/FrmTiers.h"
#include "support/ScreenDriving.h"
#include "support/TestDatabase.h"
#include "tej/FrmTej.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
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

    // 4. The recapitulative table and 5. the generation screen, separate
    //    windows opened from their commands.
    if (QWidget* recap = main.runCommand(app::cmd::Recapitulatif)) {
        recap->resize(1280, 760);
        ok &= save(recap, out.filePath(QStringLiteral("recap-table.png")));
        recap->close();
    } else {
        ok = false;
    }
    if (auto* generation = qobject_cast<declaration::TFrmgenerationdeclaration*>(main.runCommand(app::cmd::Generation))) {
        generation->directoryBox()->setText(QStringLiteral("/srv/declaration/2022"));
        generation->adjustSize();
        ok &= save(generation, out.filePath(QStringLiteral("generation.png")));
        generation->close();
    } else {
        ok = false;
    }

    // 6. The electronic certificates of November (demo company).
    auto* certificates = qobject_cast<tej::TFrmtej*>(main.runCommand(app::cmd::CertificatsTej));
    if (!certificates)
        return 1;
    certificates->monthBox()->setDate(QDate(2022, 11, 1));
    settle();
    ok &= save(&main, out.filePath(QStringLiteral("certificates-tej.png")));
    main.close();
    return ok ? 0 : 1;
}
