#include "ui/SelectionDialog.h"

#include "ui/Messages.h"

#include <QVBoxLayout>

namespace ui {

void handOverRecord(app::SelectionHandOver& h, const data::Dataset&)
{
    h.ValeurSelection = 1000;
}

void handOverType(app::SelectionHandOver& h, const data::Dataset& ds)
{
    h.DrapeauType = 1000;
    h.ValeurSelection = ds.value(QStringLiteral("NUMEROTYPE")).toInt();
    h.TauxSelection = ds.value(QStringLiteral("TAUX")).toDouble();
}

bool takeRecordPick(app::SelectionHandOver& h)
{
    if (h.ValeurSelection != 1000)
        return false;
    h.ValeurSelection = 5;
    return true;
}

bool takeTypePick(app::SelectionHandOver& h)
{
    if (h.DrapeauType != 1000)
        return false;
    h.DrapeauType = 5;
    return true;
}

SelectionDialog::SelectionDialog(SelectionSpec description, app::SelectionHandOver& handOver, QWidget* parent)
    : QDialog(parent), m_spec(std::move(description)), m_handOver(handOver)
{
    setWindowTitle(m_spec.caption);
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose, false);
    BrowseSpec b;
    b.caption = m_spec.caption;
    b.banner = m_spec.banner;
    b.dataset = m_spec.dataset;
    b.select = m_spec.select;
    b.columns = m_spec.columns;
    b.resetColumns = m_spec.resetColumns;
    b.searchColumns = m_spec.searchColumns;
    b.hasSearch = !m_spec.searchColumns.empty();
    b.titleClickSorts = !m_spec.select.isEmpty();
    // The dataset keeps its statement and its row when the dialog closes.
    b.closeDatasetOnClose = false;
    b.keepStatementOnOpen = true;
    b.onActivate = [this](RecordBrowser&) { pickCurrent(); };
    m_browser = new RecordBrowser(b, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(720, 480);

    // A row still being entered in another window of the same dataset is
    // stored before the picker's statement replaces the list; when it is
    // refused, the message shows and the list stays as it was.
    if (!m_spec.openSql.isEmpty() && m_browser->storeEditedRow()) {
        data::Dataset* ds = m_spec.dataset;
        guarded(this, [&] {
            ds->close();
            ds->setSql(m_spec.openSql);
            ds->setParams({});
            ds->open();
        });
    }
}

void SelectionDialog::pickCurrent()
{
    data::Dataset* ds = m_spec.dataset;
    if (!ds->isOpen() || ds->recNo() < 0)
        return;
    if (m_spec.handOver)
        m_spec.handOver(m_handOver, *ds);
    accept();
}

}  // namespace ui
