#include "report_tree.h"
#include "db/data_file.h"

#include "app_paths.h"
#include "message_box.h"
#include "progress.h"
#include "public_var.h"

#include <QFile>
#include <QHash>

namespace {

const QString kReport = QStringLiteral("报表");

void showFailure(const db::Error& e)
{
    TMessageBox::ShowMessage(db::plainText(e));
}

QByteArray nullTemplate(bool* found)
{
    QFile f(AppPaths::sysdata(QStringLiteral("其他/null.rmf")));
    *found = f.open(QIODevice::ReadOnly);
    return *found ? f.readAll() : QByteArray();
}

db::Statement templateQuery(const TReportStore& s)
{
    return s.system ? s.conn->prepare(QStringLiteral("select 报表 from REPORT_FILE where ID=?"))
                    : s.conn->prepare(QStringLiteral("select 报表 from REPORT_FILE where project_code=? and ID=?"));
}

std::optional<QByteArray> readTemplate(const TReportStore& s, db::Statement& st, qint64 id)
{
    st.reset();
    st.bindAll(s.system ? QVariantList{id} : QVariantList{s.key, id});
    if (!st.step())
        return std::nullopt;
    return st.isNull(0) ? QByteArray() : st.value(0).toByteArray();
}

}  // namespace

bool Treport::Copy(const TReportStore& s, TTreeList& tree, AryPRepoert& clip)
{
    clip.clear();
    AryPRepoert out;
    // The selection in depth-first order: a parent always comes before its children, whatever
    // order the user selected them in, so the paste can put every child under its copied parent.
    for (TTreeNode* n : tree.selection()) {
        TRepoert e;
        e.ID = n->text(QStringLiteral("ID")).toLongLong();
        e.ORDER_ID = n->text(QStringLiteral("ORDER_ID")).toLongLong();
        e.PARENT_ID = n->text(QStringLiteral("PARENT_ID")).toLongLong();
        e.报表名称 = n->text(QStringLiteral("报表名称"));
        e.CAT = n->text(QStringLiteral("CAT"));
        e.输出页脚 = n->text(QStringLiteral("输出页脚"));
        e.输出页眉 = n->text(QStringLiteral("输出页眉"));
        e.双面打印 = n->text(QStringLiteral("双面打印"));
        out.push_back(std::move(e));
    }
    try {
        db::Statement st = templateQuery(s);
        for (TRepoert& e : out)
            if (e.CAT == kReport)
                e.报表 = readTemplate(s, st, e.ID);
    } catch (const db::Error& e) {
        showFailure(e);
        return false;
    }
    clip = std::move(out);
    return true;
}

bool Treport::Paste(const TReportStore& s, TTreeList& tree, AryPRepoert& clip)
{
    for (TRepoert& e : clip) {
        e.NEW_ID.clear();
        e.NEW_PARENT_ID.clear();
    }
    if (clip.empty())
        return false;
    TTreeNode* F = tree.focused();
    const QString defaultParent = F ? F->text(QStringLiteral("PARENT_ID")) : QStringLiteral("-1");

    qint64 M = 0;
    try {
        M = TPublicVar::getMaxID(*s.conn, QStringLiteral("REPORT_DIR"), QStringLiteral("ID"));
    } catch (const db::Error& e) {
        showFailure(e);
        return false;
    }
    for (size_t i = 0; i < clip.size(); ++i) {
        clip[i].NEW_ID = QString::number(M);
        for (size_t j = i + 1; j < clip.size(); ++j)
            if (clip[j].PARENT_ID == clip[i].ID)
                clip[j].NEW_PARENT_ID = clip[i].NEW_ID;
        ++M;
    }

    bool haveNull = false;
    const QByteArray nullTpl = nullTemplate(&haveNull);

    // The nodes go into the tree first, so that their places are known; they are taken out again
    // when the store refuses them.
    QHash<QString, TTreeNode*> byId;
    for (TTreeNode* n : tree.rows()) {
        const QString id = n->text(QStringLiteral("ID"));
        if (!byId.contains(id))
            byId.insert(id, n);
    }
    std::vector<TTreeNode*> added;
    {
        TTreeUpdate upd(tree);
        TTreeNode* Q = F;
        for (const TRepoert& e : clip) {
            QString parentText = e.NEW_PARENT_ID.isEmpty() ? defaultParent : e.NEW_PARENT_ID;
            if (parentText.isEmpty())
                parentText = QStringLiteral("-1");
            TTreeNode* p = parentText == QLatin1String("-1") ? nullptr : byId.value(parentText);
            if (!p)
                parentText = QStringLiteral("-1");  // stored as the root it is shown as
            TTreeNode* n = tree.add(p);
            if (p)
                p->expand();
            if (Q && Q != n && Q->parent() == n->parent() && !Q->firstChild()) {
                TTreeNode* next = Q->nextSibling();
                if (next && next != n)
                    tree.moveBefore(n, next);
            }
            n->setText(QStringLiteral("PARENT_ID"), parentText);
            n->setText(QStringLiteral("ID"), e.NEW_ID);
            n->setText(QStringLiteral("CAT"), e.CAT);
            n->setText(QStringLiteral("报表名称"), e.报表名称);
            n->setText(QStringLiteral("CHK"), QStringLiteral("N"));
            if (!s.system && tree.columnIndex(QStringLiteral("PROJECT_CODE")) >= 0)
                n->setText(QStringLiteral("PROJECT_CODE"), s.key);
            byId.insert(e.NEW_ID, n);
            added.push_back(n);
            Q = n;
        }
    }
    for (TTreeNode* n : added) {
        n->setText(QStringLiteral("ORDER_ID"), QString::number(n->absoluteIndex() + 1));
        n->setText(QStringLiteral("LEVE"), QString::number(n->level() + 1));
    }

    try {
        ProgressScope progress(QStringLiteral("正在导入报表文件"), int(clip.size()));
        db::Transaction t(*s.conn);
        db::Statement dir =
            s.system ? s.conn->prepare(QStringLiteral("insert into REPORT_DIR(ID,报表名称,ORDER_ID,LEVE,PARENT_ID,CAT,分类ID) "
                                                      "values(?,?,?,?,?,?,?)"))
                     : s.conn->prepare(QStringLiteral("insert into REPORT_DIR(project_code,ID,报表名称,ORDER_ID,LEVE,"
                                                      "PARENT_ID,CAT) values(?,?,?,?,?,?,?)"));
        db::Statement file =
            s.system ? s.conn->prepare(QStringLiteral("insert into REPORT_FILE(ID,报表) values(?,?)"))
                     : s.conn->prepare(QStringLiteral("insert into REPORT_FILE(project_code,ID,报表) values(?,?,?)"));
        for (size_t i = 0; i < clip.size(); ++i) {
            const TRepoert& e = clip[i];
            TTreeNode* n = added[i];
            const QVariantList common = {e.NEW_ID.toLongLong(), e.报表名称, n->text(QStringLiteral("ORDER_ID")).toLongLong(),
                                         n->text(QStringLiteral("LEVE")).toLongLong(),
                                         n->text(QStringLiteral("PARENT_ID")).toLongLong(), e.CAT};
            QVariantList p = common;
            if (s.system)
                p << s.key.toLongLong();
            else
                p.prepend(s.key);
            dir.reset();
            dir.bindAll(p);
            dir.exec();
            if (e.CAT == kReport) {
                QVariant blob;
                if (e.报表)
                    blob = *e.报表;
                else if (haveNull)
                    blob = nullTpl;
                file.reset();
                file.bindAll(s.system ? QVariantList{common[0], blob} : QVariantList{s.key, common[0], blob});
                file.exec();
            }
            Progress::step();
        }
        t.commit();
    } catch (const db::Error& e) {
        {
            TTreeUpdate upd(tree);
            for (auto it = added.rbegin(); it != added.rend(); ++it)
                tree.remove(*it);
        }
        if (F)
            tree.setFocused(F);
        showFailure(e);
        return false;
    }
    SaveOrder(s, tree);
    return true;
}

void Treport::AddToPro(db::Connection& AdoReport, db::Connection& Adocon, const QString& Project_code,
                       TTreeList& proTree, TTreeList& sysTree)
{
    if (!sysTree.focused())
        return;
    for (TTreeNode* n : sysTree.rows())
        if (!n->selected() && n->parent() && n->parent()->selected())
            n->setSelected(true);
    AryPRepoert clip;
    if (Copy(TReportStore::Sys(AdoReport, {}), sysTree, clip))
        Paste(TReportStore::Pro(Adocon, Project_code), proTree, clip);
    FreeFAryPRepoert();
}

void Treport::AddGouxuanToPro(db::Connection& AdoReport, db::Connection& Adocon, const QString& Project_code,
                              TTreeList& proTree, TTreeList& sysTree)
{
    if (!sysTree.focused())
        return;
    for (TTreeNode* n : sysTree.rows())
        n->setSelected(n->text(QStringLiteral("CHK")) == QLatin1String("Y"));
    AryPRepoert clip;
    if (Copy(TReportStore::Sys(AdoReport, {}), sysTree, clip))
        Paste(TReportStore::Pro(Adocon, Project_code), proTree, clip);
    FreeFAryPRepoert();
    UncheckAll(sysTree);
}

Treport::TEditResult Treport::EditTemplate(const TReportStore& s, TTreeList& tree, const TDesignFn& design)
{
    TTreeNode* n = tree.focused();
    if (!IsReport(n) || !design)
        return TEditResult::Nothing;
    const QString id = n->text(QStringLiteral("ID"));
    const QString name = n->text(QStringLiteral("报表名称"));
    QByteArray blob;
    bool found = false;
    try {
        found = ReadTemplate(*s.conn, s.system, s.key, id, &blob);
    } catch (const db::Error& e) {
        showFailure(e);
        return TEditResult::LoadFailed;
    }
    if (!found) {
        TMessageBox::ShowMessage(QStringLiteral("报表【%1】的模板不存在，无法编辑").arg(name));
        return TEditResult::LoadFailed;
    }
    const rpt::TLoadResult loaded = rpt::LoadTemplate(blob);
    if (!loaded.ok()) {
        TMessageBox::ShowMessage(QStringLiteral("报表【%1】的模板无法编辑：%2").arg(name, loaded.message));
        return TEditResult::LoadFailed;
    }
    const std::optional<rpt::TReportTemplate> saved = design(loaded.report);
    if (!saved)
        return TEditResult::Cancelled;
    const QByteArray out = rpt::SaveTemplate(*saved);
    try {
        db::Transaction t(*s.conn);
        if (s.system)
            s.conn->exec(QStringLiteral("update REPORT_FILE set 报表=? where ID=?"), {out, id.toLongLong()});
        else
            s.conn->exec(QStringLiteral("update REPORT_FILE set 报表=? where project_code=? and ID=?"),
                         {out, s.key, id.toLongLong()});
        if (s.conn->changes() != 1)
            throw db::Error(QStringLiteral("报表【%1】的模板行不存在，未保存").arg(name));
        t.commit();
    } catch (const db::Error& e) {
        showFailure(e);
        return TEditResult::SaveFailed;
    }
    return TEditResult::Saved;
}
