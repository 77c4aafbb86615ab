// Project properties: loading, saving and the file listing of the file picker.
#include "fee_fixture.h"
#include "project_properties.h"

namespace {

class FeePropertiesTest : public FeeTest {};

TEST_F(FeePropertiesTest, LoadShowsDefaultsForUnsetRatiosAndMode)
{
    pro.exec("update 费率参数设定值 set 控制价比例1=0, 控制价比例2=0, 清单合价计算方式=NULL");
    const TProjectPropertyValues v = TProjectProperties::Load(pro);
    EXPECT_DOUBLE_EQ(v.控制价比例1, 92);
    EXPECT_DOUBLE_EQ(v.控制价比例2, 98);  // the self-check's band too
    EXPECT_EQ(v.清单合价计算方式, "正算");
    EXPECT_EQ(v.places[8], "4");
}

TEST_F(FeePropertiesTest, SaveKeepsMethodWhenNoneChosenAndStoresCoefficientOne)
{
    pro.exec("update 费率参数设定值 set 建管费累进办法='甲', 建管费累进系数=3, 控制价比例1=0");
    TProjectPropertyValues v = TProjectProperties::Load(pro);
    for (QString& p : v.places)
        p = "2";
    v.建管费累进办法.clear();
    v.冬季施工增工率 = "";
    v.雨季施工增工率 = "0.45";
    ASSERT_TRUE(TProjectProperties::Save(pro, v));
    EXPECT_EQ(param("建管费累进办法"), "甲");
    EXPECT_EQ(param("建管费累进系数"), "3");
    EXPECT_EQ(param("控制价比例1"), "92");
    EXPECT_EQ(param("冬季施工增工率"), "0");
    EXPECT_EQ(param("雨季施工增工率"), "0.45");
    EXPECT_EQ(param("LEN_FL"), "2");

    v.建管费累进办法 = "部颁'2007";
    v.建管费累进系数 = 0;
    ASSERT_TRUE(TProjectProperties::Save(pro, v));
    EXPECT_EQ(param("建管费累进办法"), "部颁'2007");
    EXPECT_EQ(param("建管费累进系数"), "1");
}

TEST_F(FeePropertiesTest, FailingSaveReturnsFalseAndShowsIt)
{
    TProjectPropertyValues v = TProjectProperties::Load(pro);
    TProjectProperties::DefaultPlaces(v);
    v.places[9] = "2";
    v.路线公里长 = "12km";
    EXPECT_FALSE(TProjectProperties::Save(pro, v));
    EXPECT_TRUE(messages().contains("12km"));
    EXPECT_EQ(param("路线公里长"), "");

    v.路线公里长 = "12";
    pro.exec("create trigger refuse before update on 费率参数设定值 begin select raise(abort,'只读'); end");
    messages().clear();
    EXPECT_FALSE(TProjectProperties::Save(pro, v));
    EXPECT_FALSE(messages().shown.empty());
}

// The method list of the shipped management-fee file, read the way the properties dialog
// reads it; a file that cannot be read is said, not taken for an empty list.
TEST_F(FeePropertiesTest, ManagementFeeMethodsOfTheShippedFile)
{
    EXPECT_TRUE(TMainfeilv::JianguanMethods(pro).isEmpty());  // not attached: no list, no message
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("\n").toStdString();

    pro.exec("attach " + db::quotedPath(sysdataSource("建设单管理费费率")) + " as jianguanbiaozhun KEY ''");
    EXPECT_EQ(TMainfeilv::JianguanMethods(pro), QStringList({"部颁2007标准[JTG B06-2007]"}));
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join("\n").toStdString();
    pro.exec("detach jianguanbiaozhun");

    // an attached file without the method table
    const QString other = programDir() + "/其他管理费";
    db::Connection::open(other, db::OpenMode::Create).exec("create table x(a)");
    pro.exec("attach " + db::quotedPath(other) + " as jianguanbiaozhun KEY ''");
    EXPECT_TRUE(TMainfeilv::JianguanMethods(pro).isEmpty());
    EXPECT_TRUE(messages().contains("缺少数据表【费率文件】")) << messages().texts().join("\n").toStdString();
}

TEST_F(FeePropertiesTest, DefaultPlacesDifferFromANewProject)
{
    TProjectPropertyValues v;
    TProjectProperties::DefaultPlaces(v);
    EXPECT_EQ(QStringList(std::begin(v.places), std::begin(v.places) + 9),
              QStringList({"3", "2", "0", "3", "2", "0", "3", "2", "4"}));
}

TEST_F(FeePropertiesTest, FileListingByKindInAnyCase)
{
    const auto upper = TQfFiles::List("CCYLF");
    const auto lower = TQfFiles::List("ccylf");
    ASSERT_EQ(upper.size(), 1u);
    EXPECT_EQ(upper, lower);
    EXPECT_EQ(upper[0].first, "部颁养路费车船税(2007).CCYLF");
    EXPECT_TRUE(upper[0].second.endsWith("/sysdata/车船养路费/部颁养路费车船税(2007).CCYLF"));
    EXPECT_EQ(TQfFiles::List("GFL").size(), 1u);
    EXPECT_TRUE(TQfFiles::List("txt").empty());
}

}  // namespace
