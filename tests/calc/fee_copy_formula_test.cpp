// Copy and paste of fee-table lines, and replacing the project's fee formulas.
#include "fee_fixture.h"

namespace {

class FeeCopyFormulaTest : public FeeTest {};

TEST_F(FeeCopyFormulaTest, PasteFromTheFocusedLineDropsWhatDoesNotFit)
{
    pro.exec("update 费率主表 set 冬季施工=费率编号, 取费类别='类'||费率编号");
    TQfTree tree;
    TMainfeilv::AddQfMain(pro, tree);
    tree.selectedRows = {0, 1, 2};
    TMainfeilv::Copy费率(pro, tree, "1");
    ASSERT_EQ(FcopyPfeilv.size(), 3u);
    EXPECT_EQ(FcopyPfeilv[1].取费类别, "类2");

    // another project gets them: three lines at the last-but-one line update two
    db::Connection other = db::Connection::memory();
    TCreateProDataBase::CreateProDataBase(other);
    for (int k = 1; k <= 5; ++k)
        other.exec("insert into 费率主表(project_code,费率编号,取费类别,冬季施工) values(1,?,'x',0)", {k});
    TQfTree t2;
    TMainfeilv::AddQfMain(other, t2);
    t2.focusedRow = 3;
    messages().answer(MsgResult::Yes);
    ASSERT_TRUE(TMainfeilv::Paste费率(other, t2, "1"));
    EXPECT_TRUE(messages().contains("确定粘贴？"));
    auto winter = [&](int k) {
        return other.scalar("select 冬季施工 from 费率主表 where 费率编号=?", {k}).toDouble();
    };
    EXPECT_DOUBLE_EQ(winter(3), 0);
    EXPECT_DOUBLE_EQ(winter(4), 1);
    EXPECT_DOUBLE_EQ(winter(5), 2);
    EXPECT_EQ(t2.text(4, "TreeQF取费类别"), "类2");

    // No leaves everything; an empty selection empties the buffer and paste then asks nothing
    messages().clear();
    messages().answer(MsgResult::No);
    t2.focusedRow = 0;
    EXPECT_FALSE(TMainfeilv::Paste费率(other, t2, "1"));
    EXPECT_DOUBLE_EQ(winter(1), 0);
    tree.selectedRows.clear();
    TMainfeilv::Copy费率(pro, tree, "1");
    EXPECT_TRUE(FcopyPfeilv.empty());
    messages().clear();
    EXPECT_FALSE(TMainfeilv::Paste费率(other, t2, "1"));
    EXPECT_TRUE(messages().shown.empty());
}

TEST_F(FeeCopyFormulaTest, FormulasAreReplacedFromTheMinistryLibrary)
{
    pro.exec("insert into 取费公式表(project_code,ID,代号,计算表达式) values(1,1,'OLD','1')");
    ASSERT_TRUE(TMainfeilv::ReloadFormulas(pro, "1"));
    EXPECT_EQ(pro.scalar("select count(*) from 取费公式表 where 代号='OLD'").toInt(), 0);
    EXPECT_GT(pro.scalar("select count(*) from 取费公式表").toInt(), 10);
    EXPECT_EQ(db::toText(pro.scalar("select 计算表达式 from 取费公式表 where 代号='JAGCF'")), "ZJF+JJF+LR+SJ");
    EXPECT_EQ(pro.scalar("select count(*) from 取费公式表 where project_code=1").toInt(),
              pro.scalar("select count(*) from 取费公式表").toInt());
}

TEST_F(FeeCopyFormulaTest, NoSourceRowsOrAFailureKeepTheProjectFormulas)
{
    pro.exec("insert into 取费公式表(project_code,ID,代号,计算表达式) values(1,1,'OLD','1')");
    // a failing insert rolls the delete back
    pro.exec("create trigger refuse before insert on 取费公式表 when new.代号='LR' begin select raise(abort,'no'); end");
    EXPECT_FALSE(TMainfeilv::ReloadFormulas(pro, "1"));
    EXPECT_TRUE(messages().contains("重调取费公式失败"));
    EXPECT_EQ(pro.scalar("select count(*) from 取费公式表").toInt(), 1);
    EXPECT_FALSE(pro.inTransaction());

    // a library without formula rows
    const QString sd = ownSysdata();
    {
        db::Connection f = db::Connection::open(sd + "/费率/部颁费率文件(2007).GFL", db::OpenMode::ReadWrite);
        f.exec("delete from 取费公式表");
    }
    EXPECT_FALSE(TMainfeilv::ReloadFormulas(pro, "1"));
    EXPECT_EQ(pro.scalar("select count(*) from 取费公式表").toInt(), 1);
    // and without the library
    QFile::remove(sd + "/费率/部颁费率文件(2007).GFL");
    EXPECT_FALSE(TMainfeilv::ReloadFormulas(pro, "1"));
    EXPECT_EQ(pro.scalar("select count(*) from 取费公式表").toInt(), 1);
}

}  // namespace
