// A dataset shown in a grid: rows fetched on demand, the current row kept in
// step with the dataset.
#pragma once

#include "data/Dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <functional>

namespace data {

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(Dataset* dataset, QObject* parent = nullptr);

    Dataset* dataset() const { return m_ds; }
    // The fields shown, in order (all the dataset's fields when empty).
    void setFields(const QStringList& fields);
    const QStringList& fields() const { return m_fields; }
    void setHeader(int column, const QString& title);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    // Fetches the next block. A failure (the server refuses a row while the
    // grid scrolls) cannot go through the view that asked: the rows read so
    // far stay, nothing more is fetched, and fetchFailed() says why.
    void fetchMore(const QModelIndex& parent) override;

signals:
    // A French message naming the rows that could not be read, then the
    // server's text.
    void fetchFailed(const QString& message);

private:
    int fieldOf(int column) const;
    void rebuild();
    void notifying(const std::function<void()>& end);

    QPointer<Dataset> m_ds;
    QStringList m_fields;
    QStringList m_shownFields;
    QHash<int, QString> m_headers;
    int m_rows = 0;
    bool m_inFetch = false;
    bool m_notifying = false;
};

}  // namespace data
