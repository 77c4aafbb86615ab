/*
 * Checks how a project's header values and notes travel between the page, the project database and
 * text files, and how the side tabs of the project window are drawn. The logic tests call
 * TProjectInfo directly, on an in-memory project or on files in the program folder. The page tests
 * create a project file in SetUp, open it in a window, act on its grid, memo and actions, and read
 * the window's own connection. Where a value must have reached the disk, the window is saved and
 * destroyed and the file opened again. FileNameHook takes the place of the file dialogs and is
 * cleared in TearDown.
 */
#include "page_project_info.h"
#include "project_info.h"
#include "project_window.h"
#include "projectwin_fixture.h"
#include "test_support.h"
#include "ui/property_grid.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringEncoder>

#include <memory>

namespace {

// Holds one project row with code 1 and no row in 编制说明, which the notes test relies on for its
// insert case.
db::Connection memoryProject()
{
    db::Connection c = db::Connection::memory();
    TCreateProDataBase::CreateProDataBase(c);
    c.exec(QStringLiteral("insert into 工程基本信息(project_code,项目名称,项目类型) values(1,'旧名','2003清单范本')"));
    return c;
}

// Reads a single value as text for easy comparison. Where empty text and NULL must be told apart,
// the tests query SQL's typeof() instead.
QString value(db::Connection& c, const QString& sql) { return db::toText(c.scalar(sql)); }

// Adds no members; it gives the notes file tests the base set-up and a program folder to write
// into.
class NotesFileTest : public TarvoTest {};

// Provides a project file with known contents and a linked main frame. Each test opens its window
// through open().
class ProjectInfoPageTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        SetFrmMainLink(&frame);
        path = programDir() + QStringLiteral("/工程文件/信息.NGL");
        // A local connection, so it is gone by the time open() uses the file.
        db::Connection c = createEmptyProject(path);
        c.exec(QStringLiteral("insert into 工程基本信息(project_code,项目编号,项目名称,项目类型,费率文件,项目总金额,定额名称) "
                              "values(1,'P-01','旧名','2003清单范本','部颁费率文件(2007)',99,'部颁预算定额.mdb')"));
        c.exec(QStringLiteral("insert into 编制说明(project_code,说明1) values(1,'第一行')"));
        c.exec(QStringLiteral("insert into 费率参数设定值(project_code,ID) values(1,1)"));
    }
    void TearDown() override
    {
        // The hooks set by tests capture local variables by reference, so they must not stay
        // behind after the test.
        TPageProjectInfo::FileNameHook = nullptr;
        SetFrmMainLink(nullptr);
        TarvoTest::TearDown();
    }
    std::unique_ptr<TFrmMainProject> open()
    {
        std::unique_ptr<TFrmMainProject> w(TFrmMainProject::OpenProject(path, QStringLiteral("信息")));
        // ASSERT cannot be used in a function that returns a value, so a failed open is recorded
        // here and each test has to ASSERT the pointer itself.
        EXPECT_TRUE(w);
        return w;
    }
    // The estimator types into a row and leaves it.
    static void type(TFrmMainProject* w, const QString& row, const QString& text)
    {
        TPropertyGrid* g = w->pageProjectInfo()->cxVerticalGrid3;
        auto* e = qobject_cast<QLineEdit*>(g->editor(row));
        // This leaves the helper only; the calling test goes on after a failure.
        ASSERT_TRUE(e);
        e->setText(text);
        // setText does not emit editingFinished, so leaving the row has to be signalled by hand.
        emit e->editingFinished();
        QCoreApplication::processEvents();  // the grid confirms after the editor's signal
    }

    StatusFrame frame;
    QString path;
};

}  // namespace

// ---------------------------------------------------------------- logic ---------------------

TEST(ProjectInfo, HeaderValuesAreStoredAsTyped)
{
    db::Connection c = memoryProject();
    // The cases run in order on the same row, so 项目名称 is filled first and emptied later. The null
    // QString and the empty one are separate cases: Qt treats them as equal, but a null one can
    // reach SQL as NULL.
    struct Case {
        QString column, typed;
    } cases[] = {
        {QStringLiteral("项目名称"), QStringLiteral("桥'A")},
        {QStringLiteral("建设单位"), QStringLiteral("x'); drop table 编制说明;--")},
        {QStringLiteral("编制日期"), QStringLiteral("二〇二六年")},           // free text, no date check
        {QStringLiteral("路线或桥梁长度"), QStringLiteral("约 12 km")},      // free text in a float column
        {QStringLiteral("项目名称"), QString()},                              // empty
        {QStringLiteral("起点桩号"), QStringLiteral("")},
    };
    for (const Case& k : cases) {
        // SQLite keeps text that is not a number as text even in a float column, so "约 12 km"
        // passes the typeof check. A plain number in that column would be converted and fail it.
        ASSERT_TRUE(TProjectInfo::WriteHeaderValue(c, QStringLiteral("1"), k.column, k.typed)) << k.column.toStdString();
        EXPECT_EQ(value(c, QStringLiteral("select ") + k.column + QStringLiteral(" from 工程基本信息")), k.typed);
        // Empty text stays text, never NULL.
        EXPECT_EQ(value(c, QStringLiteral("select typeof(") + k.column + QStringLiteral(") from 工程基本信息")),
                  QStringLiteral("text"));
    }
    // The table named in the typed drop statement is still there, so that text was stored and not
    // run.
    EXPECT_TRUE(c.tableExists(QStringLiteral("编制说明")));
    EXPECT_TRUE(messages().shown.empty());
}

TEST(ProjectInfo, ReadOnlyHiddenAndUnknownColumnsAreNeverWritten)
{
    db::Connection c = memoryProject();
    // A column name cannot be a bound parameter, so names outside the editable list must be turned
    // down. The last entry is a piece of SQL that would blank 项目名称 if it were put into the
    // statement as it stands.
    for (const QString& col : {QStringLiteral("项目类型"), QStringLiteral("费率文件"), QStringLiteral("定额名称"),
                               QStringLiteral("项目总金额"), QStringLiteral("定额编号"),
                               QStringLiteral("项目名称=null,项目类型")})
        EXPECT_FALSE(TProjectInfo::WriteHeaderValue(c, QStringLiteral("1"), col, QStringLiteral("改")))
            << col.toStdString();
    EXPECT_EQ(value(c, QStringLiteral("select 项目类型||'/'||项目名称 from 工程基本信息")),
              QStringLiteral("2003清单范本/旧名"));
    // Fixes the size of the editable list: adding or removing a column there means changing this
    // number too.
    EXPECT_EQ(TProjectInfo::EditableColumns().size(), 20);
}

TEST(ProjectInfo, NotesAreUpdatedOrInsertedWhereTheRowIsMissing)
{
    db::Connection c = memoryProject();
    // Makes sure that the first save really meets a missing row. It must insert one, and the
    // second save must update it.
    ASSERT_EQ(value(c, QStringLiteral("select count(*) from 编制说明")), QStringLiteral("0"));
    ASSERT_TRUE(TProjectInfo::SaveNotes(c, QStringLiteral("1"), QStringLiteral("一\r\n桥'A")));
    EXPECT_EQ(value(c, QStringLiteral("select 说明1 from 编制说明 where project_code=1")), QStringLiteral("一\r\n桥'A"));
    ASSERT_TRUE(TProjectInfo::SaveNotes(c, QStringLiteral("1"), QString()));
    // "1text0" reads as one row, of type text, with length 0: the null QString did not become
    // NULL, and no second row was added.
    EXPECT_EQ(value(c, QStringLiteral("select count(*)||typeof(说明1)||length(说明1) from 编制说明")),
              QStringLiteral("1text0"));
}

TEST_F(NotesFileTest, NotesFileIsUtf8WithCrLfAndReadsBack)
{
    const QString file = programDir() + QStringLiteral("/说明.txt");
    const QString notes = QStringLiteral("第一行 桥'A\r\n\r\n第三行\r\n");  // an empty line and an empty last line
    ASSERT_TRUE(TProjectInfo::WriteNotesFile(file, notes));
    // The notes split into four lines, the last one empty, and each gets its own CR LF, so the
    // file ends with two. Reading drops one of them again, which restores the notes exactly.
    EXPECT_EQ(fileBytes(file), QStringLiteral("第一行 桥'A\r\n\r\n第三行\r\n\r\n").toUtf8());
    QString back;
    ASSERT_TRUE(TProjectInfo::ReadNotesFile(file, &back));
    EXPECT_EQ(back, notes);

    // An empty memo gives an empty file, and an empty file an empty memo.
    ASSERT_TRUE(TProjectInfo::WriteNotesFile(file, QString()));
    // An exception to ending each line: a single empty line would otherwise leave a lone CR LF in
    // the file.
    EXPECT_TRUE(fileBytes(file).isEmpty());
    ASSERT_TRUE(TProjectInfo::ReadNotesFile(file, &back));
    EXPECT_EQ(back, QString());
}

TEST_F(NotesFileTest, NotesFileEncodingsAndLineEnds)
{
    QStringEncoder gb("GB18030");
    ASSERT_TRUE(gb.isValid());
    const QString text = QStringLiteral("编制说明：桥梁工程\n第二行");
    // Five ways of storing the same two lines. The reader has to recognise the encoding, drop the
    // BOM, accept LF, CR LF or CR, and treat the final CR as a line end and not as a third line.
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"utf-8", text.toUtf8()},
        {"utf-8 with BOM", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"gb18030", QByteArray(gb.encode(text))},
        {"gb18030, CR LF", QByteArray(gb.encode(QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))))},
        {"utf-8, CR only, last break", QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r")).toUtf8() + "\r"},
    };
    const QString file = programDir() + QStringLiteral("/in.txt");
    for (const Case& k : cases) {
        QFile f(file);
        // The file is reused for each case, so it is truncated to keep the tail of a longer one
        // from showing up in the next.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(k.bytes);
        // Closing flushes the bytes to disk before the reader opens the file.
        f.close();
        QString back;
        ASSERT_TRUE(TProjectInfo::ReadNotesFile(file, &back)) << k.what;
        EXPECT_EQ(back, QStringLiteral("编制说明：桥梁工程\r\n第二行")) << k.what;
    }
    // What a failed read or write says names the file once, in the estimator's language.
    const QString missing = programDir() + QStringLiteral("/无此文件.txt");
    const QString noFolder = programDir() + QStringLiteral("/无此文件夹/说明.txt");
    QString back, why, whyWrite;
    EXPECT_FALSE(TProjectInfo::ReadNotesFile(missing, &back, &why));
    EXPECT_FALSE(TProjectInfo::WriteNotesFile(noFolder, QStringLiteral("说明"), &whyWrite));
    for (const auto& [path, said] : {std::pair{missing, why}, std::pair{noFolder, whyWrite}}) {
        EXPECT_EQ(said.count(path), 1) << said.toStdString();
        // With the path taken out, no run of three or more Latin letters may remain, which rules
        // out an English system error text. The copy is needed because remove() changes the string
        // it is called on.
        EXPECT_FALSE(QString(said).remove(path).contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))))
            << said.toStdString();
    }
    EXPECT_TRUE(why.contains(QStringLiteral("文件不存在"))) << why.toStdString();
}

// ---------------------------------------------------------------- the page ------------------

TEST_F(ProjectInfoPageTest, RowsAreEditableReadOnlyOrHidden)
{
    auto w = open();
    ASSERT_TRUE(w);
    TPropertyGrid* g = w->pageProjectInfo()->cxVerticalGrid3;
    EXPECT_EQ(g->rowNames(), TPageProjectInfo::RowNames());
    for (const QString& name : TPageProjectInfo::RowNames()) {
        auto* e = qobject_cast<QLineEdit*>(g->editor(name));
        ASSERT_TRUE(e) << name.toStdString();
        EXPECT_EQ(e->isReadOnly(), TProjectInfo::ReadOnlyColumns().contains(name)) << name.toStdString();
        // The total is hidden but still loaded, as its value 99 shows below.
        EXPECT_EQ(g->isRowVisible(name), name != QStringLiteral("项目总金额")) << name.toStdString();
    }
    EXPECT_EQ(w->pageProjectInfo()->rowText(QStringLiteral("项目总金额")), QStringLiteral("99"));  // loaded
    EXPECT_EQ(w->pageProjectInfo()->rowText(QStringLiteral("费率文件")), QStringLiteral("部颁费率文件(2007)"));
    // Opening the project and filling the page must not mark it for recalculation.
    EXPECT_FALSE(w->NeedCalc);
}

TEST_F(ProjectInfoPageTest, TypedValuesAndNotesSurviveSaveAndReopen)
{
    {
        // The window lives in this block so that it is destroyed before the file is opened again;
        // what is read afterwards comes from the file.
        auto w = open();
        ASSERT_TRUE(w);
        type(w.get(), QStringLiteral("项目名称"), QStringLiteral("桥'A"));
        type(w.get(), QStringLiteral("项目编号"), QString());
        type(w.get(), QStringLiteral("路基或桥梁宽度"), QStringLiteral("24.5"));
        // Leaving a row stores its value at once, before any save of the project.
        EXPECT_EQ(value(w->AdoCOn, QStringLiteral("select 项目名称 from 工程基本信息")), QStringLiteral("桥'A"));
        EXPECT_EQ(value(w->AdoCOn, QStringLiteral("select typeof(项目编号) from 工程基本信息")), QStringLiteral("text"));
        // These header values do not affect the calculation, so typing them must not ask for a new
        // one.
        EXPECT_FALSE(w->NeedCalc);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("信息"));

        // Typing in the memo alone writes nothing; 保存 does, lines joined with CR LF.
        w->pageProjectInfo()->Memo编制说明->setPlainText(QStringLiteral("说明一\n说明二"));
        EXPECT_EQ(value(w->AdoCOn, QStringLiteral("select 说明1 from 编制说明")), QStringLiteral("第一行"));
        w->pageProjectInfo()->ToolButton1->trigger();
        EXPECT_EQ(value(w->AdoCOn, QStringLiteral("select 说明1 from 编制说明")), QStringLiteral("说明一\r\n说明二"));
        ASSERT_TRUE(w->SaveAllData());
    }
    auto w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->pageProjectInfo()->rowText(QStringLiteral("项目名称")), QStringLiteral("桥'A"));
    EXPECT_EQ(w->pageProjectInfo()->rowText(QStringLiteral("项目编号")), QString());
    EXPECT_EQ(w->pageProjectInfo()->rowText(QStringLiteral("路基或桥梁宽度")), QStringLiteral("24.5"));
    // Stored with CR LF, the notes come back with plain LF, which is how the memo gives its text.
    EXPECT_EQ(w->pageProjectInfo()->Memo编制说明->toPlainText(), QStringLiteral("说明一\n说明二"));
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(ProjectInfoPageTest, SaveWritesARowStillBeingTyped)
{
    {
        auto w = open();
        ASSERT_TRUE(w);
        // Typed, not yet left (the toolbar's 保存 takes no focus): the save still keeps it.
        auto* e = qobject_cast<QLineEdit*>(w->pageProjectInfo()->cxVerticalGrid3->editor(QStringLiteral("审核人")));
        ASSERT_TRUE(e);
        // No editingFinished is emitted here, so the value exists only in the editor when the save
        // begins.
        e->setText(QStringLiteral("张三"));
        ASSERT_TRUE(w->SaveAllData());
    }
    auto w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->pageProjectInfo()->rowText(QStringLiteral("审核人")), QStringLiteral("张三"));
}

TEST_F(ProjectInfoPageTest, ExportImportRoundTripStoresTheNotesAndInsertsAMissingRow)
{
    auto w = open();
    ASSERT_TRUE(w);
    TPageProjectInfo* page = w->pageProjectInfo();
    const QString file = programDir() + QStringLiteral("/编制说明.txt");
    const QString memo = QStringLiteral("一、工程概况\n\n二、编制依据 桥'A\n三、其他");
    page->Memo编制说明->setPlainText(memo);
    // Serves export and import alike, so the import reads the very file that the export wrote.
    TPageProjectInfo::FileNameHook = [&](QWidget*, bool) { return file; };
    page->ToolButton2->trigger();  // 导出
    EXPECT_EQ(fileBytes(file), QStringLiteral("一、工程概况\r\n\r\n二、编制依据 桥'A\r\n三、其他\r\n").toUtf8());
    EXPECT_EQ(value(w->AdoCOn, QStringLiteral("select 说明1 from 编制说明")), QStringLiteral("第一行"));  // untouched

    // The project lost its notes row: the import adds it rather than dropping the text.
    w->AdoCOn.exec(QStringLiteral("delete from 编制说明"));
    // Other text in the memo proves that the import replaces it and that the match below is no
    // leftover.
    page->Memo编制说明->setPlainText(QStringLiteral("别的"));
    page->ToolButton3->trigger();  // 导入
    EXPECT_EQ(page->Memo编制说明->toPlainText(), memo);
    EXPECT_EQ(value(w->AdoCOn, QStringLiteral("select count(*) from 编制说明 where project_code=1")), QStringLiteral("1"));
    // The import stores the notes itself, without 保存. The CR LF that the export put after the last
    // line is not part of the stored text.
    EXPECT_EQ(value(w->AdoCOn, QStringLiteral("select 说明1 from 编制说明")),
              QStringLiteral("一、工程概况\r\n\r\n二、编制依据 桥'A\r\n三、其他"));

    // 保存 on a missing row inserts it as well.
    w->AdoCOn.exec(QStringLiteral("delete from 编制说明"));
    page->ToolButton1->trigger();
    EXPECT_EQ(value(w->AdoCOn, QStringLiteral("select count(*) from 编制说明")), QStringLiteral("1"));
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(ProjectInfoPageTest, FileFailuresAreShownAndChangeNothing)
{
    auto w = open();
    ASSERT_TRUE(w);
    TPageProjectInfo* page = w->pageProjectInfo();
    page->Memo编制说明->setPlainText(QStringLiteral("备注"));

    // Cancelled dialogs do nothing.
    TPageProjectInfo::FileNameHook = [](QWidget*, bool) { return QString(); };
    page->ToolButton2->trigger();
    page->ToolButton3->trigger();
    EXPECT_TRUE(messages().shown.empty());

    // Export onto a folder, import of a missing file: told, memo and table unchanged.
    TPageProjectInfo::FileNameHook = [&](QWidget*, bool save) {
        // A folder cannot be opened for writing, so the export fails; the import gets a file that
        // does not exist.
        return save ? programDir() : programDir() + QStringLiteral("/无此文件.txt");
    };
    page->ToolButton2->trigger();
    // Must be an ASSERT, because the next line indexes into the list.
    ASSERT_EQ(messages().shown.size(), 1u);
    EXPECT_TRUE(messages().shown[0].text.startsWith(QStringLiteral("导出失败")));
    page->ToolButton3->trigger();
    ASSERT_EQ(messages().shown.size(), 2u);
    EXPECT_TRUE(messages().shown[1].text.startsWith(QStringLiteral("导入失败")));
    EXPECT_EQ(page->Memo编制说明->toPlainText(), QStringLiteral("备注"));
    // Neither the failed export nor the failed import stored the memo's 备注.
    EXPECT_EQ(value(w->AdoCOn, QStringLiteral("select 说明1 from 编制说明")), QStringLiteral("第一行"));
}

// ---------------------------------------------------------------- side tabs -----------------

#include "page_base_prices.h"
#include "page_bills.h"
#include "side_tabs.h"

TEST_F(ProjectInfoPageTest, SideTabsShowUprightCaptionsOneCharacterPerLine)
{
    auto w = open();
    ASSERT_TRUE(w);
    w->resize(1000, 700);
    // Shown at a fixed size and with its events handled, so that the tab bars are laid out before
    // their rectangles are measured.
    w->show();
    QCoreApplication::processEvents();
    struct Expect {
        QTabWidget* pages;
        QStringList captions;
    } cases[] = {
        {w->pageBills()->Pagedaohang,
         {QStringLiteral("定\n　\n　\n额"), QStringLiteral("套\n用\n单\n价"), QStringLiteral("清\n单\n范\n本"),
          QStringLiteral("查\n　\n　\n询"), QStringLiteral("工\n程\n自\n检")}},
        {w->pageBasePrices()->PageRCJ,
         {QStringLiteral("人\n工"), QStringLiteral("材\n料"), QStringLiteral("机\n械"), QStringLiteral("混\n凝\n土"),
          QStringLiteral("其\n它"), QStringLiteral("机\n械\n一\n类\n费")}},
    };
    for (const Expect& e : cases) {
        EXPECT_EQ(e.pages->tabPosition(), QTabWidget::West);
        ASSERT_TRUE(qobject_cast<TUprightTabBar*>(e.pages->tabBar()));
        // Must be an ASSERT, since the loop uses the tab number as an index into captions.
        ASSERT_EQ(e.pages->count(), e.captions.size());
        const QFontMetrics fm = e.pages->tabBar()->fontMetrics();
        for (int i = 0; i < e.pages->count(); ++i) {
            EXPECT_EQ(e.pages->tabText(i), e.captions[i]);
            // Upright characters: the tab is as narrow as one character and as tall as the lines.
            const QRect r = e.pages->tabBar()->tabRect(i);
            // One more than the line breaks: "人\n工" has one break and so two lines, and its tab
            // must be at least two font heights tall.
            const int lines = int(e.captions[i].count(QLatin1Char('\n'))) + 1;
            EXPECT_GE(r.height(), lines * fm.height()) << e.captions[i].toStdString();
            // Three character widths leave room for padding, while a caption of four characters
            // written on one line would exceed them.
            EXPECT_LT(r.width(), 3 * fm.horizontalAdvance(QStringLiteral("定"))) << e.captions[i].toStdString();
        }
    }
}
