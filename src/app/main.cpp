// The desktop application. Start-up order: the data module first (it reads
// the configuration and connects; a failure is reported and start-up goes
// on), then the windows.
#include "app/Config.h"
#include "app/Version.h"
#include "data/Datadeclaration.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Osterval"));
    QApplication::setApplicationVersion(QStringLiteral(OSTERVAL_VERSION));
    QTextStream out(stdout);
    out << "Osterval " << OSTERVAL_VERSION << Qt::endl;

    QString configPath = app::Config::defaultPath();
    const QStringList args = QApplication::arguments();
    const qsizetype i = args.indexOf(QStringLiteral("--config"));
    if (i > 0 && i + 1 < args.size())
        configPath = args[i + 1];
    const app::Config config = app::Config::load(configPath);

    TDatadeclaration data;
    data.RepertoireModelesExcel = config.modelesExcel;
    try {
        data.connectTo(config.databasePath(), config.connectOptions());
        out << "Base : " << config.databasePath() << Qt::endl;
    } catch (const fb::Error& e) {
        QTextStream(stderr) << e.message() << Qt::endl;
    }
    if (args.contains(QStringLiteral("--version")))
        return 0;
    // The windows arrive with the desktop screens.
    return 0;
}
