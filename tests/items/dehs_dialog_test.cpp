// The conversion dialog "请设置定额换算参数", both entries, driven offscreen, and its answer model.

#include "create_pro_database.h"
#include "dehs_answers.h"
#include "frm_de_hs_cs.h"
#include "ini_file.h"
#include "item_tree_binding.h"
#include "modal_runner.h"
#include "public_var.h"
#include "test_support.h"
#include "tree_list.h"
#include "update_databse_new.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QFile>

#include <sys/stat.h>

using dehs::TDeHsAnswers;
using dehs::TDeHsMode;
using dehs::TDeHsRow;

namespace {

TSTA_DH_A conv(const QString& no, const QString& type, const QString& name, const QString& group = {},
               const QString& order = {})
{
    TSTA_DH_A r;
    r.Seq_no = QStringLiteral("-1");
    r.HS_NO = no;
    r.HS_TYPE = type;
    r.HS_NAME = name;
    r.HS_GROUPNAME = group;
    r.order_id = order.isEmpty() ? no : order;
    return r;
}

TSTA_DH_A dConv(const QString& no, double base, double max, int kind)
{
    TSTA_DH_A r = conv(no, "D", "基坑深度(m)");
    r.DD_JISHU = base;
    r.d_lr = base;
    r.DD_BC = 1;
    r.DD_XS_JBZ = 0.1;
    r.DD_XS_ZDZ = max;
    r.DD_XS_DJLX = kind;
    return r;
}

TSTA_DH_A bConv(const QString& no)
{
    TSTA_DH_A r = conv(no, "B", "钢筋种类");
    for (auto [code, name] : {std::pair{"111", "HPB300钢筋"}, {"112", "HRB400钢筋"}, {"113", "冷轧带肋钢筋"}}) {
        TDe_GLJ a;
        a.de_no = "318";
        a.xiao_code = QString::fromLatin1(code);
        a.xiao_type = "CL";
        a.ITEM_NAME = QString::fromUtf8(name);
        r.RCJlist.push_back(a);
    }
    r.b_xiao_type = "CL";
    r.b_xiao_no = 111;
    return r;
}

// The rows of one kind (and field) in display order.
std::vector<int> rowsOf(const TDeHsAnswers& a, TDeHsRow::Kind kind, TDeHsRow::Field field = TDeHsRow::NoField)
{
    std::vector<int> out;
    for (int i = 0; i < int(a.rows().size()); ++i)
        if (a.rows()[size_t(i)].kind == kind && (field == TDeHsRow::NoField || a.rows()[size_t(i)].field == field))
            out.push_back(i);
    return out;
}

class DeHsDialogTest : public TarvoTest {
protected:
    // Runs the apply entry; `drive` works the window and returns its result.
    bool apply(AryPSTA_DH_A& list, bool& merge, const std::function<int(TFrmDeHsCs*)>& drive)
    {
        ScopedModalHook hook([&](QDialog* d) {
            auto* f = qobject_cast<TFrmDeHsCs*>(d);
            EXPECT_NE(f, nullptr);
            return f ? drive(f) : int(QDialog::Rejected);
        });
        return TFrmDeHsCs::ShowForm(list, merge);
    }
    static int confirm(TFrmDeHsCs* f)
    {
        f->BtnOk->click();
        return f->result();
    }
    // An empty project, for the edit entry's ratio grid.
    static db::Connection projectDb()
    {
        db::Connection pro = db::Connection::memory();
        TCreateProDataBase::CreateProDataBase(pro);
        TUpdateDatabseNew::ExecUpdateDataBase(pro);
        return pro;
    }
    static QString iniMerge()
    {
        return IniFile::read(TPublicVar::TarvoIniPath(), QStringLiteral("sysset"), QStringLiteral("合并增减定额人材机"));
    }
};

}  // namespace

// A groups: members of a group exclude each other; stored rows read by ORDER_ID, which may split
// a group, are grouped as in an application list; a conversion without a group name stands alone.
TEST_F(DeHsDialogTest, AGroupsExcludeTheirMembersInEitherEntry)
{
    for (TDeHsMode mode : {TDeHsMode::Apply, TDeHsMode::Edit}) {
        SCOPED_TRACE(mode == TDeHsMode::Apply ? "apply" : "edit");
        AryPSTA_DH_A list = {conv("1", "A", "Ⅰ级围岩", "围岩级别", "1"), conv("4", "A", "不需装车"),
                             conv("2", "A", "Ⅱ级围岩", "围岩级别", "2"), conv("5", "A", "采用1.0m3以内挖掘机"),
                             conv("3", "A", "Ⅲ级围岩", "围岩级别", "3")};
        TDeHsAnswers a(list, mode);
        const auto groups = rowsOf(a, TDeHsRow::GroupA);
        ASSERT_EQ(groups.size(), 1u);
        const TDeHsRow& g = a.rows()[size_t(groups[0])];
        EXPECT_EQ(g.caption, "围岩级别");
        EXPECT_EQ(g.records, (std::vector<int>{0, 2, 4}));
        EXPECT_EQ(rowsOf(a, TDeHsRow::CheckA).size(), 2u);  // the two options without a group

        // Through the window: ticking the second member clears the first; both can be cleared.
        db::Connection none = projectDb();
        std::unique_ptr<TFrmDeHsCs> f;
        AryPSTA_DH_A copy = list;
        if (mode == TDeHsMode::Apply)
            f = std::make_unique<TFrmDeHsCs>(copy);
        else
            f = std::make_unique<TFrmDeHsCs>(copy, 1, 1, 1, 1, "N", none, "1", "1");
        const auto fg = rowsOf(f->answers(), TDeHsRow::GroupA);
        ASSERT_EQ(fg.size(), 1u);
        QCheckBox* first = f->checkBox(fg[0], 0);
        QCheckBox* second = f->checkBox(fg[0], 1);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(f->groupBox(fg[0])->title(), "围岩级别");
        first->click();
        EXPECT_TRUE(copy[0].A_chk);
        second->click();
        EXPECT_FALSE(first->isChecked());
        EXPECT_TRUE(second->isChecked());
        EXPECT_FALSE(copy[0].A_chk);
        EXPECT_TRUE(copy[2].A_chk);
        second->click();
        EXPECT_FALSE(copy[2].A_chk);
        EXPECT_FALSE(copy[0].A_chk);
        // The options without a group are independent of each other.
        const auto singles = rowsOf(f->answers(), TDeHsRow::CheckA);
        f->checkBox(singles[0], 0)->click();
        f->checkBox(singles[1], 0)->click();
        EXPECT_TRUE(copy[1].A_chk);
        EXPECT_TRUE(copy[3].A_chk);
    }
}

// Applying a library quota ticks the "类"+"土" members of a group one after the other, so the last
// stays ticked and is applied; a stored row shows its stored ticks.
TEST_F(DeHsDialogTest, SoilClassMembersAreTickedOnApplyingOnly)
{
    AryPSTA_DH_A list = {conv("1", "A", "Ⅰ类土(松土)", "土壤类别", "1"), conv("2", "A", "Ⅲ类土(硬土)", "土壤类别", "2"),
                         conv("3", "A", "Ⅱ类土(普通土)", "土壤类别", "3")};
    AryPSTA_DH_A stored = list;
    stored[0].A_chk = true;
    TDeHsAnswers apply(list, TDeHsMode::Apply);
    EXPECT_FALSE(list[0].A_chk);
    EXPECT_FALSE(list[1].A_chk);
    EXPECT_TRUE(list[2].A_chk);
    TDeHsAnswers edit(stored, TDeHsMode::Edit);
    EXPECT_TRUE(stored[0].A_chk);
    EXPECT_FALSE(stored[2].A_chk);
    // The classes are offered Ⅰ, Ⅱ, Ⅲ although the library stores Ⅲ before Ⅱ.
    ASSERT_EQ(apply.rows().size(), 1u);
    QStringList shown;
    for (int r : apply.rows()[0].records)
        shown << list[size_t(r)].HS_NAME.left(3);
    EXPECT_EQ(shown, (QStringList{"Ⅰ类土", "Ⅱ类土", "Ⅲ类土"}));
}

// The D limit: a linear conversion with a maximum refuses a larger value with "不能大余'max'" and
// puts the base back; one without a maximum (empty or 0) and a compounding one have no limit.
TEST_F(DeHsDialogTest, LinearDLimit)
{
    struct Case {
        double max;
        int kind;
        const char* typed;
        double stored;
        const char* message;
        const char* shown;
    } cases[] = {
        {100, 0, "150", 20, "不能大余'100'", "20"},
        {100, 0, "100", 100, nullptr, "100"},
        {40.5, 0, "50", 20, "不能大余'40.5'", "20"},
        {0, 0, "150", 150, nullptr, "150"},   // no maximum: no limit
        {40, 1, "150", 150, nullptr, "150"},  // compounding: no limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages().clear();
        AryPSTA_DH_A list = {dConv("1", 20, c.max, c.kind)};
        TFrmDeHsCs f(list);
        const auto rows = rowsOf(f.answers(), TDeHsRow::Value, TDeHsRow::D);
        ASSERT_EQ(rows.size(), 1u);
        QLineEdit* e = f.valueEdit(rows[0]);
        EXPECT_EQ(e->text(), "20");
        e->setText(QString::fromUtf8(c.typed));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(e, &out);
        EXPECT_DOUBLE_EQ(list[0].d_lr, c.stored);
        EXPECT_EQ(e->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(messages().texts(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
        // Leaving the reset edit again stores nothing new and shows nothing.
        QApplication::sendEvent(e, &out);
        EXPECT_EQ(messages().texts().size(), c.message ? 1 : 0);
    }
}

// Value rows: every C (with its transport row), every D, the first E (with its transport row)
// and the first M only; the others keep their answers. Labels follow the rules of each type.
TEST_F(DeHsDialogTest, ValueRowsPerType)
{
    TSTA_DH_A c1 = conv("1", "C", "运距增(km)");
    c1.CC_JISHU = 1;
    c1.c_Lr = 1;
    c1.K_定额编号 = "1-1-11-4";
    c1.K_提示 = "平均运距";
    c1.K_运输单位 = "km";
    c1.HS_MEMO = "每增运0.5km";
    TSTA_DH_A e1 = conv("2", "E", "路面厚度(cm)");
    e1.EE_X_S = 20;
    e1.e_lr = 20;
    TSTA_DH_A e2 = conv("3", "E", "第二厚度(cm)");
    e2.EE_X_S = 5;
    e2.e_lr = 5;
    TSTA_DH_A m1 = conv("4", "M", "水泥剂量(%)");
    m1.CC_JISHU = 5;
    m1.c_Lr = 5;
    TSTA_DH_A m2 = conv("5", "M", "石灰剂量(%)");
    m2.CC_JISHU = 3;
    m2.c_Lr = 3;
    TSTA_DH_A k = conv("6", "K", "混合料运输");
    AryPSTA_DH_A list = {c1, e1, e2, m1, m2, k, dConv("7", 3, 6, 0)};
    TFrmDeHsCs f(list);
    const TDeHsAnswers& a = f.answers();
    QStringList captions;
    for (const TDeHsRow& r : a.rows())
        captions << r.caption;
    EXPECT_EQ(captions, (QStringList{"运距增(km)到", "平均运距单位：km", "基坑深度(m)", "路面厚度(cm)", "水泥剂量(%)"}));
    // C and its help button.
    const int cRow = rowsOf(a, TDeHsRow::Value, TDeHsRow::C)[0];
    ASSERT_NE(f.helpButton(cRow), nullptr);
    EXPECT_EQ(f.helpButton(cRow)->toolTip(), "每增运0.5km");
    f.helpButton(cRow)->click();
    EXPECT_TRUE(messages().contains("每增运0.5km"));
    EXPECT_EQ(f.helpButton(rowsOf(a, TDeHsRow::Value, TDeHsRow::D)[0]), nullptr);
    // The transport edit starts empty; the others show their answers.
    const int kRow = rowsOf(a, TDeHsRow::Value, TDeHsRow::K)[0];
    EXPECT_EQ(f.valueEdit(kRow)->text(), "");
    EXPECT_EQ(f.valueEdit(cRow)->text(), "1");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    for (auto [row, text] : {std::pair{cRow, "3.5"}, {kRow, "2"}, {rowsOf(a, TDeHsRow::Value, TDeHsRow::E)[0], "22"},
                             {rowsOf(a, TDeHsRow::Value, TDeHsRow::M)[0], "6"}}) {
        f.valueEdit(row)->setText(QString::fromLatin1(text));
        QApplication::sendEvent(f.valueEdit(row), &out);
    }
    EXPECT_DOUBLE_EQ(list[0].c_Lr, 3.5);
    EXPECT_DOUBLE_EQ(list[0].K_Lr, 2);
    EXPECT_DOUBLE_EQ(list[1].e_lr, 22);
    EXPECT_DOUBLE_EQ(list[2].e_lr, 5);  // the second E keeps its default
    EXPECT_DOUBLE_EQ(list[3].c_Lr, 6);
    EXPECT_DOUBLE_EQ(list[4].c_Lr, 3);  // the second M too
}

// Pipes: applying a library quota marks every G conversion as floating pipe and appends one
// shore-pipe record copied from the last of them; a stored row shows its records as they are.
TEST_F(DeHsDialogTest, PipeRecordsFloatingAndAppendedShore)
{
    TSTA_DH_A g1 = conv("1", "G", "管节长度(m)");
    TSTA_DH_A g2 = conv("4", "G", "管节长度2(m)", "管", "7");
    g2.HS_MEMO = "管长说明";
    g2.GG_ZT_JX = 2;
    g2.GG_PNG_CODE = 3;
    g2.GG_PNG_GC = 4;
    g2.G_lr = 9;  // a fresh quota asks afresh
    AryPSTA_DH_A list = {g1, conv("2", "C", "运距(m)"), g2};
    bool merge = false;
    ASSERT_TRUE(apply(list, merge, [](TFrmDeHsCs* f) {
        const auto rows = rowsOf(f->answers(), TDeHsRow::Value, TDeHsRow::G);
        EXPECT_EQ(rows.size(), 3u);
        QStringList captions;
        for (int r : rows) {
            captions << f->answers().rows()[size_t(r)].caption;
            EXPECT_EQ(f->valueEdit(r)->text(), "");
        }
        EXPECT_EQ(captions, (QStringList{"请输入浮筒管长度(m)", "请输入浮筒管长度(m)", "请输入岸管长度(m)"}));
        f->valueEdit(rows[0])->setText("12");
        f->valueEdit(rows[2])->setText("30.5");
        return confirm(f);
    }));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].JSLX, "浮筒管");
    EXPECT_EQ(list[2].JSLX, "浮筒管");
    EXPECT_DOUBLE_EQ(list[0].G_lr, 12);
    const TSTA_DH_A& shore = list[3];
    EXPECT_EQ(shore.JSLX, "岸管");
    EXPECT_EQ(shore.HS_NO, "5");  // one past the largest number of the list
    EXPECT_EQ(shore.HS_NAME, "管节长度2(m)");
    EXPECT_EQ(shore.HS_GROUPNAME, "管");
    EXPECT_EQ(shore.HS_TYPE, "G");
    EXPECT_EQ(shore.order_id, "7");
    EXPECT_EQ(shore.HS_MEMO, "管长说明");
    EXPECT_EQ(shore.Seq_no, "-1");
    EXPECT_DOUBLE_EQ(shore.GG_ZT_JX, 2);
    EXPECT_DOUBLE_EQ(shore.GG_PNG_CODE, 3);
    EXPECT_DOUBLE_EQ(shore.GG_PNG_GC, 4);
    EXPECT_DOUBLE_EQ(shore.G_lr, 30.5);
    EXPECT_DOUBLE_EQ(shore.CC_JISHU, 0);

    // A stored row: no record is added, each label names its own pipe, the edits show the lengths.
    AryPSTA_DH_A stored = list;
    db::Connection none = projectDb();
    TFrmDeHsCs f(stored, 1, 1, 1, 1, "N", none, "1", "1");
    EXPECT_EQ(stored.size(), 4u);
    const auto rows = rowsOf(f.answers(), TDeHsRow::Value, TDeHsRow::G);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(f.answers().rows()[size_t(rows[2])].caption, "请输入岸管长度(m)");
    EXPECT_EQ(f.valueEdit(rows[2])->text(), "30.5");
}

// The key filter of numeric edits.
TEST_F(DeHsDialogTest, KeyFilter)
{
    struct Case {
        const char* text;
        int caret;
        char key;
        bool intOnly, noSign, passes;
    } cases[] = {
        {"12", 2, '5', false, false, true},   {"12", 2, 'a', false, false, false},
        {"12", 2, ' ', false, false, false},  {"12.5", 4, '.', false, false, false},
        {"12", 2, '.', false, false, true},   {"12", 2, '.', true, false, false},
        {"12", 0, '-', false, false, true},   {"12", 1, '-', false, false, false},
        {"-12", 0, '+', false, false, false}, {"12", 0, '+', false, true, false},
        {"12", 2, '\b', true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.key);
        EXPECT_EQ(dehs::Num_check(QString::fromLatin1(c.text), c.caret, QChar(c.key), c.intOnly, c.noSign), c.passes);
    }
    EXPECT_TRUE(dehs::Num_checkPaste(" 12.5 "));
    EXPECT_FALSE(dehs::Num_checkPaste("12a"));
    EXPECT_FALSE(dehs::Num_checkPaste(""));

    // In the window: typing, and pasting with Ctrl+V.
    TSTA_DH_A c = conv("1", "C", "运距(m)");
    AryPSTA_DH_A list = {c};
    TFrmDeHsCs f(list);
    QLineEdit* e = f.valueEdit(0);
    e->clear();
    QTest::keyClicks(e, "1a2.3.4-");
    EXPECT_EQ(e->text(), "12.34");
    e->setCursorPosition(0);
    QTest::keyClicks(e, "-");
    EXPECT_EQ(e->text(), "-12.34");
    e->clear();
    QGuiApplication::clipboard()->setText("abc");
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->text(), "");
    QGuiApplication::clipboard()->setText("7.5");
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->text(), "7.5");
}

// One-of-many: the first alternative is the answer; clicking another makes it the answer;
// clicking the ticked one clears its box and it stays the answer.
TEST_F(DeHsDialogTest, AlternativesOfOneOfMany)
{
    AryPSTA_DH_A list = {bConv("1")};
    TFrmDeHsCs f(list);
    const int row = rowsOf(f.answers(), TDeHsRow::GroupB)[0];
    EXPECT_EQ(f.groupBox(row)->title(), "钢筋种类");
    EXPECT_TRUE(f.checkBox(row, 0)->isChecked());
    EXPECT_EQ(f.checkBox(row, 1)->toolTip(), "CL:112");
    f.checkBox(row, 1)->click();
    EXPECT_FALSE(f.checkBox(row, 0)->isChecked());
    EXPECT_EQ(list[0].b_xiao_no, 112);
    EXPECT_EQ(list[0].b_xiao_type, "CL");
    f.checkBox(row, 1)->click();
    EXPECT_FALSE(f.checkBox(row, 1)->isChecked());
    EXPECT_EQ(list[0].b_xiao_no, 112);
}

// The merge box of the apply entry comes from the ini key and goes back to it on "确定" only.
TEST_F(DeHsDialogTest, MergeOptionFromAndToIni)
{
    AryPSTA_DH_A list = {conv("1", "C", "运距(m)")};
    bool merge = true;
    // No key: clear. Cancel: the ini stays without the key and the caller's flag is untouched.
    EXPECT_FALSE(apply(list, merge, [](TFrmDeHsCs* f) {
        EXPECT_FALSE(f->ChkHebing->isChecked());
        f->ChkHebing->setChecked(true);
        f->BtnCancle->click();
        return f->result();
    }));
    EXPECT_TRUE(merge);
    EXPECT_EQ(iniMerge(), "");
    // Ticked and confirmed: "Y" written, the flag set.
    merge = false;
    EXPECT_TRUE(apply(list, merge, [](TFrmDeHsCs* f) {
        f->ChkHebing->setChecked(true);
        return confirm(f);
    }));
    EXPECT_TRUE(merge);
    EXPECT_EQ(iniMerge(), "Y");
    // Opens ticked from the ini; cleared and cancelled: the ini keeps "Y".
    EXPECT_FALSE(apply(list, merge, [](TFrmDeHsCs* f) {
        EXPECT_TRUE(f->ChkHebing->isChecked());
        f->ChkHebing->setChecked(false);
        f->reject();
        return f->result();
    }));
    EXPECT_EQ(iniMerge(), "Y");
    EXPECT_TRUE(apply(list, merge, [](TFrmDeHsCs* f) {
        f->ChkHebing->setChecked(false);
        return confirm(f);
    }));
    EXPECT_FALSE(merge);
    EXPECT_EQ(iniMerge(), "N");
    // Confirmed again as it stands: the settings file is left as it is, not written anew.
    const QByteArray ini = QFile::encodeName(TPublicVar::TarvoIniPath());
    struct stat before {};
    ASSERT_EQ(::stat(ini.constData(), &before), 0);
    EXPECT_TRUE(apply(list, merge, [](TFrmDeHsCs* f) { return confirm(f); }));
    struct stat after {};
    ASSERT_EQ(::stat(ini.constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(iniMerge(), "N");
}

// Enter confirms once the edit being typed in has stored its value (and run its range check);
// cancelling keeps what was stored before.
TEST_F(DeHsDialogTest, EnterStoresTheEditBeingLeftThenConfirms)
{
    TSTA_DH_A c = conv("1", "C", "运距(m)");
    c.CC_JISHU = 20;
    c.c_Lr = 20;
    AryPSTA_DH_A list = {c, dConv("2", 20, 100, 0)};
    bool merge = false;
    EXPECT_TRUE(apply(list, merge, [](TFrmDeHsCs* f) {
        QLineEdit* e = f->valueEdit(rowsOf(f->answers(), TDeHsRow::Value, TDeHsRow::C)[0]);
        e->setText("45");
        QTest::keyClick(e, Qt::Key_Return);
        return f->result();
    }));
    EXPECT_DOUBLE_EQ(list[0].c_Lr, 45);

    messages().clear();
    EXPECT_TRUE(apply(list, merge, [](TFrmDeHsCs* f) {
        QLineEdit* e = f->valueEdit(rowsOf(f->answers(), TDeHsRow::Value, TDeHsRow::D)[0]);
        e->setText("150");
        QTest::keyClick(static_cast<QWidget*>(f->ScrollBox1), Qt::Key_Enter);
        return f->result();
    }));
    EXPECT_EQ(messages().texts(), QStringList{"不能大余'100'"});
    EXPECT_DOUBLE_EQ(list[1].d_lr, 20);

    // Cancelled after typing 5 into the C edit and leaving it: the record keeps 5.
    EXPECT_FALSE(apply(list, merge, [](TFrmDeHsCs* f) {
        QLineEdit* e = f->valueEdit(rowsOf(f->answers(), TDeHsRow::Value, TDeHsRow::C)[0]);
        e->setText("5");
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(e, &out);
        f->BtnCancle->click();
        return f->result();
    }));
    EXPECT_DOUBLE_EQ(list[0].c_Lr, 5);
}

// Window sizes: each entry keeps its own rules and limits.
TEST_F(DeHsDialogTest, WindowSizePerEntry)
{
    AryPSTA_DH_A k = {conv("1", "K", "运输")};
    EXPECT_TRUE(TDeHsAnswers(k, TDeHsMode::Apply).rows().empty());  // a K conversion has no controls
    EXPECT_EQ(TDeHsAnswers(k, TDeHsMode::Apply).windowSize(), QSize(650, 360));
    EXPECT_EQ(TDeHsAnswers(k, TDeHsMode::Edit).windowSize(), QSize(650, 350));
    AryPSTA_DH_A many;
    for (int i = 1; i <= 20; ++i)
        many.push_back(conv(QString::number(i), "C", QString(60, QChar(u'长'))));
    EXPECT_EQ(TDeHsAnswers(many, TDeHsMode::Apply).windowSize(), QSize(750, 550));
    EXPECT_EQ(TDeHsAnswers(many, TDeHsMode::Edit).windowSize(), QSize(800, 600));
    AryPSTA_DH_A mid = {bConv("1"), conv("2", "A", QString(30, QChar(u'甲')))};
    // 2 x 33 + 3 x 22 + 90 = 222; widest: 8 x 30 = 240 (A), 8 x 4 + 100 = 132 (B).
    EXPECT_EQ(TDeHsAnswers(mid, TDeHsMode::Apply).windowSize(), QSize(650, 360));
    // 222 + 40 = 262 -> 350; widest 12 x 30 = 360 + 200 = 560 -> 650.
    EXPECT_EQ(TDeHsAnswers(mid, TDeHsMode::Edit).windowSize(), QSize(650, 350));
    AryPSTA_DH_A wide = {conv("1", "D", QString(45, QChar(u'宽')))};
    EXPECT_EQ(TDeHsAnswers(wide, TDeHsMode::Apply).windowSize().width(), 750);  // 8 x 45 + 100 + 300 = 760
    // A quota without anything to choose: a short window that says so, not an empty 650 x 360.
    TFrmDeHsCs f(k);
    f.show();
    auto* none = f.findChild<QLabel*>(QStringLiteral("LblNoConversion"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isVisible());
    EXPECT_FALSE(f.ScrollBox1->isVisible());
    EXPECT_LT(f.height(), 200);
    EXPECT_GE(f.width(), 420);
    f.close();
}

// The unit multiples of the edit entry and the factor answers.
TEST_F(DeHsDialogTest, UnitMultipleAndFactors)
{
    EXPECT_EQ(TDeHsAnswers::UnitMultipleIndex(1), 0);
    EXPECT_EQ(TDeHsAnswers::UnitMultipleIndex(0.00000001), 8);
    EXPECT_EQ(TDeHsAnswers::UnitMultipleIndex(10), 13);
    EXPECT_EQ(TDeHsAnswers::UnitMultipleIndex(0.5), -1);
    EXPECT_DOUBLE_EQ(TDeHsAnswers::UnitMultipleAnswer(-1, 0.5), 0.5);  // kept, not 0
    EXPECT_DOUBLE_EQ(TDeHsAnswers::UnitMultipleAnswer(2, 0.5), 0.01);
    EXPECT_DOUBLE_EQ(TDeHsAnswers::FactorAnswer("1.123456789012"), 1.123456789);
    EXPECT_DOUBLE_EQ(TDeHsAnswers::FactorAnswer("abc"), 0);
}

namespace {

// A stored quota row with three stabilised-soil lines 60 / 30 / 10 and one plain line.
class DeHsEditTest : public DeHsDialogTest {
protected:
    void SetUp() override
    {
        DeHsDialogTest::SetUp();
        pro = db::Connection::memory();
        TCreateProDataBase::CreateProDataBase(pro);
        TUpdateDatabseNew::ExecUpdateDataBase(pro);
        int key = 1;
        for (auto [code, name, ratio] : {std::tuple{101, "水泥", 60}, {102, "石灰", 30}, {103, "桥'A土", 10},
                                         {104, "水", 0}}) {
            pro.exec("insert into 人材机代码(project_code,de_no,xiao_code,xiao_type,编号,名称) values(1,318,?,'CL',?,?)",
                     {code, QString::number(code), QString::fromUtf8(name)});
            pro.exec("insert into 清单定额人材机(project_code,ITEM_CODE,ID,KEY_CODE,DE_NO,XIAO_CODE,XIAO_TYPE,ORDER_ID,"
                     "定额稳定土配合比,稳定土配合比) values(1,7,3,?,318,?,'CL',?,?,?)",
                     {key, code, key, ratio, ratio});
            ++key;
        }
        messages().clear();
    }
    QList<double> storedRatios()
    {
        QList<double> out;
        const db::DataSet ds = pro.query("select 稳定土配合比 from 清单定额人材机 where ITEM_CODE=7 and ID=3 and "
                                         "定额稳定土配合比<>0 order by KEY_CODE");
        for (int i = 0; i < ds.rowCount(); ++i)
            out << ds.value(i, 0).toDouble();
        return out;
    }
    db::Connection pro;
};

}  // namespace

TEST_F(DeHsEditTest, RatioBalancing)
{
    struct Case {
        std::vector<double> in;
        int edited;
        bool balanced;
        std::vector<double> out;
    } cases[] = {
        {{70, 30, 10}, 0, true, {70, 20, 10}},
        {{60, 30, 20}, 2, true, {60, 20, 20}},
        {{60, 40, 10}, 1, true, {60, 40, 0}},
        // The next row would take -5: refused, nothing changes.
        {{60, 45, 10}, 1, false, {60, 45, 10}},
        {{60, 5, 45}, 2, false, {60, 5, 45}},
        {{-10, 30, 10}, 0, false, {-10, 30, 10}},
        {{80}, 0, true, {80}},
    };
    for (Case& c : cases) {
        EXPECT_EQ(dehs::BalanceRatios(c.in, c.edited), c.balanced);
        EXPECT_EQ(c.in, c.out);
    }
}

// The edit entry: factors, unit multiple and merge flag in and out; the ratio grid balances its
// rows and stores them on "确定".
TEST_F(DeHsEditTest, EditEntryAnswersAndRatios)
{
    AryPSTA_DH_A list = {conv("1", "C", "运距(m)")};
    list[0].c_Lr = 35;  // the stored answer
    double rg = 1.2, cl = 1, jx = 0.87, dw = 0.5;
    QString merge = "Y";
    {
        ScopedModalHook hook([&](QDialog* d) {
            auto* f = qobject_cast<TFrmDeHsCs*>(d);
            EXPECT_EQ(f->EdtRg->text(), "1.2");
            EXPECT_EQ(f->EdtJx->text(), "0.87");
            EXPECT_TRUE(f->ChkHebing->isChecked());
            EXPECT_EQ(f->ComboBox1->currentIndex(), -1);  // 0.5 is not a listed multiple
            EXPECT_FALSE(f->ComboBox1->isVisibleTo(f));
            EXPECT_EQ(f->valueEdit(0)->text(), "35");
            EXPECT_TRUE(f->TreeDeWDT->view()->isVisibleTo(f));
            TTreeList& grid = f->TreeDeWDT->list();
            EXPECT_EQ(grid.count(), 3);
            EXPECT_EQ(grid.rows()[2]->text("名称"), "桥'A土");
            auto* model = f->TreeDeWDT->model();
            const int col = grid.col("调整后配合比");
            model->setData(model->indexOf(grid.rows()[0], col), "70");
            EXPECT_EQ(grid.rows()[1]->text(col), "20");
            model->setData(model->indexOf(grid.rows()[2], col), "20");
            EXPECT_EQ(grid.rows()[1]->text(col), "10");
            // A ratio that the next row could balance only by going negative is taken back.
            messages().clear();
            model->setData(model->indexOf(grid.rows()[1], col), "50");
            EXPECT_EQ(grid.rows()[1]->text(col), "10");
            EXPECT_EQ(grid.rows()[2]->text(col), "20");
            EXPECT_TRUE(messages().contains(QStringLiteral("配合比不能为负数")));
            f->EdtRg->setText("1.123456789012");
            f->EdtCl->setText("");
            f->ChkHebing->setChecked(false);
            return confirm(f);
        });
        EXPECT_TRUE(TFrmDeHsCs1::ShowForm(list, rg, cl, jx, dw, merge, pro, "7", "3"));
    }
    EXPECT_DOUBLE_EQ(rg, 1.123456789);
    EXPECT_DOUBLE_EQ(cl, 0);
    EXPECT_DOUBLE_EQ(jx, 0.87);
    EXPECT_DOUBLE_EQ(dw, 0.5);
    EXPECT_EQ(merge, "N");
    EXPECT_EQ(storedRatios(), (QList<double>{70, 10, 20}));

    // Cancelled: nothing changes, nothing is stored.
    ScopedModalHook hook([&](QDialog* d) {
        auto* f = qobject_cast<TFrmDeHsCs*>(d);
        EXPECT_EQ(f->ComboBox1->currentText(), "0.01");
        f->EdtRg->setText("3");
        auto* model = f->TreeDeWDT->model();
        model->setData(model->indexOf(f->TreeDeWDT->list().rows()[0], f->TreeDeWDT->list().col("调整后配合比")), "50");
        f->BtnCancle->click();
        return f->result();
    });
    dw = 0.01;
    EXPECT_FALSE(TFrmDeHsCs1::ShowForm(list, rg, cl, jx, dw, merge, pro, "7", "3"));
    EXPECT_DOUBLE_EQ(rg, 1.123456789);
    EXPECT_EQ(storedRatios(), (QList<double>{70, 10, 20}));
}

// A quota row without stabilised-soil lines shows no ratio grid.
TEST_F(DeHsEditTest, NoRatioGridWithoutSoilLines)
{
    AryPSTA_DH_A list;
    TFrmDeHsCs f(list, 1, 1, 1, 1, "N", pro, "7", "99");
    EXPECT_FALSE(f.TreeDeWDT->view()->isVisibleTo(&f));
    EXPECT_EQ(f.ComboBox1->currentText(), "1");
}

// Each control answers its own record, whatever the conversion numbers look like: numbers that
// are not integers, or that repeat, do not send an answer to another record.
TEST_F(DeHsDialogTest, EachControlAnswersItsOwnRecord)
{
    AryPSTA_DH_A list = {conv("01", "C", "运距(m)"), conv("1", "C", "厚度(cm)"), conv("1", "D", "深度(m)"),
                         conv("x", "A", "有挡土板"), conv("x", "A", "无挡土板")};
    TFrmDeHsCs f(list);
    const TDeHsAnswers& a = f.answers();
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    const auto cRows = rowsOf(a, TDeHsRow::Value, TDeHsRow::C);
    ASSERT_EQ(cRows.size(), 2u);
    f.valueEdit(cRows[1])->setText("8");
    QApplication::sendEvent(f.valueEdit(cRows[1]), &out);
    f.valueEdit(cRows[0])->setText("3");
    QApplication::sendEvent(f.valueEdit(cRows[0]), &out);
    const int dRow = rowsOf(a, TDeHsRow::Value, TDeHsRow::D)[0];
    f.valueEdit(dRow)->setText("4");
    QApplication::sendEvent(f.valueEdit(dRow), &out);
    EXPECT_DOUBLE_EQ(list[0].c_Lr, 3);
    EXPECT_DOUBLE_EQ(list[1].c_Lr, 8);
    EXPECT_DOUBLE_EQ(list[1].d_lr, 0);
    EXPECT_DOUBLE_EQ(list[2].d_lr, 4);
    EXPECT_DOUBLE_EQ(list[2].c_Lr, 0);
    const auto singles = rowsOf(a, TDeHsRow::CheckA);
    ASSERT_EQ(singles.size(), 2u);
    f.checkBox(singles[1], 0)->click();
    EXPECT_FALSE(list[3].A_chk);
    EXPECT_TRUE(list[4].A_chk);
}
