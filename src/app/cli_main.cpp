#include "app/Cli.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("osterval-cli"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    app::CliRegistry registry;
    app::registerFoundationCommands(registry);
    return app::runCli(registry, QCoreApplication::arguments().mid(1), out, err);
}
