#pragma once
// A project in memory with the full schema, its parameter row and two fee classes, plus
// helpers to put bills and quotas into it and to compare the bill tree with the database.

#include "create_pro_database.h"
#include "item_trees.h"
#include "public_var.h"
#include "main_item.h"
#include "test_support.h"
#include "update_databse_new.h"

#include <QStringList>

class ItemsTest : public TarvoTest {
protected:
    void SetUp() override;

    // A bill row; order is its depth-first position (8 digits are written).
    void bill(int code, int parent, int leve, int order, const QString& no = {}, double qty = 0, double price = 0,
              const QString& daihao = {}, const QString& formula = {});
    // A quota row of a bill.
    void quota(int item, int id, int order, const QString& no = {}, const QString& formula = QStringLiteral("1"),
               double qty = 1, int fee = 16);
    // The small bill tree most tests start from:
    // 1 ─ 2 (quotas 2.1, 2.2)
    //   ├ 3
    //   └ 4
    // 5
    void standard()
    {
        bill(1, -1, 1, 1);
        bill(2, 1, 2, 2, {}, 10);
        bill(3, 1, 2, 3);
        bill(4, 1, 2, 4);
        bill(5, -1, 1, 5);
        quota(2, 1, 1);
        quota(2, 2, 2);
    }
    QString one(const QString& sql);  // first value as text
    double num(const QString& sql);
    int count(const QString& sql) { return int(num(sql)); }
    // Counts the updates of a table from now on (through a temporary trigger).
    void countUpdates(const QString& table);
    int updates(const QString& table);

    // Shape of a tree: "code:level" per row in depth-first order, quotas as "code.id:level".
    static QString shape(TTreeList& tree);
    // The tree as a fresh load from the database would show it.
    QString dbShape(bool quotasUp);
    // Every bill row's LEVE, ORDER_ID and PARENT_ID cells agree with the database and with
    // the tree's own shape; ORDER_ID sorts rows in the tree's order.
    void expectInStep(TTreeList& tree, bool quotasUp);

    TTreeNode* find(TTreeList& tree, const QString& code, const QString& id = {});

    db::Connection conn = db::Connection::memory();
    std::unique_ptr<TTreeList> tree = ItemTrees::MakeTreeMitem();
    const QString pc = QStringLiteral("1");
};
