#include "report_commands.h"
#include "db/data_file.h"

#include "message_box.h"
#include "report_settings.h"
#include "report_tree.h"

#include <algorithm>

namespace {

void showFailure(const db::Error& e)
{
    TMessageBox::ShowMessage(db::plainText(e));
}

}  // namespace

bool TReportAdmin::Ask(QString& Psw, bool hint, const std::function<bool(QString*)>& askPsw)
{
    if (!Psw.isEmpty())
        return true;
    if (hint)
        TMessageBox::ShowMessage(QStringLiteral("建议加到工程报表后再修改，软件管理员修改可以输入密码后修改"));
    QString typed = Psw;
    if (!askPsw || !askPsw(&typed))
        return false;
    if (!IsPassword(typed)) {
        Psw.clear();
        return false;
    }
    Psw = typed;
    return true;
}

void TExpSelData::EnsureRow(db::Connection& conn, const QString& project_code)
{
    if (conn.query(QStringLiteral("select 1 from 报表设置 where project_code=?"), {project_code}).isEmpty())
        conn.exec(QStringLiteral("insert into 报表设置(project_code) values(?)"), {project_code});
}

TExpSelSettings TExpSelData::Load(db::Connection& conn, const QString& project_code)
{
    TExpSelSettings out;
    try {
        TExpSelData::EnsureRow(conn, project_code);
        db::DataSet ds = conn.query(
            QStringLiteral("select 页码设置,连续页码,开始页码 from 报表设置 where project_code=?"), {project_code});
        if (!ds.isEmpty()) {
            out.页码设置 = ds.text(0, QStringLiteral("页码设置"));
            out.连续页码 = ds.text(0, QStringLiteral("连续页码")) == QStringLiteral("是");
            out.开始页码 = std::clamp(TReportSettingsData::ParseStartPage(ds.text(0, QStringLiteral("开始页码"))), 1, 9999);
        }
    } catch (const db::Error& e) {
        showFailure(e);
    }
    return out;
}

bool TExpSelData::Save(db::Connection& conn, const QString& project_code, const TExpSelSettings& s)
{
    try {
        TExpSelData::EnsureRow(conn, project_code);
        conn.exec(QStringLiteral("update 报表设置 set 开始页码=?,页码设置=?,连续页码=? where project_code=?"),
                  {std::clamp(s.开始页码, 1, 9999), s.页码设置, s.连续页码 ? QStringLiteral("是") : QStringLiteral("否"),
                   project_code});
        return true;
    } catch (const db::Error& e) {
        showFailure(e);
        return false;
    }
}

bool Treport::SetAllProChecked(db::Connection& conn, const QString& project_code, TTreeList& tree, bool on)
{
    const QString v = on ? QStringLiteral("Y") : QStringLiteral("N");
    try {
        db::Transaction t(conn);
        db::Statement st = conn.prepare(QStringLiteral("update REPORT_DIR set CHK=?  WHERE PROJECT_CODE=? AND ID=?"));
        for (TTreeNode* n : tree.rows()) {
            st.reset();
            st.bindAll({v, project_code, n->text(QStringLiteral("ID")).toLongLong()});
            st.exec();
        }
        t.commit();
    } catch (const db::Error& e) {
        showFailure(e);
        return false;
    }
    TTreeUpdate upd(tree);
    for (TTreeNode* n : tree.rows())
        n->setText(QStringLiteral("CHK"), v);
    return true;
}

void Treport::UncheckAll(TTreeList& tree)
{
    TTreeUpdate upd(tree);
    for (TTreeNode* n : tree.rows())
        n->setText(QStringLiteral("CHK"), QStringLiteral("N"));
}

bool Treport::ClearProReports(db::Connection& conn, const QString& project_code, TTreeList& tree)
{
    if (TMessageBox::ShowYesNo(QStringLiteral("确定清除工程报表？")) != MsgResult::Yes)
        return false;
    try {
        db::Transaction t(conn);
        conn.exec(QStringLiteral("delete from REPORT_DIR where project_code=?"), {project_code});
        conn.exec(QStringLiteral("delete from REPORT_FILE where project_code=?"), {project_code});
        t.commit();
    } catch (const db::Error& e) {
        showFailure(e);
        return false;
    }
    tree.clear();
    return true;
}
