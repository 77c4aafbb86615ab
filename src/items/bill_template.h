#pragma once
// The bill-template editor's logic: a template file ("*.qd", table 清单表) as an in-memory copy,
// its tree TreeQ (columns ID PARENT_ID LEVE ORDER_ID 编号 名称 单位 代号 计算公式 固定ID), cell
// edits, moves, depth-first renumbering, the write-back through TLibraryCopy, and the import of
// a BillsTree table. Stateless: every operation receives the copy and the tree.

#include "db/database.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class TTreeList;
class TTreeNode;
class TBillsTreeSource;

class TBillTemplate {
public:
    static QStringList Columns();
    // The templates of the data folder ("*.qd" in sysdata/清单范本, any case): name and full path.
    static std::vector<std::pair<QString, QString>> Files();
    static const QStringList& SavedTables();  // 清单表

    // A copy of the template; throws db::Error when the file cannot be read, is damaged or has
    // no 清单表.
    static db::Connection Open(const QString& path);

    // Fills the tree from 清单表 by ORDER_ID: each row under its parent wherever that stands;
    // a row whose parent is missing, or whose parent links run in a circle, at the top level.
    static void AddTree(db::Connection& mem, TTreeList& TreeQ);

    // A cell of the row was edited: its six texts are written.
    static bool SaveRow(db::Connection& mem, TTreeNode* node);
    // The summary code was chosen: 代号 and 计算公式 are written.
    static bool SaveDaihao(db::Connection& mem, TTreeNode* node);
    // Empties the template after "确定删除" is answered Yes.
    static bool Clear(db::Connection& mem, TTreeList& TreeQ);
    // The focused row one place up / down among its siblings (the table follows on saving).
    static bool MoveUp(TTreeList& TreeQ);
    static bool MoveDown(TTreeList& TreeQ);

    // ORDER_ID 1..n in depth-first order, LEVE the depth (1 for the top level) and PARENT_ID the
    // row's parent in the tree (-1 at the top level), for every row; one transaction.
    static bool SaveOrder(db::Connection& mem, TTreeList& TreeQ);
    // The order, then the copy back into the file, all or nothing. A file that is gone is
    // reported and not created. False after showing the failure.
    static bool Save(db::Connection& mem, TTreeList& TreeQ, const QString& path);

    // Reads the whole source, checks it, then replaces 清单表 in one transaction, siblings in
    // the order of their NextID chains, and rebuilds the tree. Rows with an empty ID are
    // skipped; rows whose ID or ParentID is not an integer, or whose ID repeats, are skipped and
    // reported. False (with a message) when the source cannot be read or holds no row to import:
    // nothing changes then.
    static bool Import(db::Connection& mem, TBillsTreeSource& source, TTreeList& TreeQ);
};
