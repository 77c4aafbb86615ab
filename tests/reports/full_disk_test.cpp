// Every file the reports and exchange commands write, on a full disk: the writer says so and the
// file it was to replace stays byte for byte as it was, with nothing left beside it.

#include "engine_fixture.h"
#include "main_feilv.h"
#include "report_fixture.h"
#include "report_package.h"
#include "report_render.h"
#include "report_rtf.h"
#include "report_settings.h"
#include "xlsx_book.h"

#include <QDir>
#include <QFileInfo>

namespace {

using namespace rpt_test;

// Runs a table of file writers against one target that already holds text, once under a file size
// limit of 2048 and once without it. The first run must fail, give a reason and leave the folder
// as it was; the second must change the file. A separate test makes the target read-only instead
// of limiting its size. Both tests draw on the fixture's shared sys and lib, and each pass removes
// its file so the next starts from an empty folder.
class FullDiskTest : public ReportStoreTest {
protected:
    // Lays out a page with a header band and a data band bound to source t. The source and page
    // are locals, so the result has to stay usable after both are gone.
    TLayoutResult report(int rows)
    {
        TReportPage p = makePage("Page1", 2, 300);
        addRows(p, 2);
        addCell(p, 0, 0, "工程名称 桥'A", 2);
        addCell(p, 1, 0, "[t.\"名称\"]");
        addCell(p, 1, 1, "[t.\"n\"]");
        addBand(p, TBandKind::PageHeader, "h", 0, 0);
        addBand(p, TBandKind::MasterData, "m", 1, 1, "t");
        TLiteralSource data;
        std::vector<std::vector<QVariant>> v;
        for (int i = 1; i <= rows; ++i)
            v.push_back({i, QStringLiteral("路基工程%1").arg(i)});
        // Column names pair with row values by position: the first row is {1, 路基工程1}, so n is 1.
        data.add("t", {"n", "名称"}, v);
        return layOut(single(p), &data);
    }
};

// The table entries capture test locals by reference, so they must not outlive the test that
// builds them.
struct Writer {
    const char* name;
    // Writes the file at path; false with the reason in *error (or shown).
    std::function<bool(const QString& path, QString* error)> write;
};

}  // namespace

TEST_F(FullDiskTest, EveryWriterReportsTheFailureAndKeepsTheOldFile)
{
    // Laid out once and shared by the pdf and rtf entries, which pass its address at each call.
    const TLayoutResult laidOut = report(80);
    for (TTreeNode* n : sys->rows())
        n->setText(QStringLiteral("CHK"), QStringLiteral("Y"));
    const std::vector<Writer> writers = {
        {"pdf", [&](const QString& p, QString* e) { return TReportRenderer::WritePdf({&laidOut}, p, e); }},
        {"rtf", [&](const QString& p, QString* e) { return rpt::WriteRtf({&laidOut}, p, e); }},
        {"template",
         [&](const QString& p, QString* e) {
             TReportPage page = makePage("Page1", 2, 300);
             addRows(page, 40);
             // The output has to outgrow the 2048 limit, or the write would succeed and the first
             // check fail.
             for (int i = 0; i < 40; ++i)
                 addCell(page, i, 0, QStringLiteral("单元格%1").arg(i));
             return rpt::SaveTemplateFile(single(page), p, e);
         }},
        {"workbook",
         [&](const QString& p, QString* e) {
             XlsxBook b;
             XlsxSheet s;
             s.name = QStringLiteral("表'A");
             for (int r = 0; r < 200; ++r)
                 s.setText(r, 0, QStringLiteral("第%1行").arg(r));
             b.sheets.append(s);
             return TXlsx::WriteBook(b, p, {}, e);
         }},
        {"package",
         [&](const QString& p, QString* e) {
             return TReportPackage::Write(p, TReportStore::Sys(lib, {}), *sys, &pro, e);
         }},
        {"report defaults",
         [&](const QString& p, QString* e) {
             return TReportSettingsData::SaveDefaults(pro, QStringLiteral("1"), p, e);
         }},
        {"fee exchange",
         [&](const QString& p, QString* e) {
             const bool ok = TMainfeilv::Exportqufei(pro, p);
             *e = messages().texts().join(QLatin1Char('\n'));
             return ok;
         }},
    };
    const QString dir = programDir() + QStringLiteral("/导出");
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        const QString path = dir + QStringLiteral("/旧'文件");
        writeTextFile(path, QStringLiteral("旧的内容"));
        const QByteArray before = fileHash(path);
        messages().clear();
        QString error;
        // Starts as true so that only a false returned by the writer satisfies the check below.
        bool ok = true;
        {
            // The inner block lifts the limit before the checks and the second write.
            FileSizeLimit full(2048);
            ok = w.write(path, &error);
        }
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(fileHash(path), before);
        // Comparing the whole listing catches both a leftover temporary file and a lost target.
        EXPECT_EQ(folderEntries(dir), QStringList{QStringLiteral("旧'文件")});

        // With room on the disk the same writer replaces the file.
        messages().clear();
        ASSERT_TRUE(w.write(path, &error)) << error.toStdString();
        EXPECT_NE(fileHash(path), before);
        EXPECT_EQ(folderEntries(dir), QStringList{QStringLiteral("旧'文件")});
        QFile::remove(path);
    }
}

TEST_F(FullDiskTest, AWriteProtectedPackageOrWorkbookIsRefusedAndStaysWriteProtected)
{
    for (TTreeNode* n : sys->rows())
        n->setText(QStringLiteral("CHK"), QStringLiteral("Y"));
    const QString dir = programDir() + QStringLiteral("/导出");
    for (const char* name : {"a.Nreport", "a.xlsx"}) {
        SCOPED_TRACE(name);
        const QString path = dir + QLatin1Char('/') + QString::fromUtf8(name);
        writeTextFile(path, QStringLiteral("旧的内容"));
        // No write flag is included, which makes the file read-only.
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther;
        QFile::setPermissions(path, readOnly);
        const QByteArray before = fileHash(path);
        QString error;
        if (QString::fromUtf8(name).endsWith(QStringLiteral(".xlsx"))) {
            XlsxBook b;
            b.sheets.append(XlsxSheet{});
            b.sheets[0].name = QStringLiteral("1");
            EXPECT_FALSE(TXlsx::WriteBook(b, path, {}, &error));
        } else {
            EXPECT_FALSE(TReportPackage::Write(path, TReportStore::Sys(lib, {}), *sys, nullptr, &error));
        }
        // Requiring 只读 in the text keeps an unrelated failure from passing as the refusal.
        EXPECT_TRUE(error.contains(QStringLiteral("只读"))) << error.toStdString();
        EXPECT_EQ(fileHash(path), before);
        // Only write bits are compared, so differences in the read flags do not matter.
        EXPECT_EQ(QFile::permissions(path) & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions());
        // Windows does not delete a read-only file, so write permission returns first.
        QFile::setPermissions(path, readOnly | QFile::WriteOwner);
        QFile::remove(path);
        EXPECT_TRUE(folderEntries(dir).isEmpty());
    }
}
