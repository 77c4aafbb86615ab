#include "report_rtf.h"

#include "atomic_file.h"

#include "report_grid.h"

#include <QHash>
#include <cmath>

namespace rpt {

namespace {

constexpr double kTwipsPerPx = 15.0;            // 1440 twips per inch, 96 report pixels per inch
constexpr double kTwipsPerMm = 1440.0 / 25.4;
// The tiny paragraph that must follow every table needs room at the page's foot, or it would
// spill onto a page of its own: the section's bottom margin is this much smaller than the page's.
constexpr double kSpareMm = 2.0;

int tw(double px) { return int(std::lround(px * kTwipsPerPx)); }
int twMm(double mm) { return int(std::lround(mm * kTwipsPerMm)); }

void escape(QByteArray& out, const QString& text)
{
    for (QChar ch : text) {
        const ushort u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\r' || u == 0x01) {
            // dropped: lines are broken at '\n'
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u < 0x20) {
            // other control characters are not text
        } else {
            out += "\\u";
            out += QByteArray::number(int(short(u)));
            out += '?';
        }
    }
}

class RtfWriter {
public:
    QByteArray run(const std::vector<const TLayoutResult*>& reports, const TPageStep& step)
    {
        QByteArray body;
        bool firstSection = true;
        for (const TLayoutResult* report : reports) {
            if (!report || report->pages.empty()) continue;
            const TLayoutPage* prev = nullptr;
            for (const TLayoutPage& page : report->pages) {
                const bool sameSection = prev && prev->widthMm == page.widthMm && prev->heightMm == page.heightMm &&
                                         prev->marginLeftMm == page.marginLeftMm &&
                                         prev->marginTopMm == page.marginTopMm &&
                                         prev->marginRightMm == page.marginRightMm &&
                                         prev->marginBottomMm == page.marginBottomMm;
                if (prev && sameSection) {
                    body += "\\pard\\plain\\fs2\\sl-20\\slmult0\\page\\par\n";
                } else {
                    if (!firstSection) body += "\\pard\\plain\\fs2\\sl-20\\slmult0\\par\\sect\n";
                    section(body, page);
                    firstSection = false;
                }
                table(body, page);
                page.releaseBoxes();
                prev = &page;
                if (step && !step()) return {};
            }
        }
        if (firstSection) {
            TLayoutPage blank;
            section(body, blank);
        }
        body += "\\pard\\plain\\fs2\\sl-20\\slmult0\\par\n";

        QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1\n{\\fonttbl";
        for (int i = 0; i < fonts_.size(); ++i) {
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset134 ";
            escape(out, fonts_[i]);
            out += ";}";
        }
        if (fonts_.isEmpty()) {
            out += "{\\f0\\fnil\\fcharset134 ";
            escape(out, QStringLiteral("宋体"));
            out += ";}";
        }
        out += "}\n";
        out += body;
        out += "}\n";
        return out;
    }

private:
    int font(const QString& family)
    {
        const QString f = family.isEmpty() ? QStringLiteral("宋体") : family;
        auto it = fontIndex_.constFind(f);
        if (it != fontIndex_.constEnd()) return *it;
        fonts_ << f;
        fontIndex_.insert(f, int(fonts_.size()) - 1);
        return int(fonts_.size()) - 1;
    }

    void section(QByteArray& out, const TLayoutPage& page)
    {
        const bool landscape = page.widthMm > page.heightMm || page.orientation == TOrientation::Landscape;
        out += "\\sectd\\sbkpage";
        out += "\\pgwsxn" + QByteArray::number(twMm(page.widthMm));
        out += "\\pghsxn" + QByteArray::number(twMm(page.heightMm));
        out += "\\marglsxn" + QByteArray::number(twMm(page.marginLeftMm));
        out += "\\margrsxn" + QByteArray::number(twMm(page.marginRightMm));
        out += "\\margtsxn" + QByteArray::number(twMm(page.marginTopMm));
        out += "\\margbsxn" + QByteArray::number(twMm(std::max(0.0, page.marginBottomMm - kSpareMm)));
        if (landscape) out += "\\lndscpsxn";
        out += '\n';
        leftPx_ = page.marginLeftMm * kPxPerMm;
    }

    void table(QByteArray& out, const TLayoutPage& page)
    {
        const TGrid grid = MakeGrid({&page});
        if (grid.pages.empty() || grid.pages[0].rowCount() <= 0 || grid.colCount() <= 0) {
            out += "\\pard\\plain\\fs2\\par\n";
            return;
        }
        const TGridPage& gp = grid.pages[0];
        const int rows = gp.rowCount(), cols = grid.colCount();
        std::vector<int> occ(size_t(rows) * size_t(cols), -1);
        for (size_t i = 0; i < gp.cells.size(); ++i) {
            const TGridCell& c = gp.cells[i];
            for (int r = c.row; r < c.row + c.rowSpan; ++r)
                for (int k = c.col; k < c.col + c.colSpan; ++k) occ[size_t(r) * size_t(cols) + size_t(k)] = int(i);
        }
        const int trleft = tw(grid.colLines[0] - leftPx_);
        for (int r = 0; r < rows; ++r) {
            const int height = std::max(1, tw(gp.rowLines[size_t(r) + 1] - gp.rowLines[size_t(r)]));
            out += "\\trowd\\trgaph0\\trleft" + QByteArray::number(trleft) + "\\trrh-" + QByteArray::number(height) +
                   "\\trpaddl30\\trpaddr30\\trpaddt0\\trpaddb0\\trpaddfl3\\trpaddfr3\\trpaddft3\\trpaddfb3\n";
            struct Seg {
                int cell;   // -1: empty columns
                int end;    // column after the segment
            };
            std::vector<Seg> segs;
            for (int c = 0; c < cols;) {
                const int idx = occ[size_t(r) * size_t(cols) + size_t(c)];
                if (idx >= 0) {
                    const TGridCell& gc = gp.cells[size_t(idx)];
                    segs.push_back({idx, gc.col + gc.colSpan});
                    c = gc.col + gc.colSpan;
                } else {
                    int e = c;
                    while (e < cols && occ[size_t(r) * size_t(cols) + size_t(e)] < 0) ++e;
                    segs.push_back({-1, e});
                    c = e;
                }
            }
            for (const Seg& s : segs) {
                if (s.cell >= 0) {
                    const TGridCell& gc = gp.cells[size_t(s.cell)];
                    const TLayoutBox& b = *gc.box;
                    if (gc.rowSpan > 1) out += r == gc.row ? "\\clvmgf" : "\\clvmrg";
                    out += b.style->vAlign == TVAlign::Top ? "\\clvertalt" : b.style->vAlign == TVAlign::Bottom ? "\\clvertalb"
                                                                                                 : "\\clvertalc";
                    const QByteArray w = "\\brdrs\\brdrw" + QByteArray::number(std::clamp(tw(b.style->borders.width), 1, 75));
                    if (b.style->borders.top && r == gc.row) out += "\\clbrdrt" + w;
                    if (b.style->borders.left) out += "\\clbrdrl" + w;
                    if (b.style->borders.bottom && r == gc.row + gc.rowSpan - 1) out += "\\clbrdrb" + w;
                    if (b.style->borders.right) out += "\\clbrdrr" + w;
                }
                out += "\\cellx" + QByteArray::number(tw(grid.colLines[size_t(s.end)] - leftPx_)) + '\n';
            }
            for (const Seg& s : segs) {
                out += "\\pard\\plain\\intbl";
                if (s.cell >= 0) {
                    const TGridCell& gc = gp.cells[size_t(s.cell)];
                    if (r == gc.row) cellText(out, *gc.box);
                }
                out += "\\cell\n";
            }
            out += "\\row\n";
        }
    }

    void cellText(QByteArray& out, const TLayoutBox& b)
    {
        out += b.style->hAlign == THAlign::Center ? "\\qc" : b.style->hAlign == THAlign::Right ? "\\qr" : "\\ql";
        out += "\\f" + QByteArray::number(font(b.style->font.family));
        out += "\\fs" + QByteArray::number(std::max(2, int(std::lround(b.style->font.pointSize * 2))));
        if (b.style->font.bold) out += "\\b";
        if (b.style->font.italic) out += "\\i";
        if (b.style->font.underline) out += "\\ul";
        out += ' ';
        // Underlined runs switch \ul on and off around their characters.
        std::vector<char> under(size_t(b.text.size()), 0);
        for (const auto& [start, length] : b.underlines)
            for (int i = std::max(0, start); i < std::min(int(b.text.size()), start + length); ++i) under[size_t(i)] = 1;
        bool on = false;
        QString run;
        auto flush = [&] {
            escape(out, run);
            run.clear();
        };
        for (int i = 0; i < b.text.size(); ++i) {
            const bool u = under[size_t(i)] != 0;
            if (u != on && !b.style->font.underline) {
                flush();
                out += u ? "{\\ul " : "}";
                on = u;
            }
            run += b.text[i];
        }
        flush();
        if (on) out += "}";
    }

    QStringList fonts_;
    QHash<QString, int> fontIndex_;
    double leftPx_ = 0;
};

}  // namespace

QByteArray MakeRtf(const std::vector<const TLayoutResult*>& reports, const TPageStep& step)
{
    return RtfWriter().run(reports, step);
}

bool WriteRtf(const std::vector<const TLayoutResult*>& reports, const QString& fileName, QString* error,
              const TPageStep& step)
{
    bool stopped = false;
    const QByteArray rtf = MakeRtf(reports, [&] { return !(stopped = step && !step()); });
    if (stopped) {
        if (error) *error = QStringLiteral("输出已取消");
        return false;
    }
    return TAtomicFile::WriteFile(fileName, rtf, error);
}

}  // namespace rpt
