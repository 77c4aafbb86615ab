// The project window's full recalculation ("刷新造价") on the hand-priced project: the bill
// totals, the TOTAL row and the status-bar total.

#include "main_frame.h"
#include "price_fixture.h"
#include "project_window.h"

#include <QDir>
#include <QHash>
#include <memory>

namespace {

class StatusFrame : public TMainFrameLink {
public:
    QMdiArea* mdiArea() override { return nullptr; }
    void setStatusText(int panel, const QString& text) override { panels[panel] = text; }
    QString statusText(int panel) const override { return panels.value(panel); }
    bool saveButtonEnabled() const override { return true; }
    void setSaveButtonEnabled(bool) override {}
    TFrmMainProject* activeProject() override { return nullptr; }
    QHash<int, QString> panels;
};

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
    QString path;
    StatusFrame frame;
};

}  // namespace

TEST_F(PriceCalcAllWindowTest, RefreshRecalculatesTheProjectAndTheStatusTotal)
{
    chainProject();
    pro.close();
    SetFrmMainLink(&frame);
    std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(path, QStringLiteral("价格")));
    ASSERT_TRUE(w) << messages().texts().join("|").toStdString();
    messages().clear();
    w->RefreshAll();
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("|").toStdString();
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
    SetFrmMainLink(&frame);
    std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(path, QStringLiteral("价格")));
    ASSERT_TRUE(w) << messages().texts().join("|").toStdString();
    messages().clear();
    w->RefreshAll();
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("|").toStdString();
    auto value = [&](const QString& sql) { return db::toNumber(w->AdoCOn.scalar(sql)); };
    // Unit prices first (111.03 and 153.22), then quantity × unit price.
    EXPECT_DOUBLE_EQ(value("select 合价 from 项目清单表 where item_code=2"), 2220.6);
    EXPECT_DOUBLE_EQ(value("select 合价 from 项目清单表 where item_code=3"), 612.88);
    EXPECT_DOUBLE_EQ(value("select 合价 from 项目清单表 where upper(代号)='TOTAL'"), 2833.48);
    EXPECT_TRUE(frame.panels.value(3).startsWith(QStringLiteral("工程总造价:2833.48元")))
        << frame.panels.value(3).toStdString();
}
