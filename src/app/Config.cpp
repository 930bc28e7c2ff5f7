#include "app/Config.h"

#include <QFile>
#include <QStringDecoder>

namespace app {

QString Config::defaultPath()
{
    const QString env = qEnvironmentVariable("OSTERVAL_INI");
    return env.isEmpty() ? QStringLiteral("../CheminBase.ini") : env;
}

Config Config::load(const QString& path)
{
    Config c;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return c;
    const QByteArray bytes = f.readAll();
    // Files written on Windows are in its code page; newer ones in UTF-8.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    QString section;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        if (section == u"cheminbase") {
            if (key == u"rep")
                c.rep = value;
            else if (key == u"modelessexcel")
                c.modelesExcel = value;
        } else if (section == u"securite") {
            if (key == u"motpasseadministrateur")
                c.adminPassword = value;
            else if (key == u"utilisateurbase")
                c.databaseUser = value;
            else if (key == u"motpassebase")
                c.databasePassword = value;
        }
    }
    return c;
}

QString Config::databasePath() const
{
    QString dir = rep;
    while (dir.size() > 1 && (dir.endsWith(u'/') || dir.endsWith(u'\\')))
        dir.chop(1);
    if (dir == u"/")
        return QStringLiteral("/OSTERVAL.gdb");
    return dir + QStringLiteral("/OSTERVAL.gdb");
}

fb::ConnectOptions Config::connectOptions() const
{
    fb::ConnectOptions o;
    o.user = databaseUser;
    o.password = databasePassword;
    return o;
}

}  // namespace app
