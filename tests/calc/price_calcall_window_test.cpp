// The project window's full recalculation ("刷新造价") on the hand-priced project: the bill
// totals, the TOTAL row and the status-bar total.

#include "price_fixture.h"
#include "project_window.h"
#include "projectwin_fixture.h"

#include <QDir>
#include <memory>

namespace {

class PriceCalcAllWindowTest : public PriceTest {
protected:
    db::Connection makeConnection() override
    {
        QDir().mkpath(programDir() + QStringLiteral("/工程文件"));
        path = programDir() + QStringLiteral("/工程文件/价格.NGL");
        return db::Connection::open(path, db::OpenMode::Create);
    }
    void TearDown() override
    {
        SetFrmMainLink(nullptr);
        PriceTest::TearDown();
    }
    // The project file opened in a window, with the frame that keeps the status texts.
    TFrmMainProject* openProject()
    {
        SetFrmMainLink(&frame);
        return TFrmMainProject::OpenProject(path, QStringLiteral("价格"));
    }
    // The window's full recalculation, which must run without a message.
    void refreshAll(TFrmMainProject& w)
    {
        messages().clear();
        w.RefreshAll();
        EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("|").toStdString();
    }
    QString path;
    StatusFrame frame;
};

}  // namespace

TEST_F(PriceCalcAllWindowTest, RefreshRecalculatesTheProjectAndTheStatusTotal)
{
    chainProject();
    pro.close();
    std::unique_ptr<TFrmMainProject> w(openProject());
    ASSERT_TRUE(w) << messages().texts().join("|").toStdString();
    refreshAll(*w);
    auto value = [&](const QString& sql) { return db::toNumber(w->AdoCOn.scalar(sql)); };
    EXPECT_DOUBLE_EQ(value("select 合价 from 项目清单表 where item_code=2"), 2220.56);
    EXPECT_DOUBLE_EQ(value("select 合价 from 项目清单表 where item_code=3"), 612.86);
    EXPECT_DOUBLE_EQ(value("select 合价 from 项目清单表 where upper(代号)='TOTAL'"), 2833.42);
    EXPECT_TRUE(frame.panels.value(3).startsWith(QStringLiteral("工程总造价:2833.42元")))
        << frame.panels.value(3).toStdString();
    // The totals used follow the recalculation.
    EXPECT_DOUBLE_EQ(value("select 消耗量 from 人材机代码 where xiao_type='CL' and xiao_code=2"), 3);
}

TEST_F(PriceCalcAllWindowTest, BackwardTotalsReachTheStatusBar)
{
    chainProject();
    pro.exec("update 费率参数设定值 set 清单合价计算方式='反算'");
    pro.close();
    std::unique_ptr<TFrmMainProject> w(openProject());
    ASSERT_TRUE(w) << messages().texts().join("|").toStdString();
    refreshAll(*w);
    auto value = [&](const QString& sql) { return db::toNumber(w->AdoCOn.scalar(sql)); };
    // Unit prices first (111.03 and 153.22), then quantity × unit price.
    EXPECT_DOUBLE_EQ(value("select 合价 from 项目清单表 where item_code=2"), 2220.6);
    EXPECT_DOUBLE_EQ(value("select 合价 from 项目清单表 where item_code=3"), 612.88);
    EXPECT_DOUBLE_EQ(value("select 合价 from 项目清单表 where upper(代号)='TOTAL'"), 2833.48);
    EXPECT_TRUE(frame.panels.value(3).startsWith(QStringLiteral("工程总造价:2833.48元")))
        << frame.panels.value(3).toStdString();
}
