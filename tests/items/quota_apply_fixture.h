#pragma once
// A new 预算 project seeded on book 318 (the shipped 部颁公路工程预算定额(2007)) with one bill in
// m3 (quantity 100) under the first chapter, and the library in memory as the project window
// holds it. apply() reads a library quota as the "定" page does and writes it under the bill.

#include "create_pro_database.h"
#include "dehs_hooks.h"
#include "diao_de.h"
#include "item_trees.h"
#include "main_item.h"
#include "public_var.h"
#include "quota_library.h"
#include "test_support.h"
#include "uconst.h"
#include "update_databse_new.h"

#include <functional>

class QuotaApplyTest : public TarvoTest {
protected:
    static inline const QString kBook = QStringLiteral("部颁公路工程预算定额(2007).mdb");

    void SetUp() override
    {
        TarvoTest::SetUp();
        TCreateProDataBase::CreateProDataBase(pro);
        TUpdateDatabseNew::ExecUpdateDataBase(pro);
        QString err;
        ASSERT_TRUE(TCreateProDataBase::InitData(pro, QStringLiteral("部颁费率文件(2007)"), QStringLiteral("预算"), kBook,
                                                 QStringLiteral("318"), QStringLiteral("桥'A"), QStringLiteral("T"), &err))
            << err.toStdString();
        ASSERT_TRUE(TPublicVar::loadDetomem(lib, TQuotaLibrary::LibraryPath(kBook), UConst::DePsw1, &err))
            << err.toStdString();
        const db::DataSet len = pro.query(QStringLiteral("select * from 费率参数设定值"));
        a.LEN_GLJ_消耗量 = len.text(0, QStringLiteral("LEN_GLJ_消耗量"));
        a.LEN_DE_各项费用 = len.text(0, QStringLiteral("LEN_DE_各项费用"));
        a.LEN_DE_建安单价 = len.text(0, QStringLiteral("LEN_DE_建安单价"));
        a.LEN_QD_综合单价 = len.text(0, QStringLiteral("LEN_QD_综合单价"));
        a.LEN_QD_金额 = len.text(0, QStringLiteral("LEN_QD_金额"));
        a.总造价_LEN = len.text(0, QStringLiteral("总造价_LEN"));
        a.清单合价计算方式 = len.text(0, QStringLiteral("清单合价计算方式"));
        a.计划利润率 = 7;
        a.税金综合税率 = 3.41;
        TMainItem::AddMainItem(pro, pc, *tree, true);
        ASSERT_GT(tree->topCount(), 0);
        tree->setFocused(tree->top(0));
        bill = TMainItem::AddChildNode(pro, *tree, pc, true);
        ASSERT_TRUE(bill);
        billCode = bill->text(QStringLiteral("ITEM_CODE"));
        bill->setText(QStringLiteral("单位"), QStringLiteral("m3"));
        bill->setText(QStringLiteral("工程量"), QStringLiteral("100"));
        bill->setText(QStringLiteral("量计算式"), QStringLiteral("100"));
        TMainItem::SaveMainitemNode(pro, *tree, bill);
        hooks = std::make_unique<dehs::TScopedHooks>(dehs::THooks{});
        messages().shown.clear();
    }
    void TearDown() override
    {
        hooks.reset();
        isyinggaizeng = false;
        TMainItem::RcjPickers() = {};
        TarvoTest::TearDown();
    }

    QString zj(const QString& deCode)
    {
        return db::toText(lib.scalar(QStringLiteral("select zj_code from STA_D_ITEM where de_code=?"), {deCode}));
    }
    // Reads a library quota; answer (when given) plays the conversion dialog.
    TDelist read(const QString& deCode, std::function<void(AryPSTA_DH_A&)> answer = {}, bool merge = false)
    {
        dehs::Hooks().applyDialog = [answer, merge](AryPSTA_DH_A& list, bool& hb) {
            if (answer)
                answer(list);
            hb = merge;
            return true;
        };
        TDelist d;
        EXPECT_TRUE(TdiaoDE::Diaode(lib, QStringLiteral("318"), zj(deCode), deCode, kBook, d, true, QString()));
        return d;
    }
    // A new quota row under the bill (or after the focused quota row) with the quota applied.
    TTreeNode* apply(const QString& deCode, std::function<void(AryPSTA_DH_A&)> answer = {}, bool merge = false,
                     TTreeNode* onto = nullptr)
    {
        TDelist d = read(deCode, std::move(answer), merge);
        TTreeNode* q = onto;
        if (!q) {
            tree->setFocused(bill);
            q = TMainItem::AddDeNode(pro, *tree, pc, true);
        }
        EXPECT_TRUE(q);
        if (!q)
            return nullptr;
        applyList(d, q);
        return q;
    }
    void applyList(TDelist& d, TTreeNode* q, const QString& mainDe = QStringLiteral("318"))
    {
        TMainItem::DiaoPRICEDe(lib, pro, *tree, *qdde, d, pc, billCode, mainDe, kBook, a.LEN_GLJ_消耗量, a.LEN_DE_各项费用,
                               a.LEN_DE_建安单价, a.LEN_QD_综合单价, a.LEN_QD_金额, a.总造价_LEN, a.清单合价计算方式,
                               a.计划利润率, a.税金综合税率, q, q->parent(), true, q->text(QStringLiteral("ID")));
    }
    QString id(TTreeNode* q) const { return q->text(QStringLiteral("ID")); }
    // The working amount of a quota's own line (not a separate increment line).
    double amount(TTreeNode* q, int xiaoCode)
    {
        return db::toNumber(pro.scalar(QStringLiteral("select 调整结果 from 清单定额人材机 where item_code=? and ID=? and "
                                                      "xiao_code=? and ifnull(IS增运,'N')<>'Y'"),
                                       {billCode.toLongLong(), id(q).toLongLong(), xiaoCode}));
    }
    QString row(TTreeNode* q, const QString& column)
    {
        return db::toText(pro.scalar(QStringLiteral("select %1 from 清单定额表 where item_code=? and ID=?").arg(column),
                                     {billCode.toLongLong(), id(q).toLongLong()}));
    }
    int count(const QString& sql, const QVariantList& p = {}) { return int(db::toNumber(pro.scalar(sql, p))); }
    int countOf(const QString& table, TTreeNode* q, const QString& extra = {})
    {
        return count(QStringLiteral("select count(*) from %1 where item_code=? and ID=? %2").arg(table, extra),
                     {billCode.toLongLong(), id(q).toLongLong()});
    }
    void setConv(TTreeNode* q, const QString& assignments)
    {
        pro.exec(QStringLiteral("update 清单换算 set %1 where item_code=? and ID=?").arg(assignments),
                 {billCode.toLongLong(), id(q).toLongLong()});
    }
    void exec(TTreeNode* q) { TMainItem::ExecDehs(pro, pc, billCode, id(q), 3, QStringLiteral("是")); }

    db::Connection pro = db::Connection::memory();
    db::Connection lib = db::Connection::memory();
    std::unique_ptr<TTreeList> tree = ItemTrees::MakeTreeMitem();
    std::unique_ptr<TTreeList> qdde = ItemTrees::MakeTreeQDDE();
    std::unique_ptr<TTreeList> rcj = ItemTrees::MakeTreeQDDErcj();
    std::unique_ptr<dehs::TScopedHooks> hooks;
    TMainItem::TRcjCalcArgs a;
    TTreeNode* bill = nullptr;
    QString billCode;
    const QString pc = QStringLiteral("1");
};
