#include "report_cat.h"
#include "db/data_file.h"

#include "message_box.h"
#include "public_var.h"

namespace {

void showFailure(const db::Error& e)
{
    TMessageBox::ShowMessage(db::plainText(e));
}

TPublicVar::SiblingOps<TTreeNode*> siblingOps(TTreeList& list)
{
    return {[](TTreeNode* n) { return n->prevSibling(); }, [](TTreeNode* n) { return n->nextSibling(); },
            [&list](TTreeNode* n, TTreeNode* before) { list.moveBefore(n, before); }};
}

}  // namespace

std::unique_ptr<TTreeList> TReportCatList::MakeList()
{
    auto t = std::make_unique<TTreeList>(
        QStringLiteral("TreeCat"), QStringList{QStringLiteral("分类ID"), QStringLiteral("分类名称"), QStringLiteral("ORDER_ID")});
    t->setColumnVisible(QStringLiteral("分类ID"), false);
    t->setColumnVisible(QStringLiteral("ORDER_ID"), false);
    return t;
}

void TReportCatList::LoadCat(db::Connection& conn, TTreeList& list)
{
    db::DataSet ds;
    try {
        ds = conn.query(QStringLiteral(" Select 分类ID,分类名称,ORDER_ID From 报表分类   order by ORDER_ID "));
    } catch (const db::Error& e) {
        showFailure(e);
        return;
    }
    TTreeUpdate upd(list);
    list.clear();
    for (int r = 0; r < ds.rowCount(); ++r) {
        TTreeNode* n = list.add();
        for (const char* c : {"分类ID", "分类名称", "ORDER_ID"})
            n->setText(QString::fromUtf8(c), ds.text(r, QString::fromUtf8(c)));
    }
    if (!list.isEmpty())
        list.setFocused(list.first());
}

bool TReportCatList::SaveOrder(db::Connection& conn, TTreeList& list)
{
    try {
        db::Transaction t(conn);
        db::Statement st = conn.prepare(QStringLiteral("update 报表分类 set order_id=? where 分类id=?"));
        for (TTreeNode* n : list.rows()) {
            st.reset();
            st.bindAll({n->absoluteIndex() + 1, n->text(QStringLiteral("分类ID")).toLongLong()});
            st.exec();
        }
        t.commit();
    } catch (const db::Error& e) {
        showFailure(e);
        return false;
    }
    for (TTreeNode* n : list.rows())
        n->setText(QStringLiteral("ORDER_ID"), QString::number(n->absoluteIndex() + 1));
    return true;
}

bool TReportCatList::Add(db::Connection& conn, TTreeList& list)
{
    try {
        const qint64 id = TPublicVar::getMaxID(conn, QStringLiteral("报表分类"), QStringLiteral("分类ID"));
        conn.exec(QStringLiteral("insert into 报表分类(分类id,分类名称) values(?,'新增分类')"), {id});
        TTreeNode* n = list.add();
        n->setText(QStringLiteral("分类ID"), QString::number(id));
        n->setText(QStringLiteral("分类名称"), QStringLiteral("新增分类"));
        list.setFocused(n);
    } catch (const db::Error& e) {
        showFailure(e);
        return false;
    }
    return SaveOrder(conn, list);
}

bool TReportCatList::Rename(db::Connection& conn, TTreeNode* node, const QString& name)
{
    if (!node)
        return false;
    try {
        conn.exec(QStringLiteral("update 报表分类 set 分类名称=? where 分类id=?"),
                  {name, node->text(QStringLiteral("分类ID")).toLongLong()});
    } catch (const db::Error& e) {
        showFailure(e);
        return false;
    }
    node->setText(QStringLiteral("分类名称"), name);
    return true;
}

bool TReportCatList::Delete(db::Connection& conn, TTreeList& list)
{
    TTreeNode* n = list.focused();
    if (!n || n->text(QStringLiteral("分类ID")).toLongLong() == 1)
        return false;
    if (TMessageBox::ShowYesNo(QStringLiteral("确定删除此分类及分类下的报表吗？")) != MsgResult::Yes)
        return false;
    const qint64 id = n->text(QStringLiteral("分类ID")).toLongLong();
    try {
        db::Transaction t(conn);
        conn.exec(QStringLiteral("delete from REPORT_FILE where ID in (select ID from REPORT_DIR where 分类ID=?)"), {id});
        conn.exec(QStringLiteral("delete from REPORT_DIR where 分类ID=?"), {id});
        conn.exec(QStringLiteral("delete from 报表分类 where 分类ID=?"), {id});
        t.commit();
    } catch (const db::Error& e) {
        showFailure(e);
        return false;
    }
    TTreeNode* next = n->nextSibling() ? n->nextSibling() : n->prevSibling();
    list.remove(n);
    list.setFocused(next);
    return true;
}

void TReportCatList::MoveUp(db::Connection& conn, TTreeList& list)
{
    if (!list.focused())
        return;
    TPublicVar::NodeUP(list.focused(), siblingOps(list));
    SaveOrder(conn, list);
}

void TReportCatList::MoveDown(db::Connection& conn, TTreeList& list)
{
    if (!list.focused())
        return;
    TPublicVar::NodeDown(list.focused(), siblingOps(list));
    SaveOrder(conn, list);
}
