// Numbers at real sizes: every template of the shipped library prepared and laid out on the large
// project (5,000 bills, 20,000 quotas), priced first by the program's full recalculation, with the
// widest values it holds; every box whose text is a number is measured in its font. Prints, per
// template, the pages, the numbers looked at, those that break over two lines or stand taller than
// their box, and the widest of them; the last line gives the total (target: 0).
//
//   report_fit_bench [name ...]   only the templates whose names contain one of the texts
#include "priced_project.h"
#include "report_data_module.h"
#include "report_job.h"
#include "report_textlayout_p.h"
#include "report_tree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTextLayout>

#include "message_box.h"

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScriptedMessages quiet;
    ScopedMessageSink sink(&quiet);
    QStringList only;
    for (int i = 1; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]);

    db::Connection m = db::Connection::memory();
    loadPricedBenchLargeProject(m);
    TDataBase data;
    data.OpenDataAllData(m);
    TReportVisit visit;
    visit.AllDataIscolse = false;
    TPrepareContext ctx;
    ctx.conn = &m;
    ctx.data = &data;
    ctx.visit = &visit;
    ctx.xmlx = QStringLiteral("2009清单范本");

    db::Connection lib = db::Connection::open(Treport::SysLibraryPath(), db::OpenMode::ReadOnly);
    db::DataSet reports = lib.query(QStringLiteral("select d.ID,d.报表名称 from REPORT_DIR d inner join REPORT_FILE f on "
                                                   "f.ID=d.ID order by d.ID"));
    auto read = [&lib](const QString& id, QByteArray* blob) {
        *blob = lib.scalar(QStringLiteral("select 报表 from REPORT_FILE where ID=?"), {id}).toByteArray();
        return !blob->isEmpty();
    };
    static const QRegularExpression number(QStringLiteral("^-?[0-9,]*\\.?[0-9]+%?$"));
    qint64 allBad = 0;
    std::printf("%-44s %7s %9s %7s %8s  %s\n", "report", "pages", "numbers", "broken", "seconds", "widest broken");
    for (int r = 0; r < reports.rowCount(); ++r) {
        const QString name = reports.text(r, QStringLiteral("报表名称"));
        if (!only.isEmpty() && std::none_of(only.begin(), only.end(), [&](const QString& o) { return name.contains(o); }))
            continue;
        QElapsedTimer t;
        t.start();
        const TOutputJob job = TReportJob::Build({TJobEntry{reports.text(r, QStringLiteral("ID")), name, 0}}, 0, read, ctx,
                                                 TJobSettings{QStringLiteral("第*页 共&页"), 1, false});
        if (job.empty()) {
            std::printf("%-44s failed: %s\n", qPrintable(name), qPrintable(job.summary()));
            continue;
        }
        qint64 numbers = 0, bad = 0;
        QString widest;
        for (const rpt::TLayoutPage& page : job.reports.front().layout->pages) {
            for (const rpt::TLayoutBox& b : page.boxes()) {
                const QString text = b.text.trimmed();
                if (!number.match(text).hasMatch())
                    continue;
                ++numbers;
                QTextLayout layout;
                const double need = rpt::SetUpTextLayout(layout, b.text, b.style->font, b.rect.width() - 2 * rpt::kTextPadX,
                                                         b.style->wordWrap) +
                                    2 * rpt::kTextPadY;
                if (layout.lineCount() != 1 || need > b.rect.height() + 0.5) {
                    ++bad;
                    if (text.size() > widest.size())
                        widest = text;
                }
            }
        }
        allBad += bad;
        std::printf("%-44s %7d %9lld %7lld %8.1f  %s\n", qPrintable(name), job.AllPage, numbers, bad,
                    t.nsecsElapsed() / 1e9, qPrintable(widest));
        std::fflush(stdout);
    }
    std::printf("numbers broken or clipped in all: %lld (target 0)\n", allBad);
    return 0;
}
