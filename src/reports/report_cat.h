#pragma once
// The report categories of the library (table 报表分类) as the category editor shows them: a flat
// list with the columns 分类ID, 分类名称 and ORDER_ID. Every operation writes the library at once
// (the editor has nothing to save later); a failure is shown and leaves list and file as they were.

#include "db/database.h"
#include "tree_list.h"

#include <memory>

class TReportCatList {
public:
    static std::unique_ptr<TTreeList> MakeList();
    // Clears the list and reads the categories in ORDER_ID order.
    static void LoadCat(db::Connection& conn, TTreeList& list);
    // Every entry's ORDER_ID := its position + 1, written for every entry in one transaction.
    static bool SaveOrder(db::Connection& conn, TTreeList& list);
    // "添加": "新增分类" at the end with the largest 分类ID + 1.
    static bool Add(db::Connection& conn, TTreeList& list);
    // Renaming an entry (any text, the empty one included).
    static bool Rename(db::Connection& conn, TTreeNode* node, const QString& name);
    // "删除": the focused category with its folders, reports and templates, after the question;
    // category 1 is never deleted (nothing is said).
    static bool Delete(db::Connection& conn, TTreeList& list);
    // "上移" / "下移": the focused entry, then SaveOrder.
    static void MoveUp(db::Connection& conn, TTreeList& list);
    static void MoveDown(db::Connection& conn, TTreeList& list);
};
