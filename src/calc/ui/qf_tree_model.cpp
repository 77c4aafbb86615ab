/*
 * Presents the rows of a TQfTree as a flat Qt table and builds the panel that shows it. The model
 * keeps no cell text: data reads m_rows, and setData checks a value, writes it there and reports
 * through onEdited or onRefused. m_shownRows is the line count the views have been told of and
 * changes only in reload, so whoever adds or removes lines must call reload or showTree
 * afterwards.
 */
#include "qf_tree_model.h"

#include "band_header.h"
#include "cell_tree_view.h"
#include "numfmt.h"
#include "uconst.h"

#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// The first two columns hold the number and the fee class as text; from column 2 on, cells are
// checked, aligned and formatted as rates.
bool isRateColumn(int c) { return c >= 2; }

// A rate cell takes a finite number or nothing (stored as 0).
bool isRateText(const QString& t)
{
    if (t.isEmpty())
        return true;
    bool ok = false;
    const double v = numfmt::TextToFloat(t, &ok);
    return ok && std::isfinite(v);
}

}  // namespace

// ---------------------------------------------------------------- model

QModelIndex TQfTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // The table has no nesting, so a valid parent has no children. Rows are bounded by
    // m_shownRows, not by the live count in m_rows, to agree with what the views were last told.
    if (parent.isValid() || row < 0 || row >= m_shownRows || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

int TQfTreeModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_shownRows; }

int TQfTreeModel::columnCount(const QModelIndex&) const { return int(TQfTree::columnNames().size()); }

QVariant TQfTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QString col = TQfTree::columnNames()[index.column()];
    const QString t = m_rows.text(index.row(), col);
    // The editor gets the stored text, so a rate shown blank opens as its stored 0 and a rounded
    // rate opens with all its digits.
    if (role == Qt::EditRole)
        return t;
    if (role == Qt::DisplayRole) {
        // A rate of 0 is shown blank; the stored value stays 0.
        bool ok = false;
        if (!isRateColumn(index.column()) || t.isEmpty())
            return t;
        const double v = numfmt::TextToFloat(t, &ok);
        if (!ok)
            return t;
        // The test is on the stored value, before rounding. With two places, 0 is blank, 1.5 shows
        // as 1.50 and 0.001 shows as 0.00; with negative places 1.5 stays as stored.
        if (v == 0)
            return QString();
        return m_ratePlaces >= 0 ? QString::number(v, 'f', m_ratePlaces) : t;
    }
    if (role == Qt::TextAlignmentRole && isRateColumn(index.column()))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TQfTreeModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return {};
    const QString c = TQfTree::tableColumn(TQfTree::columnNames()[section]);
    if (c == QStringLiteral("费率编号"))
        return QStringLiteral("编号");
    // These four columns are the group totals. The band above already carries the group name, so
    // the heading under it only says that it is the total.
    if (c == QStringLiteral("其他工程费1") || c == QStringLiteral("其他工程费2") || c == QStringLiteral("规费") ||
        c == QStringLiteral("企业管理费"))
        return QStringLiteral("合计");
    return c;
}

Qt::ItemFlags TQfTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() != 0 && !m_readOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TQfTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The conditions of flags are tested again because setData can be called directly, without a
    // view that respects the flags.
    if (!index.isValid() || role != Qt::EditRole || index.column() == 0 || m_readOnly)
        return false;
    const QString col = TQfTree::columnNames()[index.column()];
    const QString text = value.toString().trimmed();
    // The comparison is made after trimming, so leaving a cell unchanged or adding only outer
    // spaces triggers no signal and no onEdited.
    if (m_rows.text(index.row(), col) == text)
        return false;
    if (isRateColumn(index.column()) && !isRateText(text)) {
        // Refused before it reaches the line: nothing stored, no group re-summed with it, and
        // the model left as it is while the cell editor is still open. The page says why once
        // the editor has closed.
        if (onRefused)
            onRefused(index.row(), col, text);
        return false;
    }
    // The text is stored before the signal because views read it back through data. The signal
    // covers this one cell; if onEdited alters other cells, they need a reload to be repainted.
    m_rows.setText(index.row(), col, text);
    emit dataChanged(index, index);
    if (onEdited)
        onEdited(index.row(), col);
    return true;
}

void TQfTreeModel::setRatePlaces(int places)
{
    // The cap comes before the comparison, so going from 15 to 20 counts as no change. Negative
    // values pass through and keep their meaning.
    places = std::min(places, 15);
    if (places == m_ratePlaces)
        return;
    m_ratePlaces = places;
    // Only the shown form of the rate columns changes, so the signal is limited to columns from 2
    // on and to the display role. With no rows there is no valid corner index to send.
    if (m_shownRows > 0)
        emit dataChanged(index(0, 2), index(m_shownRows - 1, columnCount() - 1), {Qt::DisplayRole});
}

void TQfTreeModel::reload()
{
    // Same lines: repaint them in place, so an open cell editor is never pulled from under the
    // view; other lines: rebuild.
    if (m_rows.rowCount() == m_shownRows) {
        if (m_shownRows > 0)
            emit dataChanged(index(0, 0), index(m_shownRows - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    // The count may change only between the begin and end calls, as Qt requires for a reset; views
    // then drop their old indexes.
    m_shownRows = m_rows.rowCount();
    endResetModel();
}

const QList<QPair<QString, QStringList>>& TQfTreeModel::Bands()
{
    static const QList<QPair<QString, QStringList>> bands = [] {
        QList<QPair<QString, QStringList>> l;
        for (const QString& g : {QStringLiteral("其他工程费1"), QStringLiteral("其他工程费2"), QStringLiteral("规费"),
                                 QStringLiteral("企业管理费")}) {
            // Each band lists its member columns first and the group total last. The names get the
            // TreeQF prefix so that they can be looked up in TQfTree::columnNames.
            QStringList cols;
            for (const QString& m : TMainfeilv::GroupMembers(g))
                cols << QStringLiteral("TreeQF") + m;
            cols << QStringLiteral("TreeQF") + g;
            l << qMakePair(g, cols);
        }
        return l;
    }();
    return bands;
}

// ---------------------------------------------------------------- panel

TQfTreePanel::TQfTreePanel(TQfTree& rows, QWidget* parent) : QWidget(parent)
{
    auto* rl = new QVBoxLayout(this);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    TreeQF = new TCellTreeView(this);
    TreeQF->setObjectName(QStringLiteral("TreeQF"));
    TreeQF->setRootIsDecorated(false);
    TreeQF->setSortingEnabled(false);
    TreeQF->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeQF->setSelectionBehavior(QAbstractItemView::SelectRows);
    QPalette pal = TreeQF->palette();
    pal.setColor(QPalette::Highlight, QColor::fromRgb(UConst::SelectBGColor));
    pal.setColor(QPalette::HighlightedText, QColor::fromRgb(UConst::SelectFontColor));
    TreeQF->setPalette(pal);
    // The model is owned by the panel but holds only a reference to rows, so rows must outlive the
    // panel.
    QfModel = new TQfTreeModel(rows, this);
    TreeQF->setModel(QfModel);
    TreeQF->header()->setStretchLastSection(false);
    TreeQF->header()->setSectionsMovable(false);
    TreeQF->setColumnWidth(0, 30);
    TreeQF->setColumnWidth(1, 100);
    for (int c = 2; c < QfModel->columnCount(); ++c)
        TreeQF->setColumnWidth(c, 62);
    TreeQFFixed = (new TFrozenColumns(TreeQF, 2))->view();
    QList<TBand> bands;
    for (const auto& b : TQfTreeModel::Bands()) {
        TBand band{b.first, {}};
        // The band strip works with section numbers, so the names are turned into column positions
        // here; a name missing from columnNames would give -1.
        for (const QString& c : b.second)
            band.sections << TQfTree::columnNames().indexOf(c);
        bands << band;
    }
    BandHeader = new TBandHeader(TreeQF, bands, 2, this);
    rl->addWidget(BandHeader);
    rl->addWidget(TreeQF);
}

void TQfTreePanel::showTree()
{
    // The position is taken before reload because a reset clears the current cell. Afterwards only
    // its row and column numbers are used to make a fresh index, and if that row no longer exists
    // no cell is restored.
    const QModelIndex cur = TreeQF->currentIndex();
    QfModel->reload();
    if (cur.isValid() && cur.row() < QfModel->rowCount())
        TreeQF->setCurrentIndex(QfModel->index(cur.row(), cur.column()));
}
