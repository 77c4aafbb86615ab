#include "items_sql.h"

#include "numfmt.h"
#include "public_var.h"
#include "tree_list.h"

#include <algorithm>
#include <charconv>
#include <limits>

void TSqlBatch::add(const QString& sql, const QVariantList& values)
{
    auto it = m_index.constFind(sql);
    int idx;
    if (it == m_index.constEnd()) {
        idx = int(m_sql.size());
        m_sql.push_back(sql);
        m_index.insert(sql, idx);
    } else {
        idx = it.value();
    }
    m_rows.push_back(Row{idx, values});
}

int TSqlBatch::run()
{
    if (m_rows.empty())
        return 0;
    int failed = 0;
    const bool own = !m_conn.inTransaction();
    if (own)
        m_conn.exec(QStringLiteral("begin"));
    std::vector<std::unique_ptr<db::Statement>> prepared(m_sql.size());
    for (const Row& r : m_rows) {
        auto& st = prepared[size_t(r.statement)];
        try {
            if (!st)
                st = std::make_unique<db::Statement>(m_conn.prepare(m_sql[size_t(r.statement)]));
            st->reset();
            st->bindAll(r.values);
            st->exec();
        } catch (const db::Error& e) {
            // The first failure is told; the rows after it failing alike are not told again.
            if (failed++ == 0)
                TPublicVar::ShowFailed(m_step.isEmpty() ? QStringLiteral("写入数据") : m_step, e,
                                       m_sql[size_t(r.statement)], r.values);
        }
    }
    prepared.clear();
    m_rows.clear();
    if (own)
        TPublicVar::CommitOrRollback(m_conn);
    return failed;
}

namespace items {

QString pad(qint64 value, int width)
{
    // Renumbering makes one text for every row it moves: the usual case is made in one allocation.
    if (value < 0 || value > std::numeric_limits<int>::max())
        return TPublicVar::FormatInteger(int(value), width, QStringLiteral("0"));
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const qsizetype len = end - digits;
    const qsizetype zeros = std::max<qsizetype>(0, width - len);
    QString s(zeros + len, Qt::Uninitialized);
    QChar* p = s.data();
    for (qsizetype i = 0; i < zeros; ++i)
        p[i] = QLatin1Char('0');
    for (qsizetype i = 0; i < len; ++i)
        p[zeros + i] = QLatin1Char(digits[i]);
    return s;
}

bool holdsNumber(QStringView cell, qint64 value, int width)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const qsizetype len = end - digits;
    const qsizetype zeros = std::max<qsizetype>(0, width - len);
    if (cell.size() != zeros + len)
        return false;
    const QChar* p = cell.constData();
    for (qsizetype i = 0; i < zeros; ++i)
        if (p[i] != QLatin1Char('0'))
            return false;
    for (qsizetype i = 0; i < len; ++i)
        if (p[zeros + i] != QLatin1Char(digits[i]))
            return false;
    return true;
}

QVariant number(const QString& text, bool* ok)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        if (ok)
            *ok = true;
        return 0.0;
    }
    bool good = false;
    const double v = numfmt::TextToFloat(t, &good);
    if (ok)
        *ok = good;
    return good ? QVariant(v) : QVariant(t);
}

QVariant key(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(v) : QVariant(text.trimmed());
}

QVariant projectCode(db::Connection& conn)
{
    try {
        const QVariant v = conn.scalar(QStringLiteral("select project_code from 项目清单表 limit 1"));
        if (!v.isNull())
            return v;
    } catch (const db::Error&) {
    }
    return 1;
}

bool insertNewRow(db::Connection& conn, TTreeList& grid, TTreeNode* row, const QString& sql,
                  const QVariantList& params)
{
    const bool ok = TPublicVar::ExeCuteSQL(conn, sql, params);
    if (!ok)
        grid.remove(row);
    return ok;
}

}  // namespace items

namespace items {

void placeAsLastBill(TTreeList& tree, TTreeNode* node, TTreeNode* parent)
{
    // Quota rows close the children of a bill: the row goes before the run of quota rows at
    // the end, found from the back so that long lists of bills cost nothing extra.
    const int kind = tree.col(QStringLiteral("类别"));
    TTreeNode* firstQuota = nullptr;
    if (parent) {
        for (int i = parent->childCount() - 1; i >= 0; --i) {
            TTreeNode* c = parent->child(i);
            if (c == node)
                continue;
            if (c->text(kind) != QStringLiteral("定"))
                break;
            firstQuota = c;
        }
    }
    if (firstQuota)
        tree.moveBefore(node, firstQuota);
    else if (node->parent() != parent || node->nextSibling())
        tree.moveAsLastChild(node, parent);
}

TTreeNode* TDepthFirstAdder::add(const QString& key, const QString& parentId)
{
    if (m_path.parentOf(parentId) + 2 > TreeDepth::kMaxLevels)
        return nullptr;
    const int p = m_path.add(key, parentId);
    TTreeNode* parent = p >= 0 ? m_nodes[size_t(p)] : nullptr;
    TTreeNode* n = m_tree.add(parent);
    if (parent)
        parent->expand();
    m_nodes.resize(size_t(p + 1));
    m_nodes.push_back(n);
    return n;
}

}  // namespace items

namespace items {

std::vector<std::pair<int, int>> columnPairs(const db::DataSet& ds, const TTreeList& tree, const QStringList& skip)
{
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < ds.columnCount(); ++i) {
        const QString name = ds.columns().at(i);
        if (skip.contains(name, Qt::CaseInsensitive))
            continue;
        const int c = tree.columnIndex(name);
        if (c >= 0)
            out.emplace_back(i, c);
    }
    return out;
}

void fillRow(TTreeNode* n, const db::DataSet& ds, int r, const std::vector<std::pair<int, int>>& pairs)
{
    const auto& row = ds.row(r);
    for (const auto& [i, c] : pairs)
        n->setText(c, txt(row[size_t(i)]));
}

namespace {

// Whether a flat grid holds the rows of ds already, every cell as it would be filled, in their
// order.
bool sameRows(const TTreeList& grid, const db::DataSet& ds, const std::vector<std::pair<int, int>>& pairs)
{
    if (grid.count() != ds.rowCount() || grid.topCount() != grid.count())
        return false;
    const int columns = grid.columnCount();
    std::vector<QString> values(static_cast<size_t>(columns));
    const std::vector<TTreeNode*>& rows = grid.rows();
    for (int r = 0; r < ds.rowCount(); ++r) {
        std::fill(values.begin(), values.end(), QString());
        const auto& row = ds.row(r);
        for (const auto& [i, c] : pairs)
            values[size_t(c)] = txt(row[size_t(i)]);
        for (int c = 0; c < columns; ++c)
            if (rows[size_t(r)]->cell(c) != values[size_t(c)])
                return false;
    }
    return true;
}

}  // namespace

void fillGrid(db::Connection& conn, TTreeList& grid, const QString& sql, const QVariantList& params)
{
    // A row of a bill read again (ITEM_CODE and ID) keeps the focus it had: the grid is refilled
    // after a stored edit, and the estimator goes on from the row he stood on.
    const int itemCol = grid.columnIndex(QStringLiteral("ITEM_CODE")), idCol = grid.columnIndex(QStringLiteral("ID"));
    QString wasItem, wasId;
    if (const TTreeNode* f = grid.focused(); f && itemCol >= 0 && idCol >= 0) {
        wasItem = f->text(itemCol);
        wasId = f->text(idCol);
    }
    db::DataSet ds;
    const bool read = TPublicVar::GetDataSet(conn, sql, &ds, params);
    TTreeUpdate update(grid);
    if (!read) {
        grid.clear();
        return;
    }
    const auto pairs = columnPairs(ds, grid);
    // The same rows read again as they stand (the bill's grids after an edit elsewhere or a
    // recalculation that left them alone): the grid is left as it is. A new list reaches the view
    // as a reset, which lays it out, fits its columns and paints its header and rows anew. Rows
    // that changed are filled anew as before: the reset also closes an editor open on them,
    // which a change told cell by cell would fill with the stored text under the estimator's keys.
    if (sameRows(grid, ds, pairs))
        return;
    grid.clear();
    for (int r = 0; r < ds.rowCount(); ++r) {
        TTreeNode* n = grid.add();
        fillRow(n, ds, r, pairs);
        if (!wasId.isEmpty() && !grid.focused() && n->text(itemCol) == wasItem && n->text(idCol) == wasId)
            grid.setFocused(n);
    }
}

void fillGrid(TTreeList& grid, const db::DataSet& ds, bool focusFirst)
{
    {
        TTreeUpdate update(grid);
        grid.clear();
        const auto pairs = columnPairs(ds, grid);
        for (int r = 0; r < ds.rowCount(); ++r)
            fillRow(grid.add(), ds, r, pairs);
    }
    if (focusFirst && grid.first())
        grid.setFocused(grid.first());
}

}  // namespace items
