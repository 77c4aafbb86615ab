#pragma once
// Statement batches of the item operations: each distinct statement is prepared once and run
// with bound values for every row, all in one transaction (joining the caller's when one is
// open). The first failing row is told in plain words (the statement goes to the log) and the
// others go on, which is the batch runner's policy for the in-memory project.

#include "db/database.h"
#include "tree_depth.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <utility>
#include <vector>

class TTreeList;
class TTreeNode;

class TSqlBatch {
public:
    // step names what the batch does in the message of its first failure.
    explicit TSqlBatch(db::Connection& conn, const QString& step = {}) : m_conn(conn), m_step(step) {}
    void add(const QString& sql, const QVariantList& values = {});
    int size() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    // Runs and empties the batch; returns the number of rows that failed.
    int run();

private:
    struct Row {
        int statement;
        QVariantList values;
    };
    db::Connection& m_conn;
    QString m_step;
    QHash<QString, int> m_index;
    std::vector<QString> m_sql;
    std::vector<Row> m_rows;
};

namespace items {

// Cell text of a database value (doubles shortest, NULL empty).
inline QString txt(const QVariant& v) { return db::toText(v); }
// Zero-padded order text ("0007").
QString pad(qint64 value, int width);
// Whether a cell holds what pad gives for a value of zero or more (compared without making the
// text).
bool holdsNumber(QStringView cell, qint64 value, int width);
// A number cell as a bound value: blank is 0. ok=false when the text is not a number.
QVariant number(const QString& text, bool* ok);
// A key cell (integer) as a bound value; text that is not an integer stays text.
QVariant key(const QString& text);
// The project code of the project held by the connection (1 when it holds no bill), for
// statements of operations that are not given it: keyed lookups need it first in the key.
QVariant projectCode(db::Connection& conn);
// Inserts the database row of a row just added to a grid or tree; the row goes again when the
// insert fails (the failure is shown), so that no grid shows a row the database does not hold.
bool insertNewRow(db::Connection& conn, TTreeList& grid, TTreeNode* row, const QString& sql,
                  const QVariantList& params);
// Pairs (data-set column, tree column) for the columns both hold, skip left out; and one row of
// the data set written into a tree row through such pairs.
std::vector<std::pair<int, int>> columnPairs(const db::DataSet& ds, const TTreeList& tree, const QStringList& skip = {});
void fillRow(TTreeNode* n, const db::DataSet& ds, int r, const std::vector<std::pair<int, int>>& pairs);
// Fills a flat grid from a query (repainting suspended): every result column that the grid
// has a column of the same name for fills that column.
void fillGrid(db::Connection& conn, TTreeList& grid, const QString& sql, const QVariantList& params);
// The same from rows already read; with focusFirst the first row (if any) is focused.
void fillGrid(TTreeList& grid, const db::DataSet& ds, bool focusFirst = false);
// Makes a bill row the last bill child of parent (null: the last root): it goes before the
// parent's quota rows, where a fresh load of the tree would show it.
void placeAsLastBill(TTreeList& tree, TTreeNode* node, TTreeNode* parent);

// Adds the rows of a tree table read in depth-first order (by ORDER_ID) under the row their
// parent code names: the parent of the previous row when the code is the same, else the row
// added last or one of its ancestors whose key is the code. A row whose parent is none of these
// (an orphan, a row stored before its parent) becomes a root (TreeDepth::Path is the rule).
class TDepthFirstAdder {
public:
    explicit TDepthFirstAdder(TTreeList& tree) : m_tree(tree) {}
    // The new row, the last child of its parent (which is expanded) or the last root; nullptr,
    // and nothing added, when it would lie deeper than TreeDepth::kMaxLevels.
    TTreeNode* add(const QString& key, const QString& parentId);

private:
    TTreeList& m_tree;
    TreeDepth::Path m_path;
    std::vector<TTreeNode*> m_nodes;  // the rows of m_path
};

}  // namespace items
