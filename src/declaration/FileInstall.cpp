/*
 * Installs a set of declaration files in a directory so that an interruption leaves a record of
 * the set being installed. installFiles first writes and syncs every file while it has no final
 * name, using PendingFile. It then places the intent file INSTALLATION_EN_COURS, which gives each
 * file's name, size and SHA-1. Next it renames each pending file over its final name, and it
 * deletes the intent file last, syncing the directory between these steps. readInstallIntent
 * parses a leftover intent file, InstallIntent::installed compares the files present with it, and
 * incompleteSetMessage turns that comparison into a French message. Every failure throws fb::Error
 * worded through systemReason.
 */
#include "declaration/FileInstall.h"

#include "data/fb.h"
#include "declaration/DeclarationFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <future>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace declaration {

namespace {

// A function-local static, so the hook exists on first use. installFiles calls it after each
// rename with the count of files renamed so far.
std::function<void(int)>& stepHook()
{
    static std::function<void(int)> hook;
    return hook;
}

// Converts to the local 8-bit file name encoding that the POSIX calls below expect.
QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QString noneReplaced()
{
    return QStringLiteral(" (aucun fichier de déclaration n'a été remplacé).");
}

// Builds "what « path » : reason" and ends it with `tail`, or with a full stop when `tail` is
// empty. With EACCES and noneReplaced(), it reads "... : permission refusée (system text) (aucun
// fichier de déclaration n'a été remplacé).".
[[noreturn]] void fail(const QString& what, const QString& path, int err, const QString& tail)
{
    // `tail` goes on the sentence: " (...)." or ". More sentences."
    throw fb::Error(QStringLiteral("%1 « %2 » : %3%4").arg(what, path, systemReason(err), tail.isEmpty() ? QStringLiteral(".") : tail));
}

// Syncs `fd` to the disk beside the caller, calling `tick` meanwhile (a
// screen keeps painting during a slow disk); returns 0 or the error number.
int syncTicking(int fd, const std::function<void()>& tick)
{
    // With no tick, fsync runs on the calling thread.
    if (!tick)
        return ::fsync(fd) == 0 ? 0 : errno;
    // fsync runs on its own thread and reads errno there, because errno is per thread. The caller
    // wakes every 40 ms to tick until that thread is done.
    auto synced = std::async(std::launch::async, [fd] { return ::fsync(fd) == 0 ? 0 : errno; });
    while (synced.wait_for(std::chrono::milliseconds(40)) != std::future_status::ready)
        tick();
    return synced.get();
}

void syncDirectory(const QString& directory, const QString& tail, const std::function<void()>& tick = {})
{
    // O_DIRECTORY makes the open fail unless the path is a directory. Syncing the directory is
    // what makes earlier creations, renames and unlinks durable.
    const int fd = ::open(encoded(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(QStringLiteral("Impossible d'ouvrir le répertoire"), directory, errno, tail);
    // The descriptor is closed before fail can throw, so it never leaks.
    const int err = syncTicking(fd, tick);
    ::close(fd);
    // Some file systems cannot sync a directory: nothing is lost by going on.
    if (err != 0 && err != EINVAL && err != EROFS)
        fail(QStringLiteral("Impossible d'enregistrer le contenu du répertoire"), directory, err, tail);
}

// One file written completely and synced before it takes its name: under
// no name where the file system allows it, else under a hidden temporary
// name beside its final name. The destructor removes an unplaced file.
class PendingFile {
public:
    // The temporary name has the form ".NAME.PID.nouveau". The leading dot hides it, and
    // readInstallIntent never takes a dotted name. The process id keeps two processes in one
    // directory apart.
    PendingFile(const QString& directory, const QString& name)
        : m_finalPath(QDir(directory).filePath(name)),
          m_tempPath(QDir(directory).filePath(QStringLiteral(".%1.%2.nouveau").arg(name).arg(::getpid())))
    {
        // A directory standing where the file goes would stop the set half
        // installed: it is found before anything is written.
        struct stat target {};
        if (::stat(encoded(m_finalPath).constData(), &target) == 0 && S_ISDIR(target.st_mode))
            fail(QStringLiteral("Impossible de créer le fichier"), m_finalPath, EISDIR, noneReplaced());
        // O_TMPFILE creates a file with no name in the directory; it only gets a name in place().
        m_fd = ::open(encoded(directory).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        // These errors mean the file system cannot make unnamed files, so a named temporary file
        // is used. Any leftover of that name is unlinked first so that O_EXCL succeeds.
        if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            m_named = true;
            ::unlink(encoded(m_tempPath).constData());
            m_fd = ::open(encoded(m_tempPath).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        }
        if (m_fd < 0)
            fail(QStringLiteral("Impossible de créer le fichier"), m_finalPath, errno, noneReplaced());
        // A replaced file keeps its permissions.
        struct stat st {};
        // Masking with 07777 keeps the permission and special bits of the file being replaced. A
        // new file gets 0644 less the umask.
        if (::stat(encoded(m_finalPath).constData(), &st) == 0)
            ::fchmod(m_fd, st.st_mode & 07777);
    }
    // An unnamed file disappears on close. A named one that was never placed (after an exception)
    // is unlinked here.
    ~PendingFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_named && !m_placed)
            ::unlink(encoded(m_tempPath).constData());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const QString& path() const { return m_finalPath; }

    // Writes and syncs the bytes; `tick` is called between blocks and while
    // the disk syncs (which runs beside, so that a screen keeps painting).
    void write(const QByteArray& bytes, const std::function<void()>& tick = {})
    {
        const char* p = bytes.constData();
        qint64 left = bytes.size();
        while (left > 0) {
            // Writes at most 1 MiB at a time so that tick runs between blocks: 2.5 MiB takes three
            // writes. After a partial write the loop continues from where it stopped.
            const ssize_t n = ::write(m_fd, p, size_t(std::min<qint64>(left, 1 << 20)));
            if (n < 0 && errno == EINTR)
                continue;
            // A write of zero bytes is reported as EIO; otherwise the loop would never end.
            if (n <= 0)
                fail(QStringLiteral("Impossible d'écrire le fichier"), m_finalPath, n < 0 ? errno : EIO, noneReplaced());
            p += n;
            left -= n;
            if (tick)
                tick();
        }
        // The content is synced before the file can take its name, so a name never points at data
        // that is not on the disk.
        if (const int err = syncTicking(m_fd, tick))
            fail(QStringLiteral("Impossible d'écrire le fichier"), m_finalPath, err, noneReplaced());
    }

    // The file takes its final name, replacing a file of that name.
    void place(const QString& tail)
    {
        // An unnamed file gets a name by linking /proc/self/fd/N with AT_SYMLINK_FOLLOW. The
        // temporary path is unlinked first so that a leftover does not make linkat fail.
        if (!m_named) {
            ::unlink(encoded(m_tempPath).constData());
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, encoded(m_tempPath).constData(), AT_SYMLINK_FOLLOW) != 0)
                fail(QStringLiteral("Impossible d'enregistrer le fichier"), m_finalPath, errno, tail);
            m_named = true;
        }
        // rename replaces the final name in one step: a reader sees either the old file or the new
        // one, never part of one.
        if (::rename(encoded(m_tempPath).constData(), encoded(m_finalPath).constData()) != 0)
            fail(QStringLiteral("Impossible d'enregistrer le fichier"), m_finalPath, errno, tail);
        m_placed = true;
    }

private:
    QString m_finalPath;
    QString m_tempPath;
    int m_fd = -1;
    bool m_named = false;  // the file has a (temporary) name in the directory
    bool m_placed = false;
};

// A 40-character hexadecimal SHA-1, written into the intent file and compared by
// InstallIntent::installed.
QByteArray fingerprint(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

const char* const kTitle = "Installation de fichiers de déclaration";

// The title line is followed by "Key: value" lines, with one "Fichier: NAME SIZE SHA1" line per
// file, in the form that readInstallIntent parses back.
QByteArray intentText(const std::vector<DeclarationFile>& files, const QString& company, const QString& year)
{
    QByteArray t;
    t += kTitle;
    t += "\nSociété: " + company.toUtf8();
    t += "\nExercice: " + year.toUtf8();
    t += "\nDébut: " + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8();
    for (const DeclarationFile& f : files)
        t += "\nFichier: " + f.name.toUtf8() + ' ' + QByteArray::number(f.content.size()) + ' ' + fingerprint(f.content);
    t += '\n';
    return t;
}

}  // namespace

QString installIntentName()
{
    return QStringLiteral("INSTALLATION_EN_COURS");
}

// A known error gives a French reason followed by the system text in parentheses; any other error
// gives the system text alone. For example, ENOSPC gives "plus d'espace disque (system text)".
QString systemReason(int errorNumber)
{
    QString reason;
    switch (errorNumber) {
    case ENOSPC: reason = QStringLiteral("plus d'espace disque"); break;
    case EDQUOT: reason = QStringLiteral("quota d'espace disque dépassé"); break;
    case EFBIG: reason = QStringLiteral("fichier trop grand : la taille de fichier permise est atteinte"); break;
    case EACCES:
    case EPERM: reason = QStringLiteral("permission refusée"); break;
    case EROFS: reason = QStringLiteral("disque en lecture seule"); break;
    case ENOENT: reason = QStringLiteral("répertoire ou fichier introuvable"); break;
    case ENOTDIR: reason = QStringLiteral("ce n'est pas un répertoire"); break;
    case EISDIR: reason = QStringLiteral("un répertoire porte ce nom"); break;
    case EIO: reason = QStringLiteral("erreur d'entrée-sortie du disque"); break;
    case EMFILE:
    case ENFILE: reason = QStringLiteral("trop de fichiers ouverts"); break;
    default: break;
    }
    const QString system = QString::fromLocal8Bit(std::strerror(errorNumber));
    return reason.isEmpty() ? system : QStringLiteral("%1 (%2)").arg(reason, system);
}

void setInstallStepHook(std::function<void(int renamed)> hook)
{
    stepHook() = std::move(hook);
}

QStringList installFiles(const QString& directory, const std::vector<DeclarationFile>& files, const QString& company,
                         const QString& year, const data::Progress& progress)
{
    checkTargetDirectory(directory);
    const int total = int(files.size());

    // 1. Every file complete and synced, under no name yet.
    std::vector<std::unique_ptr<PendingFile>> pending;
    // An interruption during this loop replaces no file: the pending files have no final name, and
    // no intent file exists yet.
    for (const DeclarationFile& f : files) {
        if (progress)
            progress(QStringLiteral("Écriture de %1").arg(f.name), int(pending.size()), total);
        auto p = std::make_unique<PendingFile>(directory, f.name);
        const QString step = QStringLiteral("Écriture de %1").arg(f.name);
        const int done = int(pending.size());
        // The lambda captures `step` and `done` by reference; both outlive the write call that
        // uses it.
        p->write(f.content, progress ? std::function<void()>([&] { progress(step, done, total); }) : std::function<void()>());
        pending.push_back(std::move(p));
    }

    // 2. The intent file names the set about to be installed.
    const QString placing = QStringLiteral("Mise en place des fichiers");
    int placed = 0;
    // Captures `placed` by reference, so each tick shows the count renamed at that moment.
    const std::function<void()> tick =
        progress ? std::function<void()>([&] { progress(placing, placed, total); }) : std::function<void()>();
    if (tick)
        tick();
    {
        PendingFile intent(directory, installIntentName());
        intent.write(intentText(files, company, year), tick);
        intent.place(noneReplaced());
    }
    // The intent file's name reaches the disk before any final file is replaced. A crash during
    // the renames therefore always leaves a record of the set.
    syncDirectory(directory, noneReplaced(), tick);

    // 3. Each file takes its name.
    QStringList written;
    for (auto& p : pending) {
        // The message lists the final paths already replaced. After two files it reads "...
        // incomplet : déjà remplacés : P1, P2. Relancez la génération."
        QString tail = QStringLiteral(". L'ensemble des fichiers de « %1 » est incomplet").arg(directory);
        tail += written.isEmpty() ? QStringLiteral(" ; aucun fichier n'a encore été remplacé.")
                                  : QStringLiteral(" : déjà remplacés : %1.").arg(written.join(QStringLiteral(", ")));
        tail += QStringLiteral(" Relancez la génération.");
        p->place(tail);
        written << p->path();
        placed = int(written.size());
        if (tick)
            tick();
        if (stepHook())
            stepHook()(int(written.size()));
    }
    // The renames are made durable before the intent file is removed.
    syncDirectory(directory, QString(), tick);

    // 4. The set is complete.
    const QString intentPath = QDir(directory).filePath(installIntentName());
    // The intent file is removed only after every rename has been synced, so its absence means the
    // set was completed or never reached the renames.
    if (::unlink(encoded(intentPath).constData()) != 0)
        fail(QStringLiteral("Les fichiers sont en place mais impossible de supprimer"), intentPath, errno,
             QStringLiteral(". Supprimez-le vous-même : l'ensemble de fichiers est complet."));
    syncDirectory(directory, QString(), tick);
    if (progress)
        progress(QStringLiteral("Fichiers écrits"), total, total);
    return written;
}

// Returns nullopt when there is no intent file. An intent file that exists but cannot be opened
// gives an empty InstallIntent, which incompleteSetMessage reports as a set it cannot name.
std::optional<InstallIntent> readInstallIntent(const QString& directory)
{
    QFile f(QDir(directory).filePath(installIntentName()));
    if (!f.exists())
        return std::nullopt;
    InstallIntent intent;
    if (!f.open(QIODevice::ReadOnly))
        return intent;
    // trimmed() strips a trailing CR and spaces. The title line and any unknown line match no key
    // and are skipped.
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const auto valueOf = [&line](const QString& key) { return line.mid(key.size()).trimmed(); };
        if (line.startsWith(QStringLiteral("Société:"))) {
            intent.company = valueOf(QStringLiteral("Société:"));
        } else if (line.startsWith(QStringLiteral("Exercice:"))) {
            intent.year = valueOf(QStringLiteral("Exercice:"));
        } else if (line.startsWith(QStringLiteral("Début:"))) {
            intent.started = QDateTime::fromString(valueOf(QStringLiteral("Début:")), Qt::ISODate);
        } else if (line.startsWith(QStringLiteral("Fichier:"))) {
            // SkipEmptyParts tolerates repeated spaces. A name containing a space splits into more
            // than three parts, so that line is skipped.
            const QStringList parts = valueOf(QStringLiteral("Fichier:")).split(u' ', Qt::SkipEmptyParts);
            // Only plain names of this directory are taken.
            if (parts.size() == 3 && !parts[0].contains(u'/') && !parts[0].startsWith(u'.'))
                intent.files.push_back({parts[0], parts[1].toLongLong(), parts[2].toLatin1()});
        }
    }
    return intent;
}

// The result is parallel to `files`: index i tells whether files[i] is in place with the recorded
// size and SHA-1.
std::vector<bool> InstallIntent::installed(const QString& directory) const
{
    std::vector<bool> result;
    for (const Entry& e : files) {
        QFile f(QDir(directory).filePath(e.name));
        // Sizes are compared before any hashing. A missing file fails to open, so it counts as not
        // installed.
        bool same = f.size() == e.size && f.open(QIODevice::ReadOnly);
        if (same) {
            QCryptographicHash h(QCryptographicHash::Sha1);
            // addData reads the file to its end and returns false if reading fails.
            same = h.addData(&f) && h.result().toHex() == e.sha1;
        }
        result.push_back(same);
    }
    return result;
}

QString InstallIntent::incompleteSetMessage(const QString& directory) const
{
    // The intent file listed no usable file, or could not be read.
    if (files.empty())
        return QStringLiteral("Le fichier %1 de « %2 » montre qu'une génération des fichiers de déclaration a été "
                              "interrompue pendant leur mise en place, mais il ne dit pas lesquels : l'ensemble de "
                              "fichiers de ce répertoire est peut-être incomplet. Régénérez la déclaration dans ce "
                              "répertoire.")
            .arg(installIntentName(), directory);
    QStringList done, missing, all;
    const std::vector<bool> in = installed(directory);
    for (size_t i = 0; i < files.size(); ++i) {
        all << files[i].name;
        (in[i] ? done : missing) << files[i].name;
    }
    // Every file matches, so the interruption came after the last rename and before the intent
    // file was removed.
    if (missing.isEmpty())
        return QStringLiteral("Le fichier %1 de « %2 » reste d'une génération interrompue juste après la mise en place "
                              "de ses fichiers (%3) : ils sont tous en place, l'ensemble est complet. Vous pouvez "
                              "supprimer %1.")
            .arg(installIntentName(), directory, all.join(QStringLiteral(", ")));
    // A company or year missing from the intent file shows as "?".
    QString m = QStringLiteral("Une génération des fichiers de déclaration (société %1, exercice %2")
                    .arg(company.isEmpty() ? QStringLiteral("?") : company, year.isEmpty() ? QStringLiteral("?") : year);
    if (started.isValid())
        m += QStringLiteral(", commencée le %1").arg(started.toString(QStringLiteral("dd/MM/yyyy à HH:mm")));
    m += QStringLiteral(") a été interrompue pendant la mise en place des fichiers dans « %1 » : l'ensemble est "
                        "incomplet.")
             .arg(directory);
    m += done.isEmpty() ? QStringLiteral(" Aucun fichier n'avait encore été remplacé.")
                        : QStringLiteral(" Déjà remplacés : %1.").arg(done.join(QStringLiteral(", ")));
    if (!missing.isEmpty())
        m += QStringLiteral(" Pas encore remplacés (anciens ou absents) : %1.").arg(missing.join(QStringLiteral(", ")));
    // Every file of the set is listed, because the set has to be regenerated as a whole.
    m += QStringLiteral(" Fichiers à régénérer : %1.").arg(all.join(QStringLiteral(", ")));
    return m;
}

}  // namespace declaration
