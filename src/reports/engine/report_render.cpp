#include "report_render.h"

#include "atomic_file.h"

#include "report_textlayout_p.h"

#include <QFontDatabase>
#include <QImage>

#include <algorithm>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace rpt {

namespace {

// Qt's PDF engine takes two buffers of ten megabytes for every page it writes. Once such a block
// is freed, glibc raises its threshold for mapping large blocks to that size and serves the next
// ones from the heap, between the blocks that stay, so the heap grows with every few pages and
// keeps that room after the file is written. A fixed threshold keeps every block of some
// megabytes mapped on its own and given back when freed, here and wherever the program takes one.
void keepLargeBlocksMapped()
{
#ifdef __GLIBC__
    static const bool fixed = mallopt(M_MMAP_THRESHOLD, 4 << 20) == 1;
    Q_UNUSED(fixed);
#endif
}

QString installedOr(const QStringList& candidates, const QString& fallback)
{
    const QStringList families = QFontDatabase::families();
    for (const QString& c : candidates)
        if (families.contains(c, Qt::CaseInsensitive)) return c;
    return fallback;
}

}  // namespace

QString ReportFontFamily(const QString& family)
{
    // Resolved once: the installed families do not change while the program runs.
    static const QString ming = installedOr({QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW")},
                                            QStringLiteral("AR PL UMing CN"));
    static const QString hei = installedOr({QStringLiteral("WenQuanYi Zen Hei")}, QStringLiteral("WenQuanYi Zen Hei"));
    const QString f = family.trimmed();
    if (f.contains(QStringLiteral("黑")) || f.compare(QLatin1String("SimHei"), Qt::CaseInsensitive) == 0) return hei;
    if (f.isEmpty() || f.contains(QStringLiteral("宋")) || f.contains(QStringLiteral("仿宋")) ||
        f.contains(QStringLiteral("楷")) || f.compare(QLatin1String("SimSun"), Qt::CaseInsensitive) == 0 ||
        f.compare(QLatin1String("FangSong"), Qt::CaseInsensitive) == 0 ||
        f.compare(QLatin1String("KaiTi"), Qt::CaseInsensitive) == 0)
        return ming;
    return f;
}

QFont ReportFont(const TFontSpec& spec)
{
    QFont font(ReportFontFamily(spec.family));
    font.setPointSizeF(spec.pointSize > 0 ? spec.pointSize : 10.5);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    // Unhinted outlines measure the same at every scale, so the preview, the printer and the PDF
    // break lines where the layout did.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QPaintDevice* ReportMeasureDevice()
{
    static QImage* device = [] {
        auto* img = new QImage(1, 1, QImage::Format_ARGB32);
        img->setDotsPerMeterX(3780);  // 96 dots per inch
        img->setDotsPerMeterY(3780);
        return img;
    }();
    return device;
}

QString CodeBreaks(const QString& text, std::vector<int>* map)
{
    // Quota codes joined by '+' ("2-1-1-3+2-1-1-4*5"): every part holds a digit and a '-', no
    // bracket (a formula such as "(Z200-Z100)+3" is not a code). Line breaking sees each chain as
    // one word, so without a break after its '+' a narrow cell would cut it inside a code.
    std::vector<int> after;  // the '+' signs a line may break after
    for (int i = 0, n = int(text.size()); i < n;) {
        while (i < n && text[i].isSpace())
            ++i;
        int j = i;
        while (j < n && !text[j].isSpace())
            ++j;
        const QStringView token = QStringView(text).mid(i, j - i);
        if (token.contains(u'+') && !token.contains(u'(') && !token.contains(u')')) {
            bool codes = true;
            for (const QStringView part : token.split(u'+')) {
                const bool digit = std::any_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); });
                codes = codes && !part.isEmpty() && part.contains(u'-') && digit;
            }
            if (codes)
                for (int k = i; k < j - 1; ++k)
                    if (text[k] == u'+')
                        after.push_back(k);
        }
        i = j;
    }
    if (map) {
        map->resize(size_t(text.size()) + 1);
        for (int i = 0, shift = 0, a = 0; i <= int(text.size()); ++i) {
            (*map)[size_t(i)] = i + shift;
            if (a < int(after.size()) && after[size_t(a)] == i) {
                ++shift;
                ++a;
            }
        }
    }
    if (after.empty())
        return text;
    QString out;
    out.reserve(text.size() + qsizetype(after.size()));
    size_t a = 0;
    for (int i = 0; i < int(text.size()); ++i) {
        out += text[i];
        if (a < after.size() && after[a] == i) {
            out += QChar(0x200B);  // a break opportunity of the layout only, never in the text kept
            ++a;
        }
    }
    return out;
}

double SetUpTextLayout(QTextLayout& layout, const QString& text, const TFontSpec& font, double width, bool wrap,
                       THAlign align, const std::vector<std::pair<int, int>>& underlines)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    t.replace(QLatin1Char('\r'), QChar::LineSeparator);
    std::vector<int> map;
    if (wrap && t.contains(QLatin1Char('+')))
        t = CodeBreaks(t, &map);
    layout.setText(t);
    layout.setFont(QFont(ReportFont(font), ReportMeasureDevice()));
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(align == THAlign::Left ? Qt::AlignLeft : align == THAlign::Center ? Qt::AlignHCenter
                                                                                          : Qt::AlignRight);
    layout.setTextOption(option);
    if (!underlines.empty()) {
        QList<QTextLayout::FormatRange> formats;
        for (const auto& [start, length] : underlines) {
            QTextLayout::FormatRange r;
            r.start = start;
            r.length = length;
            if (!map.empty() && start >= 0 && length >= 0 && size_t(start) + size_t(length) < map.size()) {
                r.start = map[size_t(start)];
                r.length = map[size_t(start + length)] - r.start;
            }
            r.format.setFontUnderline(true);
            formats.append(r);
        }
        layout.setFormats(formats);
    }
    double y = 0;
    const double lineWidth = std::max(1.0, width);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

void TReportRenderer::PaintPage(QPainter& painter, const TLayoutPage& page, double scale)
{
    painter.save();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const TLayoutBox& box : page.boxes()) {
        const QRectF& r = box.rect;
        const TBorders& b = box.style->borders;
        if (b.left || b.top || b.right || b.bottom) {
            QPen pen(Qt::black);
            pen.setWidthF(b.width > 0 ? b.width : 1.0);
            painter.setPen(pen);
            if (b.left) painter.drawLine(r.topLeft(), r.bottomLeft());
            if (b.top) painter.drawLine(r.topLeft(), r.topRight());
            if (b.right) painter.drawLine(r.topRight(), r.bottomRight());
            if (b.bottom) painter.drawLine(r.bottomLeft(), r.bottomRight());
        }
        if (box.text.isEmpty()) continue;
        QTextLayout tl;
        const double width = r.width() - 2 * kTextPadX;
        const double h = SetUpTextLayout(tl, box.text, box.style->font, width, box.style->wordWrap, box.style->hAlign, box.underlines.list());
        double y = r.top() + kTextPadY;
        if (box.style->vAlign == TVAlign::Center) y = r.top() + (r.height() - h) / 2;
        else if (box.style->vAlign == TVAlign::Bottom) y = r.bottom() - kTextPadY - h;
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
        painter.setPen(Qt::black);
        tl.draw(&painter, QPointF(r.left() + kTextPadX, y));
        painter.restore();
    }
    painter.restore();
}

TPageProducer TReportRenderer::PagesOf(const std::vector<const TLayoutResult*>& reports)
{
    return [reports](const std::function<bool(const TLayoutPage&)>& take) {
        for (const TLayoutResult* report : reports) {
            if (!report) continue;
            for (const TLayoutPage& page : report->pages) {
                const bool goOn = take(page);
                page.releaseBoxes();
                if (!goOn) return false;
            }
        }
        return true;
    };
}

bool TReportRenderer::Print(QPagedPaintDevice& device, const std::vector<const TLayoutResult*>& reports,
                            QString* error, const TPageStep& step)
{
    return Print(device, PagesOf(reports), error, step);
}

bool TReportRenderer::Print(QPagedPaintDevice& device, const TPageProducer& pages, QString* error,
                            const TPageStep& step)
{
    QPainter painter;
    bool begun = false;
    QString why;
    keepLargeBlocksMapped();
    const bool all = pages([&](const TLayoutPage& page) {
        const bool landscape = page.widthMm > page.heightMm;
        const QPageSize size(QSizeF(std::min(page.widthMm, page.heightMm), std::max(page.widthMm, page.heightMm)),
                             QPageSize::Millimeter);
        const QPageLayout layout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                 QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        device.setPageLayout(layout);
        if (!begun) {
            if (!painter.begin(&device)) {
                why = QStringLiteral("不能开始输出(打印机或文件不可用)");
                return false;
            }
            begun = true;
        } else if (!device.newPage()) {
            painter.end();
            why = QStringLiteral("不能开始新的一页");
            return false;
        }
        TReportRenderer::PaintPage(painter, page, device.logicalDpiX() / 96.0);
        if (step && !step()) {
            // The step withdraws a printer's job itself (QPrinter::abort, before the painter
            // ends); a file is thrown away by its writer.
            painter.end();
            why = QStringLiteral("输出已取消");
            return false;
        }
        return true;
    });
    if (!all) {
        if (painter.isActive()) painter.end();
        if (error) *error = why.isEmpty() ? QStringLiteral("输出已取消") : why;
        return false;
    }
    if (!begun) {
        if (error) *error = QStringLiteral("没有可输出的页");
        return false;
    }
    if (!painter.end()) {
        if (error) *error = QStringLiteral("输出没有完成");
        return false;
    }
    return true;
}

bool TReportRenderer::WritePdf(const std::vector<const TLayoutResult*>& reports, const QString& fileName,
                               QString* error, const TPageStep& step)
{
    return WritePdf(PagesOf(reports), fileName, error, step);
}

bool TReportRenderer::WritePdf(const TPageProducer& pages, const QString& fileName, QString* error,
                               const TPageStep& step)
{
    TAtomicFile file(fileName);
    if (!file.begin(error))
        return false;
    {
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("tarvo"));
        if (!Print(writer, pages, error, step)) {
            file.discard();
            return false;
        }
    }
    // A write that failed on the way (a full disk) is reported here, and the old file stays.
    return file.commit(error);
}

}  // namespace rpt
