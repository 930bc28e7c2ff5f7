#include "app/Startup.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace app {

bool installFrenchLocale()
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    static QTranslator* qtFrench = nullptr;
    if (!qtFrench) {
        auto* t = new QTranslator(QCoreApplication::instance());
        if (!t->load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete t;
            return false;
        }
        QCoreApplication::installTranslator(t);
        qtFrench = t;
    }
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == u"hicolor")
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    return true;
}

}  // namespace app
