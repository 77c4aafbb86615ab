/*
 * Turns laid-out pages into an RTF document in which a page becomes one table, its rows and
 * columns taken from the grid that MakeGrid finds in the page's boxes. The writer makes the body
 * first and collects the fonts met on the way, so the head, which lists them, can be made only
 * afterwards. Control words for paper and margins are written where a section starts, and the
 * table code measures from the left margin noted there. MakeRtf joins the parts in memory, while
 * WriteRtf parks the body in a nameless scratch file and then copies head, body and tail into an
 * atomically replaced target.
 */
#include "report_rtf.h"

#include "atomic_file.h"

#include "report_grid.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace rpt {

namespace {

constexpr double kTwipsPerPx = 15.0;            // 1440 twips per inch, 96 report pixels per inch
constexpr double kTwipsPerMm = 1440.0 / 25.4;
// The tiny paragraph that must follow every table needs room at the page's foot, or it would
// spill onto a page of its own: the section's bottom margin is this much smaller than the page's.
constexpr double kSpareMm = 2.0;

int tw(double px) { return int(std::lround(px * kTwipsPerPx)); }
// Rounded to the nearest twip: 210 mm is 11905.5 and gives 11906.
int twMm(double mm) { return int(std::lround(mm * kTwipsPerMm)); }

// Text goes out as ASCII, with braces and backslashes escaped so that they cannot open or close
// groups.
void escape(QByteArray& out, const QString& text)
{
    for (QChar ch : text) {
        const ushort u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            // The space ends the control word and is swallowed by the reader, so it does not show
            // in the text.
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

// A file without a name in a folder: made and unlinked at once, so that nothing is left there
// whatever happens to the writer.
class Scratch {
public:
    explicit Scratch(const QString& folder)
    {
        QByteArray path = QFile::encodeName(folder + QStringLiteral("/.rtf-XXXXXX"));
        // mkstemp writes the chosen name into the buffer, hence data(). A failure is kept in err_
        // and comes out at the first write.
        fd_ = ::mkstemp(path.data());
        if (fd_ < 0)
            err_ = errno;
        else
            ::unlink(path.constData());
    }
    ~Scratch()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // Loops because write may take fewer bytes than offered, and retries when a signal interrupts
    // it.
    bool write(const QByteArray& bytes)
    {
        for (qsizetype done = 0; fd_ >= 0 && done < bytes.size();) {
            const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return fail();
            done += n;
        }
        return fd_ >= 0;
    }
    // Everything written, from the start, to out.
    bool copyTo(QIODevice& out)
    {
        if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) < 0) return fail();
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::read(fd_, buffer.data(), size_t(buffer.size()));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail();
            if (n == 0) return true;
            // err_ stays unset here, as the trouble lies with out and not with the scratch file;
            // the caller must learn of it from out.
            if (out.write(buffer.constData(), n) != n) return false;
        }
    }
    // Why it failed (errno); 0 when it did not.
    int error() const { return err_; }

private:
    bool fail()
    {
        // Keeps the first error, which is the cause; later failures do not overwrite it.
        if (!err_) err_ = fd_ < 0 ? EBADF : errno;
        return false;
    }
    int fd_ = -1;
    int err_ = 0;
};

// Use one writer per document and call body before head: the \f numbers in the body are positions
// in the font list that head prints.
class RtfWriter {
public:
    // Where the body goes as it is made: given the part made so far, which it takes (and
    // clears); false stops the writer.
    using Flush = std::function<bool(QByteArray& part)>;

    // Makes the body, the pages one after another, handing it to flush a part at a time so that
    // a job of thousands of pages is never held whole. False when the step or flush stopped it.
    bool body(const std::vector<const TLayoutResult*>& reports, const TPageStep& step, const Flush& flush)
    {
        // The size is checked after a whole page, so a part can exceed this by what the last page
        // added.
        constexpr qsizetype kPart = 1 << 20;
        QByteArray body;
        bool firstSection = true;
        for (const TLayoutResult* report : reports) {
            if (!report || report->pages.empty()) continue;
            // Starts empty for each report, so a report opens a new section even when its paper
            // equals that of the one before.
            const TLayoutPage* prev = nullptr;
            for (const TLayoutPage& page : report->pages) {
                // A section also fixes leftPx_, so pages may share one only while their margins
                // are equal.
                const bool sameSection = prev && prev->widthMm == page.widthMm && prev->heightMm == page.heightMm &&
                                         prev->marginLeftMm == page.marginLeftMm &&
                                         prev->marginTopMm == page.marginTopMm &&
                                         prev->marginRightMm == page.marginRightMm &&
                                         prev->marginBottomMm == page.marginBottomMm;
                if (prev && sameSection) {
                    // This paragraph keeps the tables of two pages apart, since adjoining rows
                    // would join into one table. At 1 pt type and an exact line of 20 twips it
                    // fits in the 113 twips that kSpareMm frees.
                    body += "\\pard\\plain\\fs2\\sl-20\\slmult0\\page\\par\n";
                } else {
                    // \sect closes the section before it, so there is none ahead of the first.
                    if (!firstSection) body += "\\pard\\plain\\fs2\\sl-20\\slmult0\\par\\sect\n";
                    section(body, page);
                    firstSection = false;
                }
                table(body, page);
                // Only the boxes go; prev still reads the page's size and margins afterwards.
                page.releaseBoxes();
                prev = &page;
                if (step && !step()) return false;
                if (body.size() >= kPart && !flush(body)) return false;
            }
        }
        // A job without pages still becomes a valid document: one empty page with the default
        // paper and margins of TLayoutPage.
        if (firstSection) {
            TLayoutPage blank;
            section(body, blank);
        }
        body += "\\pard\\plain\\fs2\\sl-20\\slmult0\\par\n";
        return flush(body);
    }

    // What goes before the body: the header with the table of the fonts the body used.
    QByteArray head() const
    {
        QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1\n{\\fonttbl";
        for (int i = 0; i < fonts_.size(); ++i) {
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset134 ";
            escape(out, fonts_[i]);
            out += ";}";
        }
        // No cell was written, yet \deff0 refers to font 0, so one entry is put in.
        if (fonts_.isEmpty()) {
            out += "{\\f0\\fnil\\fcharset134 ";
            escape(out, QStringLiteral("宋体"));
            out += ";}";
        }
        out += "}\n";
        return out;
    }

    // Closes the group that head opened with {\rtf1.
    static QByteArray tail() { return "}\n"; }

private:
    // Gives the number of a font, adding it at first use. Families are written as the template
    // names them, not mapped through ReportFontFamily, so the reader's own fonts apply.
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
        // With the default 15 mm margin this writes 13 mm, or 737 twips; a margin under 2 mm
        // becomes 0.
        out += "\\margbsxn" + QByteArray::number(twMm(std::max(0.0, page.marginBottomMm - kSpareMm)));
        if (landscape) out += "\\lndscpsxn";
        out += '\n';
        // Boxes are measured from the paper's edge but RTF table positions from the margin, so
        // table subtracts this. It must be set before the section's first table.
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
        // Maps each grid slot, row by row, to the index of the cell covering it, or -1. In a grid
        // of 4 columns, a cell at row 0, column 1 spanning 2 by 2 fills slots 1, 2, 5 and 6.
        std::vector<int> occ(size_t(rows) * size_t(cols), -1);
        for (size_t i = 0; i < gp.cells.size(); ++i) {
            const TGridCell& c = gp.cells[i];
            for (int r = c.row; r < c.row + c.rowSpan; ++r)
                for (int k = c.col; k < c.col + c.colSpan; ++k) occ[size_t(r) * size_t(cols) + size_t(k)] = int(i);
        }
        const int trleft = tw(grid.colLines[0] - leftPx_);
        for (int r = 0; r < rows; ++r) {
            // The minus sign in \trrh makes the height exact, so text cannot stretch a row and
            // push the page over. A height of 0 would mean automatic, hence at least 1.
            const int height = std::max(1, tw(gp.rowLines[size_t(r) + 1] - gp.rowLines[size_t(r)]));
            out += "\\trowd\\trgaph0\\trleft" + QByteArray::number(trleft) + "\\trrh-" + QByteArray::number(height) +
                   "\\trpaddl30\\trpaddr30\\trpaddt0\\trpaddb0\\trpaddfl3\\trpaddfr3\\trpaddft3\\trpaddfb3\n";
            struct Seg {
                int cell;   // -1: empty columns
                int end;    // column after the segment
            };
            // RTF wants the definitions of a row's cells first and then their contents, in the
            // same number and order, so both loops below walk this one list.
            std::vector<Seg> segs;
            for (int c = 0; c < cols;) {
                const int idx = occ[size_t(r) * size_t(cols) + size_t(c)];
                if (idx >= 0) {
                    const TGridCell& gc = gp.cells[size_t(idx)];
                    segs.push_back({idx, gc.col + gc.colSpan});
                    c = gc.col + gc.colSpan;
                } else {
                    // Neighbouring empty columns become a single cell without borders.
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
                    // A cell spanning rows is repeated in each of them: the first starts the
                    // vertical merge, the others continue it. Column spans need no mark, as \cellx
                    // gives the right edge.
                    if (gc.rowSpan > 1) out += r == gc.row ? "\\clvmgf" : "\\clvmrg";
                    out += b.style->vAlign == TVAlign::Top ? "\\clvertalt" : b.style->vAlign == TVAlign::Bottom ? "\\clvertalb"
                                                                                                 : "\\clvertalc";
                    // A 1 px line is 15 twips; widths from 5 px up are held at 75.
                    const QByteArray w = "\\brdrs\\brdrw" + QByteArray::number(std::clamp(tw(b.style->borders.width), 1, 75));
                    // Top and bottom lines belong to the first and last row of a merged cell, or
                    // they would cut through it; the side lines are repeated in each row.
                    if (b.style->borders.top && r == gc.row) out += "\\clbrdrt" + w;
                    if (b.style->borders.left) out += "\\clbrdrl" + w;
                    if (b.style->borders.bottom && r == gc.row + gc.rowSpan - 1) out += "\\clbrdrb" + w;
                    if (b.style->borders.right) out += "\\clbrdrr" + w;
                }
                // Edges come from the grid line itself, not from summed widths, so rounding does
                // not add up and a column line falls at the same place in every row.
                out += "\\cellx" + QByteArray::number(tw(grid.colLines[size_t(s.end)] - leftPx_)) + '\n';
            }
            for (const Seg& s : segs) {
                out += "\\pard\\plain\\intbl";
                if (s.cell >= 0) {
                    const TGridCell& gc = gp.cells[size_t(s.cell)];
                    // The continuing rows of a merged cell stay empty but still need their \cell.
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
        // RTF counts type size in half points: 10.5 pt gives 21.
        out += "\\fs" + QByteArray::number(std::max(2, int(std::lround(b.style->font.pointSize * 2))));
        if (b.style->font.bold) out += "\\b";
        if (b.style->font.italic) out += "\\i";
        if (b.style->font.underline) out += "\\ul";
        // Ends the last control word; without it a text starting with 5 would turn \fs21 into
        // \fs215.
        out += ' ';
        // Underlined runs switch \ul on and off around their characters.
        std::vector<char> under(size_t(b.text.size()), 0);
        // Runs are cut to the text's length, and overlapping ones merge in the flags.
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
        // A run that reaches the end of the text leaves its group open, which would unbalance the
        // document.
        if (on) out += "}";
    }

    QStringList fonts_;
    QHash<QString, int> fontIndex_;
    double leftPx_ = 0;
};

}  // namespace

// Returns an empty array when step stops it; a job without pages still gives a document.
QByteArray MakeRtf(const std::vector<const TLayoutResult*>& reports, const TPageStep& step)
{
    RtfWriter writer;
    QByteArray body;
    if (!writer.body(reports, step, [&body](QByteArray& part) {
            body += part;
            part.clear();
            return true;
        }))
        return {};
    return writer.head() + body + RtfWriter::tail();
}

bool WriteRtf(const std::vector<const TLayoutResult*>& reports, const QString& fileName, QString* error,
              const TPageStep& step)
{
    TAtomicFile file(fileName);
    if (!file.begin(error)) return false;
    // The font table heads the file but is known only once the body is made: the body waits in
    // a scratch file beside the target, not in memory.
    Scratch body(QFileInfo(fileName).absolutePath());
    bool stopped = false;
    RtfWriter writer;
    // body returns false both for a cancelled job and for a failed scratch write, so the flag
    // records which it was.
    const bool made = writer.body(reports, [&] { return !(stopped = step && !step()); },
                                  [&body](QByteArray& part) {
                                      const bool ok = body.write(part);
                                      part.clear();
                                      return ok;
                                  });
    if (made) {
        file.write(writer.head());
        // The result is not needed here: a failed read shows in body.error() below, a failed write
        // in commit.
        body.copyTo(file);
        file.write(RtfWriter::tail());
    }
    if (stopped || body.error()) {
        file.discard();
        if (error)
            *error = stopped ? QStringLiteral("输出已取消") : TAtomicFile::WriteProblem(fileName, body.error());
        return false;
    }
    // A write of the file itself that failed (a full disk) is reported here, and the old file stays.
    return file.commit(error);
}

}  // namespace rpt
