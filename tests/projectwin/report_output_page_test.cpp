// The output commands of the report page, offscreen: "导出" to workbooks (merged and per report),
// Word and PDF, and "打印" to a PDF printer, with the choice, the file names and the printer
// given by the test; the files of the exports on a priced tender.

#include "app_paths.h"
#include "page_reports.h"
#include "project_window.h"
#include "projectwin_fixture.h"
#include "public_var.h"
#include "report_export.h"
#include "report_preview.h"
#include "report_settings.h"
#include "report_tree_panel.h"
#include "reports/seeded_project.h"
#include "test_support.h"
#include "xlsx_book.h"
#include "xlsx_zip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPrinter>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

class ReportOutputPageTest : public TarvoTest {
protected:
    void SetUp() override
    {
        TarvoTest::SetUp();
        SetFrmMainLink(&frame);
        path = programDir() + QStringLiteral("/工程文件/输出.NGL");
        db::Connection c = createEmptyProject(path);
        c.exec(QStringLiteral("insert into 工程基本信息(project_code,项目编号,项目名称,标段名称,项目类型,费率文件,定额编号,定额名称) "
                              "values(1,'P-01','桥''A 公路','A1','2009清单范本','部颁费率文件(2007)',1,'部颁预算定额.mdb')"));
        c.exec(QStringLiteral("insert into 费率参数设定值(project_code,ID,LEN_QD_金额) values(1,1,0)"));
        c.exec(QStringLiteral("insert into 报表设置(PROJECT_CODE,页码设置,连续页码) values(1,'第*页 共&页','是')"));
        c.exec(QStringLiteral("insert into 项目清单表(project_code,ITEM_CODE,PARENT_ID,LEVE,ORDER_ID,名称,合价) values"
                              "(1,1,-1,1,'00000001','投标报价',700),(1,2,1,2,'00000002','第100章 总则',300)"));
        c.exec(QStringLiteral("insert into REPORT_DIR(PROJECT_CODE,ID,报表名称,ORDER_ID,LEVE,PARENT_ID,CAT,CHK) values"
                              "(1,1,'投标',1,1,-1,'文件夹','N'),(1,2,'汇总/表',2,2,1,'报表','Y'),(1,3,'旧格式',3,2,1,'报表','Y'),"
                              "(1,4,'汇总表',4,2,1,'报表','Y')"));
        db::Connection lib = db::Connection::open(AppPaths::sysdata(QStringLiteral("报表/概预算表格.NGR")), db::OpenMode::ReadOnly);
        const QByteArray summary = lib.scalar(QStringLiteral("select f.报表 from REPORT_FILE f, REPORT_DIR d where d.ID=f.ID and "
                                                             "d.报表名称='投标报价汇总表'"))
                                       .toByteArray();
        ASSERT_FALSE(summary.isEmpty());
        c.exec(QStringLiteral("insert into REPORT_FILE(PROJECT_CODE,ID,报表) values(1,2,?),(1,3,?),(1,4,?)"),
               {summary, QByteArray("\x01\x02RM binary template"), summary});
        ASSERT_TRUE(out.isValid());

        saved = {TPageReports::FChooseOutput, TPageReports::FSaveFileName, TPageReports::FChoosePrinter,
                 TReportExport::openUrl};
        TPageReports::FChooseOutput = [this](QWidget*, int* Sel) {
            *Sel = sel;
            return true;
        };
        TPageReports::FSaveFileName = [this](QWidget*, const QString& proposed, const QString& filter) {
            proposals << proposed + QLatin1Char('|') + filter;
            return target;
        };
        TReportExport::openUrl = [this](const QUrl& url) {
            opened << url.toLocalFile();
            return true;
        };
    }
    void TearDown() override
    {
        w.reset();
        TPageReports::FChooseOutput = saved.choose;
        TPageReports::FSaveFileName = saved.save;
        TPageReports::FChoosePrinter = saved.printer;
        TReportExport::openUrl = saved.open;
        SetFrmMainLink(nullptr);
        TarvoTest::TearDown();
    }
    TPageReports* enter()
    {
        w.reset(TFrmMainProject::OpenProject(path, QStringLiteral("输出")));
        if (!w)
            return nullptr;
        w->PageMain->setCurrentWidget(w->Tab报表输出);
        return w->pageReports();
    }
    QString file(const QString& name) const { return out.path() + QLatin1Char('/') + name; }

    struct {
        std::function<bool(QWidget*, int*)> choose;
        std::function<QString(QWidget*, const QString&, const QString&)> save;
        std::function<bool(QWidget*, QPrinter&)> printer;
        std::function<bool(const QUrl&)> open;
    } saved;
    StatusFrame frame;
    QString path;
    std::unique_ptr<TFrmMainProject> w;
    QTemporaryDir out;
    int sel = 1;
    QString target;
    QStringList proposals, opened;
};

TEST_F(ReportOutputPageTest, TickedReportsToOneWorkbookOrAFolderAndTheFailuresListed)
{
    TPageReports* p = enter();
    ASSERT_TRUE(p);
    target = file("工程名称.xlsx");
    p->ExportExcel(false);
    // Named after the project, beside it.
    EXPECT_EQ(proposals, QStringList{programDir() + QStringLiteral("/工程文件/输出.xlsx|xlsx (*.xlsx)")});
    QStringList names;
    QString error;
    ASSERT_TRUE(TXlsx::SheetNames(target, names, &error)) << error.toStdString();
    // "汇总/表" cleans to 汇总表, which the fourth report (absolute index 3) also is.
    EXPECT_EQ(names, (QStringList{QStringLiteral("汇总表"), QStringLiteral("汇总表3")}));
    EXPECT_TRUE(messages().contains(QStringLiteral("旧格式")));
    EXPECT_TRUE(opened.isEmpty());

    // An existing target answered No is left alone; a name with brackets is refused.
    messages().clear();
    messages().answer(MsgResult::No);
    const qint64 size = QFileInfo(target).size();
    p->ExportExcel(false);
    EXPECT_TRUE(messages().contains(QStringLiteral("已经存在,是否覆盖?")));
    EXPECT_EQ(QFileInfo(target).size(), size);
    target = file("a[1].xlsx");
    p->ExportExcel(false);
    EXPECT_TRUE(messages().contains(QStringLiteral("文件路径中含有[ ]不能导出")));
    EXPECT_FALSE(QFile::exists(target));

    // One workbook per report in the folder named like the target.
    TPublicVar::WriteNuvexIniFile(QStringLiteral("sysset"), QStringLiteral("导出excel合并"), QStringLiteral("否"));
    target = file("分开.xlsx");
    p->ExportExcel(false);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(QDir(file("分开")).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("汇总表.xlsx"), QStringLiteral("汇总表3.xlsx")}));
    ASSERT_TRUE(TXlsx::SheetNames(file("分开/汇总表3.xlsx"), names, &error));
    EXPECT_EQ(names, QStringList{QStringLiteral("汇总表31")});
}

TEST_F(ReportOutputPageTest, CurrentReportToWorkbookWordAndPdf)
{
    TPageReports* p = enter();
    ASSERT_TRUE(p);
    sel = 0;
    p->GroupBox4->list().setFocused(Treport::FindNodebyID(p->GroupBox4->list(), QStringLiteral("2")));
    target = file("汇总.xlsx");
    p->ExportExcel(false);
    QStringList names;
    ASSERT_TRUE(TXlsx::SheetNames(target, names));
    EXPECT_EQ(names, QStringList{QStringLiteral("汇总表1")});
    EXPECT_EQ(proposals.last(), QStringLiteral("汇总表.xlsx|xlsx (*.xlsx)"));

    target = file("汇总.doc");
    p->ExportDocument(false, QStringLiteral("doc"));
    ASSERT_TRUE(QFile::exists(target));
    QFile doc(target);
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    EXPECT_TRUE(doc.readAll().startsWith("{\\rtf1"));
    target = file("汇总");  // the extension is added
    p->ExportDocument(false, QStringLiteral("pdf"));
    EXPECT_TRUE(QFile::exists(file("汇总.pdf")));
    EXPECT_EQ(opened, (QStringList{file("汇总.doc"), file("汇总.pdf")}));
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
}

TEST_F(ReportOutputPageTest, PrintSendsTheJobToThePrinterAndNothingTickedIsSaid)
{
    TPageReports* p = enter();
    ASSERT_TRUE(p);
    int asked = 0;
    TPageReports::FChoosePrinter = [&](QWidget*, QPrinter& printer) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file("打印.pdf"));
        return true;
    };
    p->PrintReports(false);
    EXPECT_EQ(asked, 1);
    EXPECT_GT(QFileInfo(file("打印.pdf")).size(), 0);
    EXPECT_TRUE(messages().contains(QStringLiteral("旧格式")));

    // Every ticked report fails: nothing is printed, the list is shown.
    for (TTreeNode* n : p->GroupBox4->list().rows())
        n->setText(QStringLiteral("CHK"), n->text(QStringLiteral("ID")) == QLatin1String("3") ? "Y" : "N");
    messages().clear();
    p->PrintReports(false);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(messages().contains(QStringLiteral("旧格式")));

    for (TTreeNode* n : p->GroupBox4->list().rows())
        n->setText(QStringLiteral("CHK"), QStringLiteral("N"));
    messages().clear();
    p->PrintReports(false);
    p->ExportExcel(false);
    p->ExportDocument(false, QStringLiteral("pdf"));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(proposals.isEmpty());
    // Nothing ticked: each command says so instead of ending in silence.
    EXPECT_EQ(messages().texts(), QStringList(3, QStringLiteral("请对需要输出的报表进行打勾")));

    // The toolbar carries the commands.
    EXPECT_EQ(p->popExppro->actions().size(), 3);
    EXPECT_EQ(p->PopExpSys->actions().at(1)->text(), QStringLiteral("word"));
    EXPECT_EQ(p->ToolButton226->text(), QStringLiteral("打印"));
}

// The PDF and workbook exports on a tender made by the new-project path from the shipped 2009
// template and priced by the program: the files are those of the job laid out at once and written
// by the same writers, apart from their time stamps, for table 08-2 alone and for ticked reports
// of the library tree.
class ReportExportSeededTest : public ReportOutputPageTest {
protected:
    void SetUp() override
    {
        ReportOutputPageTest::SetUp();
        path = programDir() + QStringLiteral("/工程文件/2009清单范本/导出.NGL");
        QDir().mkpath(QFileInfo(path).absolutePath());
        db::Connection c = db::Connection::open(path, db::OpenMode::Create);
        QString why;
        ASSERT_TRUE(seeded::Build(c, QStringLiteral("2009清单范本"), &why)) << why.toStdString();
        // Page numbers running on through a job from page 3, as the settings dialog saves them.
        TReportSettings rest = TReportSettingsData::Load(c, QStringLiteral("1"));
        rest.页码设置 = QStringLiteral("第*页 共&页");
        rest.开始页码 = 3;
        ASSERT_TRUE(TReportSettingsData::Save(c, QStringLiteral("1"), {"20", "15", "15", "15", "20", "15", "15", "15"},
                                              rest, &why))
            << why.toStdString();
        sel = 0;
    }

    // The report page with the library category holding table 08-2 chosen and that report focused.
    TPageReports* enterAt08_2()
    {
        TPageReports* p = enter();
        if (!p)
            return nullptr;
        QComboBox* categories = p->GroupBox5->categories();
        for (int c = 0; c < categories->count(); ++c) {
            categories->setCurrentIndex(c);
            emit categories->activated(c);
            for (TTreeNode* n : p->GroupBox5->list().rows())
                if (n->text(QStringLiteral("报表名称")).startsWith(QStringLiteral("表08-2"))) {
                    p->GroupBox5->list().setFocused(n);
                    return p;
                }
        }
        return nullptr;
    }

    // The job of the library tree laid out at once (as print and Word take it), prepared with the
    // page's own context.
    TOutputJob laidOut(TPageReports* p, int Sel, bool perWorkbook)
    {
        w->LoadGCJBXX();
        TPrepareContext ctx = p->prepareContext();
        const QString code = w->curproject_code;
        auto read = [this, code](const QString& id, QByteArray* blob) {
            return Treport::ReadTemplate(w->Adoreport, true, code, id, blob);
        };
        const TJobSettings settings{w->页码设置, TReportSettingsData::ParseStartPage(w->开始页码), w->连续页码};
        return TReportJob::Build(TReportJob::Collect(p->GroupBox5->list(), Sel), Sel, read, ctx, settings, perWorkbook);
    }
};

QString pdfWithoutStamp(const QString& file)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    static const QRegularExpression stamp(QStringLiteral("/CreationDate \\(D:[^)]*\\)"));
    return QString::fromLatin1(f.readAll()).replace(stamp, QString());
}

// Every part of a workbook by name, the document properties without their times.
std::map<QString, QByteArray> workbookParts(const QString& file)
{
    std::map<QString, QByteArray> parts;
    XlsxZip zip;
    EXPECT_TRUE(zip.open(file)) << zip.lastError().toStdString();
    static const QRegularExpression stamp(QStringLiteral("<dcterms:(created|modified)[^<]*</dcterms:\\1>"));
    for (const QString& name : zip.names()) {
        QByteArray bytes;
        EXPECT_TRUE(zip.read(name, bytes)) << name.toStdString();
        if (name == QLatin1String("docProps/core.xml"))
            bytes = QString::fromUtf8(bytes).replace(stamp, QString()).toUtf8();
        parts[name] = bytes;
    }
    return parts;
}

TEST_F(ReportExportSeededTest, ExportsWriteTheFilesOfTheJobLaidOutAtOnce)
{
    TPageReports* p = enterAt08_2();
    ASSERT_TRUE(p);

    // Table 08-2 alone to a workbook: the same parts, and the report shown in the preview.
    target = file("表08-2.xlsx");
    p->ExportExcel(true);
    ASSERT_TRUE(QFile::exists(target));
    {
        const TOutputJob job = laidOut(p, 0, true);
        ASSERT_EQ(job.reports.size(), 1u);
        EXPECT_GT(job.AllPage, 1);
        QString error;
        const QString old = file("old.xlsx");
        ASSERT_TRUE(TReportExport::WriteWorkbook(job.reports.front(), old, TExcelOptions::FromIni(), &error))
            << error.toStdString();
        const auto written = workbookParts(target), expected = workbookParts(old);
        EXPECT_GT(written.size(), 3u);
        EXPECT_TRUE(written == expected);
        // A report longer than the first pages shows those, and is laid out whole once the
        // user pages beyond them.
        ASSERT_TRUE(p->RMPreview1->report());
        ASSERT_GT(job.AllPage, TReportRun::kFirstPages);
        EXPECT_TRUE(p->RMPreview1->restOnDemand());
        EXPECT_EQ(p->RMPreview1->pageCount(), TReportRun::kFirstPages);
        p->RMPreview1->lastPage();
        EXPECT_EQ(p->RMPreview1->pageCount(), job.AllPage);
        EXPECT_EQ(p->RMPreview1->currentPage(), job.AllPage - 1);
        EXPECT_FALSE(p->RMPreview1->showsFirstPages());
    }

    // Table 08-2 alone, then it and the reports beside it ticked, to PDF.
    struct Case {
        const char* what;
        int Sel;
    };
    for (const Case c : {Case{"table 08-2", 0}, Case{"ticked reports", 1}}) {
        SCOPED_TRACE(c.what);
        if (c.Sel == 1) {
            int ticked = 0;
            for (TTreeNode* n : p->GroupBox5->list().rows())
                if (Treport::IsReport(n) && ticked < 4) {
                    n->setText(QStringLiteral("CHK"), QStringLiteral("Y"));
                    ++ticked;
                }
            ASSERT_GE(ticked, 2);
            EXPECT_GE(laidOut(p, 1, false).reports.size(), 2u);
        }
        sel = c.Sel;
        target = file(QStringLiteral("job%1.pdf").arg(c.Sel));
        p->ExportDocument(true, QStringLiteral("pdf"));
        const TOutputJob job = laidOut(p, c.Sel, false);
        ASSERT_FALSE(job.empty());
        QString error;
        const QString old = file("old.pdf");
        ASSERT_TRUE(TReportExport::WritePdf(job, old, &error)) << error.toStdString();
        const QString expected = pdfWithoutStamp(old);
        EXPECT_GT(expected.size(), 10000);
        EXPECT_TRUE(pdfWithoutStamp(target) == expected);
    }
    EXPECT_TRUE(messages().shown.empty()) << messages().texts().join('\n').toStdString();
}

}  // namespace
