#include "frm_sel_qtf.h"

#include "main_rcj.h"
#include "modal_runner.h"
#include "picker_list.h"
#include "rcj_picks.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSet>
#include <QTreeView>
#include <QVBoxLayout>

TFrmSelQtf::TFrmSelQtf(db::Connection& conn, const QString& project_code, const QString& Mde_name, QWidget* parent)
    : TFormDBBase(parent)
{
    setWindowTitle(QStringLiteral("选择"));
    auto* lay = new QVBoxLayout(this);
    TreeSELQT = MakePickList(this, QStringLiteral("TreeSELQT"),
                             {{"DE_NO", nullptr}, {"XIAO_CODE", nullptr}, {"XIAO_TYPE", nullptr}, {"LY", nullptr},
                              {"编号", "编号"}, {"名称", "名称"}, {"GUISHU", "归属"}, {"JISHU", "计算基础"},
                              {"单位", "单位"}});
    TreeSELQT->view()->setMinimumSize(520, 320);
    lay->addWidget(TreeSELQT->view());
    AddOkCancel(this, lay, BtnOK, BtnCancel);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmSelQtf::BtnOKClick);
    connect(TreeSELQT->view(), &QTreeView::doubleClicked, this, [this] { BtnOKClick(); });

    TRcjPicks::OpenLibraryCopy(AdoDeCon, Mde_name);
    TTreeList& l = list();
    QSet<QString> listed;
    const auto add = [&](const QString& ly, const QVariant& de, const QVariant& code, const QVariant& type,
                         const QVariant& no, const QVariant& name, const QVariant& unit, const QVariant& guishu,
                         const QVariant& jishu) {
        TTreeNode* n = l.add();
        n->setText(QStringLiteral("LY"), ly);
        n->setText(QStringLiteral("DE_NO"), db::toText(de));
        n->setText(QStringLiteral("XIAO_CODE"), db::toText(code));
        n->setText(QStringLiteral("XIAO_TYPE"), db::toText(type));
        n->setText(QStringLiteral("编号"), db::toText(no));
        n->setText(QStringLiteral("名称"), db::toText(name));
        n->setText(QStringLiteral("单位"), db::toText(unit));
        n->setText(QStringLiteral("GUISHU"), db::toText(guishu));
        n->setText(QStringLiteral("JISHU"), db::toText(jishu));
        listed.insert(db::toText(de) + QLatin1Char('/') + db::toText(code));
    };
    {
        TTreeUpdate update(l);
        const db::DataSet own = TRcjPicks::ProjectOtherCosts(conn, project_code);
        for (int r = 0; r < own.rowCount(); ++r) {
            const auto v = [&](const char* c) { return own.value(r, QString::fromUtf8(c)); };
            add(QStringLiteral("工程"), v("DE_NO"), v("XIAO_CODE"), v("XIAO_TYPE"), v("编号"), v("名称"), v("单位"),
                v("GUISHU"), v("JISHU"));
        }
        const db::DataSet lib = TRcjPicks::LibraryOtherCosts(AdoDeCon);
        for (int r = 0; r < lib.rowCount(); ++r) {
            const auto v = [&](const char* c) { return lib.value(r, QString::fromUtf8(c)); };
            if (listed.contains(db::toText(v("DE_NO")) + QLatin1Char('/') + db::toText(v("XIAO_CODE"))))
                continue;
            add(QStringLiteral("定额"), v("DE_NO"), v("XIAO_CODE"), v("XIAO_TYPE"), v("ITEM_NO"), v("ITEM_NAME"),
                v("UNIT"), v("GUISHU"), v("JISHU"));
        }
    }
    if (l.first())
        l.setFocused(l.first());
}

TTreeList& TFrmSelQtf::list() const { return TreeSELQT->list(); }

void TFrmSelQtf::BtnOKClick()
{
    if (list().focused())
        accept();
}

bool TFrmSelQtf::ShowForm(db::Connection& conn, const QString& project_code, const QString& Mde_name, QString& de_no,
                          QString& xiao_code, QString& Funit)
{
    TFrmSelQtf f(conn, project_code, Mde_name);
    if (ModalRunner::exec(&f) != QDialog::Accepted)
        return false;
    const TTreeNode* n = f.list().focused();
    if (!n)
        return false;
    de_no = n->text(QStringLiteral("DE_NO"));
    xiao_code = n->text(QStringLiteral("XIAO_CODE"));
    Funit = n->text(QStringLiteral("单位"));
    // Only a library row is copied, and only as the other cost it is: a project row needs
    // nothing, and the library may hold a labour or material under the same code.
    if (n->text(QStringLiteral("LY")) == QStringLiteral("定额"))
        TMainRCj::ExecDeCLtoPro(f.AdoDeCon, conn, project_code, de_no, xiao_code, {QStringLiteral("QT")});
    return true;
}
