#pragma once
// A tender project as an estimator makes one: created and seeded by the new-project path from
// the shipped bill template (2009 or 2003) and the shipped book 318, then, on the bill page,
//   - under every chapter a new row typed in (a lump sum), and beside it every item of that
//     chapter taken from the template page ("添加");
//   - every leaf given a quantity; leaves in m3, m2 or 棵 get a library quota applied (as a
//     double-click in the quota browser applies it), the others a typed unit price;
//   - item 401-1 marked as a provisional specialist work (暂定类别 专业工程);
//   - day work: the template's labour, material and machine items under JRGRG, JRGCL, JRGJX,
//     each with a quantity and a typed unit price;
// and priced by the refresh command (the full recalculation).

#include "create_pro_database.h"
#include "dehs_hooks.h"
#include "diao_de.h"
#include "item_trees.h"
#include "main_item.h"
#include "main_rcj.h"
#include "project_data.h"
#include "project_window.h"
#include "public_var.h"
#include "quota_library.h"
#include "test_support.h"
#include "uconst.h"
#include "update_databse_new.h"
#include "xlsx_book.h"

#include <memory>

class SeededTenderTest : public TarvoTest {
protected:
    static inline const QString kBook = QStringLiteral("部颁公路工程预算定额(2007).mdb");

    void TearDown() override
    {
        hooks.reset();
        TarvoTest::TearDown();
    }

    // The template a project type seeds from.
    static QString templateOf(const QString& xmlx)
    {
        return xmlx == QStringLiteral("2003清单范本") ? QStringLiteral("清单范本(2003)") : QStringLiteral("清单范本(2009)");
    }

    void build(const QString& xmlx)
    {
        QString why;
        TCreateProDataBase::CreateProDataBase(pro);
        ASSERT_TRUE(TCreateProDataBase::InitData(pro, QStringLiteral("部颁费率文件(2007)"), xmlx, kBook, QStringLiteral("318"),
                                                 QStringLiteral("桥'A 高速公路"), QStringLiteral("S-01"), &why))
            << why.toStdString();
        TUpdateDatabseNew::ExecUpdateDataBase(pro);
        TCreateProDataBase::CreateReporttable(pro);
        fill(xmlx);
    }

    // A new project in place of the one built before.
    void rebuild(const QString& xmlx)
    {
        pro = db::Connection::memory();
        lib = db::Connection::memory();
        tree = ItemTrees::MakeTreeMitem();
        qdde = ItemTrees::MakeTreeQDDE();
        hooks.reset();
        build(xmlx);
    }

    // The bill page's work on a seeded project (see the top of this file).
    void fill(const QString& xmlx)
    {
        QString why;
        ASSERT_TRUE(TPublicVar::loadDetomem(lib, TQuotaLibrary::LibraryPath(kBook), UConst::DePsw1, &why))
            << why.toStdString();
        hooks = std::make_unique<dehs::TScopedHooks>(dehs::THooks{});
        dehs::Hooks().applyDialog = [](AryPSTA_DH_A&, bool& hb) {
            hb = false;
            return true;
        };
        const TLenSettings s = TProjectData::ReadLen(pro, pc);
        a.LEN_GLJ_消耗量 = s.LEN_GLJ_消耗量;
        a.LEN_DE_各项费用 = s.LEN_DE_各项费用;
        a.LEN_DE_建安单价 = s.LEN_DE_建安单价;
        a.LEN_QD_综合单价 = s.LEN_QD_综合单价;
        a.LEN_QD_金额 = s.LEN_QD_金额;
        a.总造价_LEN = s.总造价_LEN;
        a.清单合价计算方式 = s.清单合价计算方式;
        a.计划利润率 = db::toNumber(pro.scalar(QStringLiteral("select 计划利润率 from 费率参数设定值")));
        a.税金综合税率 = db::toNumber(pro.scalar(QStringLiteral("select 税金综合税率 from 费率参数设定值")));

        // The template page shows the template of the project's type.
        db::Connection qd;
        ASSERT_TRUE(TMainItem::OpenQdFB(qd, templateOf(xmlx)));
        auto qdfb = ItemTrees::MakeTreeQdFB();
        TMainItem::Addqdfb(qd, *qdfb);
        TMainItem::AddMainItem(pro, pc, *tree, true);

        int serial = 0;
        // Under a seeded row: a typed row, and beside it the template rows under the template's
        // row of that name.
        auto fill = [&](const QString& name) {
            TTreeNode* target = byName(*tree, name);
            TTreeNode* source = byName(*qdfb, name);
            ASSERT_TRUE(target && source) << name.toStdString();
            tree->setFocused(target);
            TTreeNode* typed = TMainItem::AddChildNode(pro, *tree, pc, true);
            ASSERT_TRUE(typed);
            ++serial;
            typed->setText(QStringLiteral("编号"), QStringLiteral("9%1").arg(serial, 2, 10, QLatin1Char('0')));
            typed->setText(QStringLiteral("名称"), QStringLiteral("补'充子目%1").arg(serial));
            typed->setText(QStringLiteral("单位"), QStringLiteral("总额"));
            TMainItem::SaveMainitemNode(pro, *tree, typed);
            std::vector<TTreeNode*> nodes;
            for (TTreeNode* n = source->getNext(); n && source->isAncestorOf(n); n = n->getNext())
                nodes.push_back(n);
            AryPitem items = TMainItem::QdFBItems(*qdfb, nodes, true);
            tree->setFocused(typed);
            TMainItem::ImportExcelTree(pro, *tree, items, true, pc, {}, 2, 2, true);
        };
        for (int ch = 100; ch <= 700; ch += 100) {
            const QString name = chapterName(*qdfb, ch);
            ASSERT_FALSE(name.isEmpty()) << ch;
            fill(name);
        }
        for (const char* code : {"JRGRG", "JRGCL", "JRGJX"}) {
            TTreeNode* row = byCode(*tree, QString::fromUtf8(code));
            ASSERT_TRUE(row) << code;
            fill(row->text(QStringLiteral("名称")));
        }
        ASSERT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();

        // Quantities, quotas and unit prices of the leaves.
        std::vector<TTreeNode*> leaves;
        for (TTreeNode* n : tree->rows())
            if (n->text(QStringLiteral("类别")) == ItemTrees::K清 && !n->hasChildren() && n->level() >= 2)
                leaves.push_back(n);
        int i = 0;
        for (TTreeNode* n : leaves) {
            ++i;
            const QString unit = n->text(QStringLiteral("单位"));
            const QString qty = unit == QStringLiteral("总额") ? QStringLiteral("1") : QString::number(120 + 37.125 * i);
            n->setText(QStringLiteral("工程量"), qty);
            n->setText(QStringLiteral("量计算式"), qty);
            if (n->text(QStringLiteral("编号")) == QStringLiteral("401-1"))
                n->setText(QStringLiteral("暂定类别"), QStringLiteral("专业工程"));
            const QString quota = unit == QStringLiteral("m3")   ? QStringLiteral("1-1-9-5")
                                  : unit == QStringLiteral("m2") ? QStringLiteral("2-1-1-3")
                                  : unit == QStringLiteral("棵") ? QStringLiteral("1-1-1-1")
                                                                : QString();
            if (quota.isEmpty())
                n->setText(QStringLiteral("综合单价"), QString::number(850 + 13.37 * i));
            TMainItem::SaveMainitemNode(pro, *tree, n);
            if (!quota.isEmpty())
                apply(n, quota);
        }
        ASSERT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();

        refresh();
    }

    // The refresh command, with the places of the project's settings.
    void refresh()
    {
        const TLenSettings s = TProjectData::ReadLen(pro, pc);
        TFrmMainProject::CalcAll(pro, s.F辅助生产间接费率, s.FJxBBXs, s.LEN_GLJ_预算价, s.LEN_DE_各项费用, s.LEN_DE_建安单价,
                                 QString::number(a.计划利润率), QString::number(a.税金综合税率), s.LEN_DE_工程量,
                                 s.LEN_QD_综合单价, s.LEN_QD_金额, s.清单合价计算方式, nullptr, false, s.总造价_LEN);
        TMainRCj::SetTotalAmount(pro, pc, s.LEN_GLJ_消耗量);
        ASSERT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('\n')).toStdString();
    }

    // A library quota applied to a bill as the quota browser applies it.
    void apply(TTreeNode* bill, const QString& deCode)
    {
        const QString zj = db::toText(lib.scalar(QStringLiteral("select zj_code from STA_D_ITEM where de_code=?"), {deCode}));
        TDelist d;
        ASSERT_TRUE(TdiaoDE::Diaode(lib, QStringLiteral("318"), zj, deCode, kBook, d, true, QString())) << deCode.toStdString();
        tree->setFocused(bill);
        TTreeNode* q = TMainItem::AddDeNode(pro, *tree, pc, true);
        ASSERT_TRUE(q);
        TMainItem::DiaoPRICEDe(lib, pro, *tree, *qdde, d, pc, bill->text(QStringLiteral("ITEM_CODE")), QStringLiteral("318"),
                               kBook, a.LEN_GLJ_消耗量, a.LEN_DE_各项费用, a.LEN_DE_建安单价, a.LEN_QD_综合单价, a.LEN_QD_金额,
                               a.总造价_LEN, a.清单合价计算方式, a.计划利润率, a.税金综合税率, q, bill, true,
                               q->text(QStringLiteral("ID")));
    }

    static TTreeNode* byName(TTreeList& t, const QString& name)
    {
        for (TTreeNode* n : t.rows())
            if (n->text(QStringLiteral("名称")) == name)
                return n;
        return nullptr;
    }
    static TTreeNode* byCode(TTreeList& t, const QString& code)
    {
        for (TTreeNode* n : t.rows())
            if (n->text(QStringLiteral("代号")) == code)
                return n;
        return nullptr;
    }
    // The template's chapter of that number: "第200章 路基" (not the top row, 第100章至700章...).
    static QString chapterName(TTreeList& t, int chapter)
    {
        const QString prefix = QStringLiteral("第%1章 ").arg(chapter);
        for (TTreeNode* n : t.rows())
            if (n->text(QStringLiteral("名称")).startsWith(prefix))
                return n->text(QStringLiteral("名称"));
        return {};
    }

    // A cell of a workbook read back, by sheet name and spreadsheet row and column (from 1).
    static const XlsxCell* cellOf(const XlsxBook& book, const QString& sheet, int row, int col)
    {
        for (const XlsxSheet& s : book.sheets)
            if (s.name == sheet)
                return s.cell(row - 1, col - 1);
        return nullptr;
    }

    QString one(const QString& sql, const QVariantList& p = {}) { return db::toText(pro.scalar(sql, p)); }
    double num(const QString& sql, const QVariantList& p = {}) { return db::toNumber(pro.scalar(sql, p)); }
    QStringList column(const QString& sql, const QVariantList& p = {})
    {
        QStringList out;
        db::DataSet ds = pro.query(sql, p);
        for (int r = 0; r < ds.rowCount(); ++r)
            out << db::toText(ds.value(r, 0));
        return out;
    }
    double total() { return num(QStringLiteral("select 合价 from 项目清单表 where 代号='TOTAL'")); }

    const QString pc = QStringLiteral("1");
    db::Connection pro = db::Connection::memory();
    db::Connection lib = db::Connection::memory();
    std::unique_ptr<TTreeList> tree = ItemTrees::MakeTreeMitem();
    std::unique_ptr<TTreeList> qdfb;
    std::unique_ptr<TTreeList> qdde = ItemTrees::MakeTreeQDDE();
    std::unique_ptr<dehs::TScopedHooks> hooks;
    TMainItem::TRcjCalcArgs a;
};
