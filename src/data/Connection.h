// The main connection of the program and its shared transaction.
#pragma once

#include "data/Upgrade.h"
#include "data/fb.h"

#include <QObject>
#include <QString>

#include <memory>

namespace data {

class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;  // commits the shared transaction, then detaches

    void setDatabaseName(const QString& path) { m_databaseName = path; }
    const QString& databaseName() const { return m_databaseName; }
    void setOptions(const fb::ConnectOptions& options) { m_options = options; }
    const fb::ConnectOptions& options() const { return m_options; }

    // Attaches to the database (nothing when already attached). A database
    // held by another process gives a French message before the server's.
    void open();
    // Commits the shared transaction when active and detaches.
    void close();
    // The program's own database: each open first applies the upgrade steps
    // the database has not seen yet (data/Upgrade.h). Off for outside
    // databases (payroll, older files read for an import).
    void setUpgradeOnOpen(bool on) { m_upgradeOnOpen = on; }
    // What the upgrade of the last open applied (empty when nothing).
    const UpgradeReport& upgradeReport() const { return m_upgradeReport; }
    bool isOpen() const { return m_att != nullptr; }
    // Increases each time the connection is opened: statements prepared on an
    // earlier attachment must be prepared again.
    int generation() const { return m_generation; }

    fb::Attachment& attachment();        // opens on demand
    fb::Transaction& transaction();      // IBTransaction1, opened on demand

    // Commit convention of every save: a commit that keeps the transaction
    // and its cursors. Inside a Batch, the commit is deferred to the end of
    // the batch.
    void commitRetaining();
    // A hard commit or rollback ends the transaction; every dataset open on it
    // is closed (its cursor would be invalid).
    void commit();
    void rollback();
    bool inBatch() const { return m_batchDepth > 0; }

    // Bulk work: the saves made while a Batch lives are committed once, at
    // its end. On an exception, KeepDone commits what was stored before it;
    // AllOrNothing rolls the batch's work back (pending work of earlier saves
    // is committed when the batch starts, so that only the batch is undone).
    class Batch {
    public:
        enum class OnFailure { KeepDone, AllOrNothing };
        explicit Batch(Connection& c, OnFailure mode = OnFailure::KeepDone);
        ~Batch() noexcept(false);
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Connection& m_c;
        OnFailure m_mode;
        int m_exceptions;
    };

    // Whether an error says that another process holds the database.
    static bool isLockedByAnotherProcess(const fb::Error& e);
    // The error of an attachment that failed, in French, naming the file the
    // user gave ("La base de données de la paie" as `what`), the server's
    // text after it.
    static fb::Error openError(const QString& what, const QString& path, const fb::Error& e);

signals:
    // Emitted before a hard commit or rollback ends the shared transaction.
    void transactionEnding();

private:
    QString m_databaseName;
    fb::ConnectOptions m_options;
    std::unique_ptr<fb::Attachment> m_att;
    std::unique_ptr<fb::Transaction> m_tra;
    int m_generation = 0;
    int m_batchDepth = 0;
    bool m_pendingCommit = false;
    bool m_upgradeOnOpen = false;
    UpgradeReport m_upgradeReport;
};

}  // namespace data
