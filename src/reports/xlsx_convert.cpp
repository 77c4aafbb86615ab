// Finishing of exported workbooks: underline markers and m2/m3 as rich text, and several exported
// workbooks merged into one.

#include "xlsx_book.h"

#include "error_out.h"
#include "progress.h"
#include "public_var.h"

namespace {

XlsxWriteOptions finishingOptions()
{
    XlsxWriteOptions o;
    o.convertUnderline = true;
    o.superscriptM2M3 = TPublicVar::ReadNuvexIniFile(QStringLiteral("sys"), QStringLiteral("m2m3上标")) != QStringLiteral("N");
    return o;
}

int underlinedCells(const XlsxBook& book)
{
    int n = 0;
    for (const XlsxSheet& s : book.sheets)
        for (const XlsxCell& c : s.cells)
            if (c.kind == XlsxCell::String && c.runs.isEmpty() && SubStringCount(QStringLiteral("<u>"), c.text) > 0)
                ++n;
    return n;
}

bool writeFinished(const XlsxBook& book, const QString& path, const XlsxWriteOptions& opt, QString* error)
{
    const int n = opt.convertUnderline ? underlinedCells(book) : 0;
    if (n == 0)
        return TXlsx::WriteBook(book, path, opt, error);
    ProgressScope progress(QStringLiteral("正在处理下划线"), n);
    return TXlsx::WriteBook(book, path, opt, error);
}

}  // namespace

bool TXlsx::ConvertExcel(const QString& sFile, QString* error)
{
    XlsxBook book;
    if (!ReadBook(sFile, book, error))
        return false;
    return writeFinished(book, sFile, finishingOptions(), error);
}

bool TXlsx::MergerExcel(const QStringList& sFileList, const QString& sTargetFile, bool hasxiahua, QString* error)
{
    if (sFileList.isEmpty())
        return fail(error, QStringLiteral("没有要合并的工作簿"));
    XlsxBook merged;
    QStringList names;
    for (const QString& file : sFileList) {
        XlsxBook part;
        if (!ReadBook(file, part, error))
            return false;
        // Formats of each book follow those already merged.
        QList<int> map;
        for (const XlsxFormat& f : part.formats)
            map.append(merged.addFormat(f));
        for (XlsxSheet s : part.sheets) {
            for (XlsxCell& c : s.cells)
                c.format = c.format >= 0 && c.format < map.size() ? map[c.format] : -1;
            // The export titles each sheet with the report name and a number: the merged book
            // shows the report names.
            QString name = s.name.size() > 1 ? s.name.chopped(1) : s.name;
            s.name = TXlsx::SheetName(name, names);
            names << s.name;
            s.hideGridlines = true;
            merged.sheets.append(std::move(s));
        }
    }
    XlsxWriteOptions opt;
    if (hasxiahua)
        opt = finishingOptions();
    return writeFinished(merged, sTargetFile, opt, error);
}
