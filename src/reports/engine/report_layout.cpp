#include "report_layout.h"

#include "report_render.h"
#include "report_text.h"
#include "report_textlayout_p.h"

#include <QFontMetricsF>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <string_view>

namespace rpt {

namespace {

// A piece of a resolved text: plain text, or a page number to put in once pages are known.
struct Seg {
    QString text;
    bool page = false;
    int offset = 0;
    bool total = false;  // with page: the number of pages of the report
};

struct DraftBox {
    TLayoutBox box;
    std::vector<Seg> segs;  // set when the text holds a page number
};

// A parsed part of a cell text, with what resolving it needs again for every band instance: the
// alias as the cursors are keyed, and the field's column in the last table read (kept with that
// table's field list, so the list cannot be freed and its address taken by another).
struct CellPart {
    TMemoPart part;
    QString aliasKey;
    int aliasId = -1;  // the alias's slot among the cursors
    QStringList fieldsSeen;
    int fieldIndex = -1;
};

// Texts measured by a growing cell. Hashed with the standard library's byte hash: a long report
// looks up a text for every instance of the cell, and Qt's string hash costs several times more.
struct TextHash {
    size_t operator()(const QString& s) const
    {
        return std::hash<std::u16string_view>()(std::u16string_view(reinterpret_cast<const char16_t*>(s.constData()), size_t(s.size())));
    }
};
using TextHeights = std::unordered_map<QString, double, TextHash>;

// What a plain number (digits, '.', '-', ',', '%') needs in a font: numbers are most of the texts
// of a growing row, nearly all different, and rarely wrap. One that is narrower than its room by
// a clear margin takes one line of the font, which needs no layout of its own.
struct NumberMetrics {
    bool ready = false;
    bool usable = false;  // the font has all those characters (no fallback font sets the line)
    double line = 0;      // the height of one line of the font
    double widest = 0;    // the widest of those characters
    std::array<double, 128> advance{};

    static bool plain(const QString& s)
    {
        if (s.isEmpty()) return false;
        for (QChar ch : s) {
            const char16_t c = ch.unicode();
            if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u',' || c == u'%')) return false;
        }
        return true;
    }
    void prepare(const TFontSpec& spec)
    {
        ready = true;
        const QFontMetricsF fm(QFont(ReportFont(spec), ReportMeasureDevice()));
        static const QString chars = QStringLiteral("0123456789.-,%");
        usable = true;
        for (QChar ch : chars) {
            usable = usable && fm.inFont(ch);
            advance[ch.unicode()] = fm.horizontalAdvance(ch);
            widest = std::max(widest, advance[ch.unicode()]);
        }
        QTextLayout tl;
        line = SetUpTextLayout(tl, chars, spec, 1e6, false);
    }
};

// A cell of a band as its instances use it.
struct BandCell {
    const TCell* cell = nullptr;
    std::vector<CellPart>* parts = nullptr;  // Memo cells
    int lastRow = 0;                         // last grid row of the cell inside the band
    int growRow = -1;                        // the last growing row the cell covers, -1 for none
    bool hasPage = false;                    // its text holds a page number
    double textWidth = 0;                    // room for its text, for measuring
    TextHeights* heights = nullptr;  // growing cells: text height by text
    NumberMetrics* numbers = nullptr;  // growing cells: the short way for plain numbers
    bool numberField = false;  // a numeric cell showing one field in a plain number format
    std::shared_ptr<const TBoxStyle> style;
    // The text of the cell's last instance: the next one shares it when it reads the same (a
    // column often repeats its value from row to row), so a long report keeps fewer copies.
    QString lastText;
};

// One band resolved against the current records: boxes relative to the band's top.
struct Instance {
    double height = 0;
    std::vector<DraftBox> boxes;
};

// Thrown when a page beyond TLayoutOptions::pageLimit would begin; caught by the layout's run.
struct PageLimitReached {};

// A total of pages not known yet (the first pages of a report still being laid out).
constexpr int kTotalUnknown = std::numeric_limits<int>::min();

class Layouter : public detail::TPageSource {
    struct Cursor {
        const TReportTable* table = nullptr;
        int row = 0;
        int kept = -1;  // recording: the table's place in kept_
    };
    struct Children {
        std::vector<int> details, headers, footers, groups;
    };
    struct Pending {
        int page = 0, box = 0;
        std::vector<Seg> segs;
    };
    // The bands of the template page being laid out, as their instances are built.
    struct PageBands {
        std::vector<double> colX;
        std::vector<std::vector<BandCell>> cells;
        std::vector<char> growing;
        std::vector<double> fixedHeight;
    };
    // What a template page's bands need to be built again.
    struct Setup {
        const TReportPage* page = nullptr;
        std::unique_ptr<TReportPage> synthetic;
        PageBands bands;
        double left = 0, top = 0;
        double bodyBottom = 0, paperBottom = 0;  // where the body and the footer are clipped
    };
    // A band instance on a page: its band, and how far the log of data rows current (steps_) had
    // come. A long report holds hundreds of thousands, so it is kept to eight bytes. Where it
    // went is found again as the layout found it: the page's bands one under another from the
    // top margin, each as high as the layout measured it, the footer over the bottom margin.
    struct Placement {
        std::uint16_t setup : 15;
        std::uint16_t foot : 1;  // the page footer: clipped at the paper's bottom margin, above it
        std::uint16_t band;
        std::uint32_t steps;  // steps_ applied before this placement
    };
    static_assert(sizeof(Placement) == 8);
    static constexpr size_t kMaxSetups = 0x7FFF, kMaxBands = 0xFFFF;
    // A change of the data row current for an alias: the table's place in kept_ (-1: none runs).
    struct CursorStep {
        std::int32_t kept, row, key;  // key: the alias slot in current_
    };
    // Where a page's records begin: its first placement, the log of rows from there, and the rows
    // current as it starts (snapshots_ from snapshot to the next page's).
    struct PageRecord {
        std::uint32_t placement, step, snapshot;
    };


public:
    // Boxes on demand: the layouter keeps a copy of the template, the data read and what each
    // page holds, and outlives the call as the source of the pages' boxes.
    Layouter(const TReportTemplate& report, TReportDataSource* data, const TLayoutOptions& options)
        : own_(options.boxesOnDemand && !options.pagesOnly ? std::make_unique<TReportTemplate>(report) : nullptr),
          report_(own_ ? *own_ : report), data_(data), pageOffset_(options.pageOffset),
          pagesOnly_(options.pagesOnly || own_), recording_(own_ != nullptr), totalMark_(options.totalPagesMark),
          totalOffset_(options.totalPagesOffset),
          totalLater_(options.boxesOnDemand || options.pageDone ? options.totalPagesLater : nullptr),
          pageLimit_(options.pageLimit),
          pageDone_(options.boxesOnDemand || options.pagesOnly ? nullptr : options.pageDone)
    {
        superscripts_ = options.unitSuperscripts < 0 ? UnitSuperscriptsEnabled() : options.unitSuperscripts != 0;
    }

    // Hands the pages of a recorded layout their source; from here on the layouter only builds
    // boxes from its records, and neither reads data nor reports problems.
    static void serve(const std::shared_ptr<Layouter>& self, TLayoutResult& result)
    {
        self->data_ = nullptr;
        self->recording_ = false;
        self->pagesOnly_ = false;
        self->quiet_ = true;
        // The records are complete: they give back the room kept for growing.
        self->placements_.shrink_to_fit();
        self->steps_.shrink_to_fit();
        self->snapshots_.shrink_to_fit();
        self->pageRecords_.shrink_to_fit();
        for (const std::unique_ptr<TReportTable>& segment : self->segments_) segment->squeeze();
        self->openSegment_.clear();
        self->kept_.shrink_to_fit();
        self->keptRefs_.resize(self->kept_.size());
        self->keptRefs_.shrink_to_fit();
        result.pages.shrink_to_fit();
        for (size_t i = 0; i < result.pages.size(); ++i) attach(result.pages[i], self, int(i));
    }

    void fill(const TLayoutPage& page, int index) override
    {
        std::lock_guard<std::mutex> lock(fillMutex_);
        bool& built = builtOf(page);
        if (built || index < 0 || size_t(index) >= pageRecords_.size()) {
            built = true;
            return;
        }
        std::vector<TLayoutBox>& out = boxesOf(page);
        const PageRecord& rec = pageRecords_[size_t(index)];
        const bool last = size_t(index) + 1 == pageRecords_.size();
        const size_t to = last ? placements_.size() : pageRecords_[size_t(index) + 1].placement;
        const size_t snapEnd = last ? snapshots_.size() : pageRecords_[size_t(index) + 1].snapshot;
        // The rows current as the page starts, then the changes up to each placement in turn.
        std::fill(current_.begin(), current_.end(), Cursor());
        for (size_t i = rec.snapshot; i < snapEnd; ++i) applyStep(snapshots_[i]);
        size_t step = rec.step;
        double y = 0;
        for (size_t i = rec.placement; i < to; ++i) {
            const Placement& pl = placements_[i];
            for (; step < pl.steps; ++step) applyStep(steps_[step]);
            useSetup(pl.setup);
            const Setup& setup = setups_[pl.setup];
            if (i == rec.placement) y = setup.top;
            Instance& inst = build(pl.band, bodyInstance_);
            // The height the layout went on by: a band without growing rows counted as its rows.
            const double height = cur_.growing[pl.band] ? inst.height : cur_.fixedHeight[pl.band];
            const double top = pl.foot ? setup.paperBottom - height : y;
            setDown(inst, top, pl.foot ? setup.paperBottom : setup.bodyBottom, out, index, &page);
            y = top + height;
        }
        built = true;
    }

    TLayoutResult run()
    {
        result_.problems = ValidateTemplate(report_);
        if (!result_.problems.isEmpty())
            return std::move(result_);
        QSet<QString> subPages;
        for (const TReportPage& p : report_.pages)
            for (const TCell& c : p.cells)
                if (c.kind == TCellKind::SubReport) subPages.insert(c.subReportPage.toUpper());
        const std::map<QString, QStringList> fields = fieldsRead();
        if (data_)
            for (const auto& [alias, names] : fields) data_->limitFields(alias, names);
        try {
            for (const TReportPage& p : report_.pages)
                if (!subPages.contains(p.name.toUpper())) layOutPage(p);
        } catch (const PageLimitReached&) {
            result_.truncated = true;
        }
        if (data_)
            for (const auto& [alias, names] : fields) data_->limitFields(alias, {});
        totalPages_ = result_.truncated ? kTotalUnknown : int(result_.pages.size()) + totalOffset_;
        resolvePageNumbers();
        return std::move(result_);
    }

private:
    // The fields the template reads of each alias: its cells' fields, and the group and filter
    // fields of its bands.
    std::map<QString, QStringList> fieldsRead()
    {
        std::map<QString, QStringList> out;
        auto add = [&](const QString& alias, const QString& field) {
            QStringList& list = out[alias];
            if (!field.isEmpty() && !list.contains(field, Qt::CaseInsensitive)) list << field;
        };
        for (const TReportPage& p : report_.pages) {
            for (const TCell& c : p.cells)
                if (c.kind == TCellKind::Memo)
                    for (const TMemoPart& m : ParseMemo(c.text))
                        if (m.kind == TMemoPart::Field) add(m.alias, m.field);
            for (const TBand& b : p.bands) {
                const TBand* parent = nullptr;
                for (const TBand& o : p.bands)
                    if (!b.parent.isEmpty() && o.name == b.parent) parent = &o;
                if (b.kind == TBandKind::GroupHeader && parent) add(parent->alias, b.groupField);
                if (!b.filterField.isEmpty()) {
                    add(b.alias, b.filterField);
                    if (parent) add(parent->alias, b.filterMasterField);
                }
            }
        }
        return out;
    }

    // ---- problems -------------------------------------------------------------------------------
    void problem(const QString& text)
    {
        if (quiet_) return;
        if (!reported_.contains(text)) {
            reported_.insert(text);
            result_.problems << text;
        }
    }

    // ---- data -----------------------------------------------------------------------------------
    std::shared_ptr<TReportTable> open(const QString& alias, const TReportTable* master, int masterRow)
    {
        if (!data_ || !data_->hasAlias(alias)) {
            problem(QStringLiteral("未知的数据集 %1").arg(alias));
            return nullptr;
        }
        TQueryResult q = data_->open(alias, master, masterRow);
        if (!q.ok) {
            problem(QStringLiteral("数据集 %1 查询失败:%2").arg(alias, q.error));
            return nullptr;
        }
        // Held by the band run that reads it (or by the standalone cache), and freed with it, so a
        // detail read once per master row does not pile up.
        return std::make_shared<TReportTable>(std::move(q.table));
    }

    // The cursor slot of an alias (upper case), numbered on first sight.
    int aliasId(const QString& key)
    {
        auto it = aliasIds_.constFind(key);
        if (it != aliasIds_.constEnd()) return it.value();
        const int id = int(current_.size());
        aliasIds_.insert(key, id);
        current_.emplace_back();
        return id;
    }

    // A field outside any running band reads the first row of its data set, opened on its own.
    QVariant fieldValue(CellPart& p)
    {
        const QString& key = p.aliasKey;
        const QString& alias = p.part.alias;
        const QString& field = p.part.field;
        const TReportTable* table = nullptr;
        int row = 0;
        if (p.aliasId < 0) p.aliasId = aliasId(key);
        const Cursor& cursor = current_[size_t(p.aliasId)];
        if (cursor.table) {
            table = cursor.table;
            row = cursor.row;
        } else {
            auto s = standalone_.find(key);
            if (s == standalone_.end()) s = standalone_.emplace(key, open(alias, nullptr, -1)).first;
            table = s->second.get();
        }
        if (!table) return {};
        int f = p.fieldIndex;
        const QStringList& names = table->fieldNames();
        if (f < 0 || names.constData() != p.fieldsSeen.constData() || names.size() != p.fieldsSeen.size()) {
            f = table->fieldIndex(field);
            p.fieldsSeen = f < 0 ? QStringList() : names;
            p.fieldIndex = f;
        }
        if (f < 0) {
            problem(QStringLiteral("数据集 %1 没有字段 %2").arg(alias, field));
            return {};
        }
        if (row < 0 || row >= table->rowCount()) return {};
        return table->value(row, f);
    }

    // ---- texts ----------------------------------------------------------------------------------
    std::vector<CellPart>& parsed(const TCell& c)
    {
        auto it = parsed_.find(&c);
        if (it == parsed_.end()) {
            std::vector<CellPart> parts;
            for (TMemoPart& m : ParseMemo(c.text)) {
                CellPart cp;
                cp.aliasKey = m.alias.toUpper();
                cp.aliasId = aliasId(cp.aliasKey);
                cp.part = std::move(m);
                parts.push_back(std::move(cp));
            }
            it = parsed_.emplace(&c, std::move(parts)).first;
        }
        return it->second;
    }

    QString sup(const QString& s) const { return superscripts_ ? ApplyUnitSuperscripts(s) : s; }

    void unknownVariable(const TCell& c, const TMemoPart& part)
    {
        problem(QStringLiteral("页 %1 单元格(%2,%3):未知的变量 [%4]")
                    .arg(page_->name)
                    .arg(c.row + 1)
                    .arg(c.col + 1)
                    .arg(part.text));
    }

    // Every field of a band looked up once per data set read, as resolving its cells would, so a
    // layout that leaves the cells for later reports the same problems.
    void checkBand(int bandIndex)
    {
        int& seen = checkedGen_[size_t(bandIndex)];
        if (seen == tablesGen_) return;
        seen = tablesGen_;
        for (BandCell& bc : cur_.cells[size_t(bandIndex)]) {
            if (bc.parts) {
                checkParts(*bc.cell, *bc.parts);
            } else if (bc.cell->kind == TCellKind::SubReport) {
                const TReportPage* sub = report_.page(bc.cell->subReportPage);
                if (!sub) continue;
                const TReportPage* saved = page_;
                page_ = sub;
                for (const TCell& sc : sub->cells)
                    if (sc.kind == TCellKind::Memo) checkParts(sc, parsed(sc));
                page_ = saved;
            }
        }
    }

    void checkParts(const TCell& c, std::vector<CellPart>& parts)
    {
        for (CellPart& cp : parts) {
            if (cp.part.kind == TMemoPart::Field) fieldValue(cp);
            else if (cp.part.kind == TMemoPart::Unknown) unknownVariable(c, cp.part);
        }
    }

    std::vector<Seg> resolve(const TCell& c) { return resolve(c, parsed(c)); }

    std::vector<Seg> resolve(const TCell& c, std::vector<CellPart>& parts)
    {
        std::vector<Seg> segs;
        auto add = [&](const QString& t) {
            if (segs.empty() || segs.back().page) segs.push_back({t});
            else segs.back().text += t;
        };
        for (CellPart& cp : parts) {
            const TMemoPart& part = cp.part;
            switch (part.kind) {
            case TMemoPart::Literal: {
                const QString t = sup(part.text);
                if (totalMark_.isEmpty() || !t.contains(totalMark_)) {
                    add(t);
                    break;
                }
                const QStringList chunks = t.split(totalMark_);
                for (qsizetype i = 0; i < chunks.size(); ++i) {
                    if (i > 0) segs.push_back({{}, true, 0, true});
                    if (!chunks[i].isEmpty()) add(chunks[i]);
                }
                break;
            }
            case TMemoPart::Field: {
                const QVariant v = fieldValue(cp);
                add(sup(c.numeric ? FormatValue(v, c.displayFormat, c.hideZero) : FormatValue(v, {}, false)));
                break;
            }
            case TMemoPart::PageNumber: segs.push_back({{}, true, part.pageOffset}); break;
            case TMemoPart::Unknown:
                unknownVariable(c, part);
                add(QLatin1Char('[') + part.text + QLatin1Char(']'));
                break;
            }
        }
        return segs;
    }

    // The text of a cell without page numbers, put together part by part.
    QString resolvePlain(const TCell& c, std::vector<CellPart>& parts)
    {
        QString out;
        bool first = true;
        for (CellPart& cp : parts) {
            const TMemoPart& part = cp.part;
            QString t;
            switch (part.kind) {
            case TMemoPart::Literal: t = sup(part.text); break;
            case TMemoPart::Field: {
                const QVariant v = fieldValue(cp);
                t = sup(c.numeric ? FormatValue(v, c.displayFormat, c.hideZero) : FormatValue(v, {}, false));
                break;
            }
            case TMemoPart::PageNumber: continue;  // not asked for cells with page numbers
            case TMemoPart::Unknown:
                unknownVariable(c, part);
                t = QLatin1Char('[') + part.text + QLatin1Char(']');
                break;
            }
            if (first) out = std::move(t);
            else out += t;
            first = false;
        }
        return out;
    }

    static QString joined(const std::vector<Seg>& segs, int pageNumber, int totalPages)
    {
        if (segs.size() == 1 && !segs.front().page) return segs.front().text;
        QString s;
        for (const Seg& g : segs)
            if (!g.page) s += g.text;
            else if (!g.total) s += QString::number(pageNumber + g.offset);
            else if (totalPages != kTotalUnknown) s += QString::number(totalPages);
        return s;
    }
    static bool hasPage(const std::vector<Seg>& segs)
    {
        for (const Seg& g : segs)
            if (g.page) return true;
        return false;
    }

    // ---- bands ----------------------------------------------------------------------------------
    const std::shared_ptr<const TBoxStyle>& styleOf(const TCell& c)
    {
        auto it = styles_.find(&c);
        if (it == styles_.end()) {
            auto st = std::make_shared<TBoxStyle>();
            st->font = c.font;
            st->hAlign = c.hAlign;
            st->vAlign = c.vAlign;
            st->wordWrap = c.wordWrap;
            st->borders = c.borders;
            st->numeric = c.numeric;
            st->displayFormat = c.displayFormat;
            it = styles_.emplace(&c, std::move(st)).first;
        }
        return it->second;
    }

    TLayoutBox boxFor(const TCell& c, const QRectF& rect)
    {
        TLayoutBox b;
        b.rect = rect;
        b.style = styleOf(c);
        return b;
    }

    void setText(DraftBox& d, std::vector<Seg> segs)
    {
        if (hasPage(segs)) {
            d.segs = std::move(segs);
            // Measured and shown with a wide page number until the pages are known.
            TRichText rich = StripUnderlineTags(joined(d.segs, 8888, 8888));
            d.box.text = rich.text;
        } else {
            TRichText rich = StripUnderlineTags(joined(segs, 0, 0));
            d.box.text = std::move(rich.text);
            d.box.underlines = std::move(rich.underlines);
        }
    }

    // The grid of a page named by a sub-report cell, drawn from the cell's top-left corner.
    void addSubReport(const TCell& c, const QPointF& origin, Instance& inst)
    {
        const TReportPage* sub = report_.page(c.subReportPage);
        if (!sub) return;
        const TReportPage* saved = page_;
        page_ = sub;
        std::vector<double> x{0};
        for (double w : sub->columnWidths) x.push_back(x.back() + w);
        std::vector<double> y{0};
        for (const TRowSpec& r : sub->rows) y.push_back(y.back() + r.height);
        for (const TCell& sc : sub->cells) {
            if (sc.kind != TCellKind::Memo) continue;
            const QRectF rect(origin.x() + x[size_t(sc.col)], origin.y() + y[size_t(sc.row)],
                              x[size_t(sc.col + sc.colSpan)] - x[size_t(sc.col)],
                              y[size_t(sc.row + sc.rowSpan)] - y[size_t(sc.row)]);
            DraftBox d{boxFor(sc, rect), {}};
            setText(d, resolve(sc));
            inst.boxes.push_back(std::move(d));
        }
        page_ = saved;
    }

    // The height of a growing cell's text, measured once per text.
    double textHeight(const BandCell& bc, const QString& text)
    {
        if (NumberMetrics::plain(text)) {
            NumberMetrics& m = *bc.numbers;
            if (!m.ready) m.prepare(bc.cell->font);
            if (m.usable) {
                double width = 0;
                for (QChar ch : text) width += m.advance[ch.unicode()];
                if (width + 1.0 <= bc.textWidth) return m.line + 2 * kTextPadY;
            }
        }
        auto it = bc.heights->find(text);
        if (it != bc.heights->end()) return it->second;
        QTextLayout tl;
        const double need = SetUpTextLayout(tl, text, bc.cell->font, bc.textWidth, bc.cell->wordWrap) + 2 * kTextPadY;
        bc.heights->emplace(text, need);
        return need;
    }

    // Builds into a buffer of the layouter (the body's, or the page edges' while a body band
    // waits for its new page), so instances cost no allocation once the buffers have grown.
    Instance& build(int bandIndex, Instance& inst)
    {
        const TBand& b = page_->bands[size_t(bandIndex)];
        inst.height = 0;
        inst.boxes.clear();
        const int first = b.firstRow, last = b.lastRow;
        std::vector<BandCell>& cells = cur_.cells[size_t(bandIndex)];
        const bool growing = cur_.growing[size_t(bandIndex)];
        if (recording_) checkBand(bandIndex);
        if (pagesOnly_ && !growing) {
            inst.height = cur_.fixedHeight[size_t(bandIndex)];
            return inst;
        }
        // Row heights, tops and drafts live in buffers of the layouter: an instance is built
        // completely before the next one starts.
        std::vector<double>& h = rowHeights_;
        h.clear();
        for (int r = first; r <= last; ++r) h.push_back(page_->rows[size_t(r)].height);

        // Only the cells that make rows grow are resolved when the pages are only counted.
        std::vector<DraftBox>& drafts = drafts_;
        drafts.clear();
        drafts.resize(cells.size());
        std::vector<char>& oneLine = oneLine_;
        oneLine.assign(cells.size(), 0);
        for (size_t i = 0; i < cells.size(); ++i) {
            BandCell& bc = cells[i];
            if (pagesOnly_ && bc.growRow < 0) continue;
            DraftBox& d = drafts[i];
            d.box.style = bc.style;
            if (!bc.parts) continue;
            // Counting pages, a number that surely fits on one line is not formatted: its
            // row needs one line of its font.
            if (pagesOnly_ && bc.numberField) {
                NumberMetrics& m = *bc.numbers;
                if (!m.ready) m.prepare(bc.cell->font);
                const int length = NumberLengthBound(fieldValue(bc.parts->front()), bc.cell->displayFormat);
                if (m.usable && length > 0 && length * m.widest + 1.0 <= bc.textWidth) {
                    oneLine[i] = 1;
                    continue;
                }
            }
            if (bc.hasPage) {
                setText(d, resolve(*bc.cell, *bc.parts));
            } else {
                TRichText rich = StripUnderlineTags(resolvePlain(*bc.cell, *bc.parts));
                if (rich.text != bc.lastText) bc.lastText = std::move(rich.text);
                d.box.text = bc.lastText;
                d.box.underlines = std::move(rich.underlines);
            }
        }

        // Growing rows: single-row cells first, then spans hand what they lack to their last
        // growing row.
        if (growing) {
            for (int pass = 0; pass < 2; ++pass) {
                for (size_t i = 0; i < cells.size(); ++i) {
                    const BandCell& bc = cells[i];
                    const TCell& c = *bc.cell;
                    const int lastRow = bc.lastRow;
                    if ((pass == 0) != (lastRow == c.row) || c.kind != TCellKind::Memo) continue;
                    const int growRow = bc.growRow;
                    if (growRow < 0 || (!oneLine[i] && drafts[i].box.text.isEmpty())) continue;
                    const double need = oneLine[i] ? bc.numbers->line + 2 * kTextPadY : textHeight(bc, drafts[i].box.text);
                    double have = 0;
                    for (int r = c.row; r <= lastRow; ++r) have += h[size_t(r - first)];
                    if (need > have) h[size_t(growRow - first)] += need - have;
                }
            }
        }

        std::vector<double>& y = rowTops_;
        y.clear();
        y.push_back(0);
        for (double v : h) y.push_back(y.back() + v);
        inst.height = y.back();
        if (pagesOnly_) return inst;
        inst.boxes.reserve(cells.size());
        for (size_t i = 0; i < cells.size(); ++i) {
            const TCell& c = *cells[i].cell;
            const int lastRow = cells[i].lastRow;
            const QRectF rect(cur_.colX[size_t(c.col)], y[size_t(c.row - first)],
                              cur_.colX[size_t(c.col + c.colSpan)] - cur_.colX[size_t(c.col)],
                              y[size_t(lastRow - first + 1)] - y[size_t(c.row - first)]);
            drafts[i].box.rect = rect;
            if (c.kind == TCellKind::SubReport) {
                // The frame of the cell itself, then the signature grid inside it.
                inst.boxes.push_back(std::move(drafts[i]));
                addSubReport(c, rect.topLeft(), inst);
                continue;
            }
            if (drafts[i].box.text.isEmpty() && drafts[i].segs.empty() &&
                !(c.borders.left || c.borders.top || c.borders.right || c.borders.bottom))
                continue;
            inst.boxes.push_back(std::move(drafts[i]));
        }
        return inst;
    }

    // ---- pages ----------------------------------------------------------------------------------
    void startPage()
    {
        if (pageLimit_ > 0 && result_.pages.size() >= size_t(pageLimit_)) throw PageLimitReached();
        TLayoutPage pg;
        pg.widthMm = page_->paperWidthMm;
        pg.heightMm = page_->paperHeightMm;
        pg.orientation = page_->orientation;
        pg.marginLeftMm = page_->marginLeftMm;
        pg.marginRightMm = page_->marginRightMm;
        pg.marginTopMm = page_->marginTopMm;
        pg.marginBottomMm = page_->marginBottomMm;
        pg.pageNumber = pageOffset_ + int(result_.pages.size()) + 1;
        result_.pages.push_back(std::move(pg));
        if (recording_) {
            logCursors();
            pageRecords_.push_back({std::uint32_t(placements_.size()), std::uint32_t(steps_.size()),
                                    std::uint32_t(snapshots_.size())});
            for (size_t i = 0; i < logged_.size(); ++i)
                if (logged_[i].table) snapshots_.push_back({logged_[i].kept, logged_[i].row, std::int32_t(i)});
        }
        y_ = top_;
        // The title counts as body, so a band that does not fit under it moves on; a page header
        // alone does not, so a band taller than the page is put on a page of its own.
        bool titled = false;
        if (firstOfPage_ && title_ >= 0) {
            put(build(title_, edgeInstance_), title_);
            titled = true;
        }
        firstOfPage_ = false;
        if (header_ >= 0) {
            put(build(header_, edgeInstance_), header_);
        }
        bodyEmpty_ = !titled;
    }

    void finishPage()
    {
        if (result_.pages.empty()) return;
        // The next page is likely as full as this one: its boxes are kept without regrowing.
        boxesPerPage_ = std::max(boxesPerPage_, boxesOf(result_.pages.back()).size());
        if (footer_ >= 0) {
            Instance& f = build(footer_, edgeInstance_);
            const double savedBottom = bodyBottom_;
            bodyBottom_ = paperH_ - bottomMargin_;
            y_ = bodyBottom_ - f.height;
            footing_ = true;
            put(f, footer_);
            footing_ = false;
            bodyBottom_ = savedBottom;
        }
        if (pageDone_) {
            // The page is complete: handed over, then let go.
            const TLayoutPage& done = result_.pages.back();
            const bool goOn = pageDone_(done);
            std::vector<TLayoutBox>().swap(boxesOf(done));
            if (!goOn) throw PageLimitReached();
        }
    }

    void newPage()
    {
        finishPage();
        startPage();
    }

    // Puts an instance at the current position, clipped to the body.
    void put(Instance& inst, int bandIndex)
    {
        const double bottom = bodyBottom_;
        if (y_ + inst.height > bottom + 0.01)
            problem(QStringLiteral("页 %1 区域 %2 高于页面可用高度,超出部分未输出")
                        .arg(page_->name, page_->bands[size_t(bandIndex)].name.isEmpty()
                                              ? QString::number(bandIndex + 1)
                                              : page_->bands[size_t(bandIndex)].name));
        if (recording_) {
            logCursors();
            Placement pl;
            pl.setup = std::uint16_t(setups_.size());
            pl.foot = footing_;
            pl.band = std::uint16_t(bandIndex);
            pl.steps = std::uint32_t(steps_.size());
            placements_.push_back(pl);
        } else {
            std::vector<TLayoutBox>& boxes = boxesOf(result_.pages.back());
            if (boxes.empty() && boxesPerPage_ > 0) boxes.reserve(boxesPerPage_);
            // Pages handed over as they come are numbered at once: their total is known before.
            setDown(inst, y_, bottom, boxes, int(result_.pages.size()) - 1, pageDone_ ? &result_.pages.back() : nullptr);
        }
        y_ += inst.height;
    }

    // The boxes of an instance whose top is at y, clipped to bottom. Page numbers go in at once
    // when the page is known (numbered), else once the pages are counted.
    void setDown(Instance& inst, double y, double bottom, std::vector<TLayoutBox>& out, int pageIndex,
              const TLayoutPage* numbered)
    {
        for (DraftBox& d : inst.boxes) {
            QRectF r = d.box.rect.translated(left_, y);
            if (r.top() >= bottom) continue;
            if (r.bottom() > bottom) r.setBottom(bottom);
            d.box.rect = r;
            if (!d.segs.empty()) {
                if (numbered) number(d.box, d.segs, numbered->pageNumber);
                else pending_.push_back({pageIndex, int(out.size()), std::move(d.segs)});
            }
            out.push_back(std::move(d.box));
        }
    }

    void number(TLayoutBox& box, const std::vector<Seg>& segs, int pageNumber) const
    {
        const int total = !totalLater_ ? totalPages_ : *totalLater_ < 0 ? kTotalUnknown : *totalLater_ + totalOffset_;
        TRichText rich = StripUnderlineTags(joined(segs, pageNumber, total));
        box.text = std::move(rich.text);
        box.underlines = std::move(rich.underlines);
    }

    // A band of the body: a new page first when it does not fit and the page holds other body;
    // the bands above it that are printed again on every page go first on the new page.
    // keep: the height that must fit below the band as well (its first row of detail).
    void place(int bandIndex, double keep = 0)
    {
        Instance& inst = build(bandIndex, bodyInstance_);
        if (y_ + inst.height + keep > bodyBottom_ + 0.01 && !bodyEmpty_) {
            newPage();
            reprintAbove(bandIndex);
        }
        put(inst, bandIndex);
        bodyEmpty_ = false;
    }

    // The data bands above bandIndex marked to print again, outermost first, with
    // their current rows. Like the page header they do not count as body: a band that does not
    // fit under them still goes on this page.
    void reprintAbove(int bandIndex)
    {
        std::vector<int> chain;
        for (int p = parentOf_[size_t(bandIndex)]; p >= 0 && chain.size() < parentOf_.size(); p = parentOf_[size_t(p)]) {
            const TBand& b = page_->bands[size_t(p)];
            if (b.reprint && (b.kind == TBandKind::MasterData || b.kind == TBandKind::DetailData))
                chain.push_back(p);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) put(build(*it, edgeInstance_), *it);
    }

    void breakPage()
    {
        if (!bodyEmpty_) newPage();
    }

    void runData(int bandIndex, const TReportTable* master, int masterRow)
    {
        const TBand& b = page_->bands[size_t(bandIndex)];
        std::shared_ptr<TReportTable> table = open(b.alias, master, masterRow);
        if (!table) return;
        if (recording_) kept_.push_back(table);
        const int kept = recording_ ? int(kept_.size()) - 1 : -1;
        std::vector<int> rows;
        if (!b.filterField.isEmpty() && master) {
            const int mf = master->fieldIndex(b.filterMasterField);
            const int df = table->fieldIndex(b.filterField);
            if (mf < 0) problem(QStringLiteral("数据集没有字段 %1(区域 %2 的过滤条件)").arg(b.filterMasterField, b.name));
            if (df < 0) problem(QStringLiteral("数据集 %1 没有字段 %2").arg(b.alias, b.filterField));
            if (mf >= 0 && df >= 0) {
                const QString want = FormatValue(master->value(masterRow, mf), {}, false);
                for (int r = 0; r < table->rowCount(); ++r)
                    if (FormatValue(table->value(r, df), {}, false) == want) rows.push_back(r);
            }
        } else {
            for (int r = 0; r < table->rowCount(); ++r) rows.push_back(r);
        }
        if (rows.empty()) {
            if (recording_) kept_[size_t(kept)].reset();  // no placement names it
            return;
        }

        const size_t key = size_t(aliasId(b.alias.toUpper()));
        const Cursor saved = current_[key];
        current_[key] = {table.get(), rows.front(), kept};
        ++tablesGen_;
        cursorsChanged_ = true;

        const Children& kids = children_[size_t(bandIndex)];
        for (int h : kids.headers) place(h);
        std::vector<int> groupFields;
        for (int g : kids.groups) {
            const int f = table->fieldIndex(page_->bands[size_t(g)].groupField);
            if (f < 0)
                problem(QStringLiteral("数据集 %1 没有字段 %2").arg(b.alias, page_->bands[size_t(g)].groupField));
            groupFields.push_back(f);
        }
        std::vector<QString> lastGroup(kids.groups.size());
        bool firstRow = true;
        for (int r : rows) {
            current_[key] = {table.get(), r, kept};
            cursorsChanged_ = true;
            bool changed = false;
            for (size_t g = 0; g < kids.groups.size(); ++g) {
                if (groupFields[g] < 0) continue;
                const QString v = FormatValue(table->value(r, groupFields[g]), {}, false);
                changed = changed || firstRow || v != lastGroup[g];
                lastGroup[g] = v;
                if (!changed) continue;
                if (!firstRow && page_->bands[size_t(kids.groups[g])].pageBreak) breakPage();
                place(kids.groups[g]);
            }
            if (!firstRow && b.pageBreak) breakPage();
            // A heading row (a master row over detail rows, such as a chapter over its bills)
            // goes on with its first detail row, never alone at the foot of a page.
            double keep = 0;
            if (b.kind == TBandKind::MasterData && !kids.details.empty()) {
                const int d = kids.details.front();
                keep = cur_.fixedHeight[size_t(d)];
                for (int h : children_[size_t(d)].headers) keep += cur_.fixedHeight[size_t(h)];
            }
            place(bandIndex, keep);
            for (int d : kids.details) runData(d, table.get(), r);
            firstRow = false;
        }
        for (int f : kids.footers) place(f);
        current_[key] = saved;
        ++tablesGen_;
        cursorsChanged_ = true;
        if (recording_) fold(kept, key);
    }

    // Recording: a table whose band run is over is read again only to build boxes. Its rows go
    // into the alias's current segment, a large table that holds the texts of its rows once;
    // thousands of small tables (a detail read per master row) would each cost their own room.
    void fold(int kept, size_t aliasKey)
    {
        std::shared_ptr<TReportTable>& table = kept_[size_t(kept)];
        if (openSegment_.size() <= aliasKey) openSegment_.resize(aliasKey + 1, -1);
        int& open = openSegment_[aliasKey];
        if (open >= 0 && (segments_[size_t(open)]->rowCount() >= kSegmentRows ||
                          segments_[size_t(open)]->fieldNames() != table->fieldNames())) {
            segments_[size_t(open)]->squeeze();
            open = -1;
        }
        if (open < 0) {
            segments_.push_back(std::make_unique<TReportTable>(table->fieldNames()));
            open = int(segments_.size()) - 1;
        }
        if (keptRefs_.size() < kept_.size()) keptRefs_.resize(kept_.size());
        TReportTable& segment = *segments_[size_t(open)];
        keptRefs_[size_t(kept)] = {std::uint32_t(open), std::uint32_t(segment.rowCount())};
        segment.appendRows(*table);
        table.reset();
    }

    void layOutPage(const TReportPage& p)
    {
        page_ = &p;
        std::unique_ptr<TReportPage> synthetic;
        if (p.bands.empty() && !p.rows.empty()) {
            // A page without bands is printed once as it stands (covers, notes).
            synthetic = std::make_unique<TReportPage>(p);
            TBand whole;
            whole.kind = TBandKind::ReportTitle;
            whole.name = QStringLiteral("页面");
            whole.lastRow = int(p.rows.size()) - 1;
            synthetic->bands.push_back(whole);
            page_ = synthetic.get();
        }
        const TReportPage& pg = *page_;
        if (recording_ && (setups_.size() >= kMaxSetups || pg.bands.size() > kMaxBands)) {
            // Beyond what a placement's record can name; no template comes near it.
            problem(QStringLiteral("页 %1:页面或区域过多,未输出").arg(p.name));
            page_ = &p;
            return;
        }
        cur_.colX.assign(1, 0);
        for (double w : pg.columnWidths) cur_.colX.push_back(cur_.colX.back() + w);
        paperH_ = pg.paperHeightMm * kPxPerMm;
        left_ = pg.marginLeftMm * kPxPerMm;
        top_ = pg.marginTopMm * kPxPerMm;
        bottomMargin_ = pg.marginBottomMm * kPxPerMm;

        title_ = header_ = footer_ = summary_ = -1;
        children_.assign(pg.bands.size(), {});
        cur_.cells.assign(pg.bands.size(), {});
        cur_.growing.assign(pg.bands.size(), false);
        cur_.fixedHeight.assign(pg.bands.size(), 0);
        checkedGen_.assign(pg.bands.size(), -1);
        std::vector<int> masters;
        QHash<QString, int> byName;
        for (size_t i = 0; i < pg.bands.size(); ++i) byName.insert(pg.bands[i].name, int(i));
        parentOf_.assign(pg.bands.size(), -1);
        for (size_t i = 0; i < pg.bands.size(); ++i) parentOf_[i] = byName.value(pg.bands[i].parent, -1);
        for (size_t i = 0; i < pg.bands.size(); ++i) {
            const TBand& b = pg.bands[i];
            for (int r = b.firstRow; r <= b.lastRow; ++r)
                if (pg.rows[size_t(r)].grow) cur_.growing[i] = true;
            cur_.fixedHeight[i] = pg.rowsHeight(b.firstRow, b.lastRow);
            const int parent = byName.value(b.parent, -1);
            switch (b.kind) {
            case TBandKind::ReportTitle: title_ = int(i); break;
            case TBandKind::PageHeader: header_ = int(i); break;
            case TBandKind::PageFooter: footer_ = int(i); break;
            case TBandKind::Summary: summary_ = int(i); break;
            case TBandKind::MasterData: masters.push_back(int(i)); break;
            case TBandKind::DetailData: children_[size_t(parent)].details.push_back(int(i)); break;
            case TBandKind::DataHeader: children_[size_t(parent)].headers.push_back(int(i)); break;
            case TBandKind::DataFooter: children_[size_t(parent)].footers.push_back(int(i)); break;
            case TBandKind::GroupHeader: children_[size_t(parent)].groups.push_back(int(i)); break;
            }
        }
        auto byRow = [&](int a, int b) { return pg.bands[size_t(a)].firstRow < pg.bands[size_t(b)].firstRow; };
        std::sort(masters.begin(), masters.end(), byRow);
        for (Children& c : children_) {
            std::sort(c.details.begin(), c.details.end(), byRow);
            std::sort(c.headers.begin(), c.headers.end(), byRow);
            std::sort(c.footers.begin(), c.footers.end(), byRow);
            std::sort(c.groups.begin(), c.groups.end(), byRow);
        }
        std::vector<int> bandOfRow(pg.rows.size(), -1);
        for (size_t i = 0; i < pg.bands.size(); ++i)
            for (int r = pg.bands[i].firstRow; r <= pg.bands[i].lastRow; ++r) bandOfRow[size_t(r)] = int(i);
        for (const TCell& c : pg.cells) {
            const int band = bandOfRow[size_t(c.row)];
            if (band < 0) continue;
            BandCell bc;
            bc.cell = &c;
            bc.style = styleOf(c);
            if (c.kind == TCellKind::Memo) {
                bc.parts = &parsed(c);
                for (const CellPart& cp : *bc.parts)
                    bc.hasPage = bc.hasPage || cp.part.kind == TMemoPart::PageNumber ||
                                 (cp.part.kind == TMemoPart::Literal && !totalMark_.isEmpty() &&
                                  cp.part.text.contains(totalMark_));
            }
            bc.lastRow = std::min(pg.bands[size_t(band)].lastRow, c.row + c.rowSpan - 1);
            for (int r = c.row; r <= bc.lastRow; ++r)
                if (pg.rows[size_t(r)].grow) bc.growRow = r;
            bc.textWidth = cur_.colX[size_t(c.col + c.colSpan)] - cur_.colX[size_t(c.col)] - 2 * kTextPadX;
            if (bc.growRow >= 0) {
                bc.heights = &heights_[&c];
                bc.numbers = &numbers_[&c];
                bc.numberField = c.numeric && bc.parts && bc.parts->size() == 1 &&
                                 bc.parts->front().part.kind == TMemoPart::Field;
            }
            cur_.cells[size_t(band)].push_back(bc);
        }

        // The footer's room is kept free on every page.
        double footerHeight = 0;
        if (footer_ >= 0) footerHeight = pg.rowsHeight(pg.bands[size_t(footer_)].firstRow, pg.bands[size_t(footer_)].lastRow);
        bodyBottom_ = paperH_ - bottomMargin_ - footerHeight;
        normalBottom_ = bodyBottom_;
        double headerHeight = 0;
        if (header_ >= 0) headerHeight = pg.rowsHeight(pg.bands[size_t(header_)].firstRow, pg.bands[size_t(header_)].lastRow);
        if (bodyBottom_ - top_ - headerHeight < 1 || left_ + pg.marginRightMm * kPxPerMm >= pg.paperWidthMm * kPxPerMm)
            problem(QStringLiteral("页 %1:页边距过大,纸上没有可打印的地方").arg(p.name));

        firstOfPage_ = true;
        bool stopped = false;
        try {
            startPage();
            for (int m : masters) runData(m, nullptr, -1);
            if (summary_ >= 0) place(summary_);
            finishPage();
        } catch (const PageLimitReached&) {
            // At the page limit: the pages made are whole, and what they need for their boxes
            // is kept below as at the end of a template page.
            stopped = true;
        }
        if (recording_) {
            // Kept for building the pages' boxes; the maps keyed by cell address stay valid, as
            // the template copy and the synthetic page live as long as the layouter.
            Setup s;
            s.page = page_;
            s.synthetic = std::move(synthetic);
            s.bands = std::move(cur_);
            s.left = left_;
            s.top = top_;
            s.bodyBottom = normalBottom_;
            s.paperBottom = paperH_ - bottomMargin_;
            setups_.push_back(std::move(s));
            page_ = &p;
            if (stopped) throw PageLimitReached();
            return;
        }
        page_ = &p;
        parsed_.clear();  // keyed by cell address; the synthetic copy dies here
        heights_.clear();
        numbers_.clear();
        styles_.clear();
        cur_.cells.clear();
        if (stopped) throw PageLimitReached();
    }

    // The template page (and its cells) that a recorded placement was laid out on.
    void useSetup(int index)
    {
        if (index == loadedSetup_) return;
        if (loadedSetup_ >= 0) std::swap(cur_, setups_[size_t(loadedSetup_)].bands);
        std::swap(cur_, setups_[size_t(index)].bands);
        page_ = setups_[size_t(index)].page;
        left_ = setups_[size_t(index)].left;
        loadedSetup_ = index;
    }

    // Recording: the changes of the rows current since the last placement go to the log, one
    // step for each alias that moved (most often one detail row), not the whole set again.
    void logCursors()
    {
        if (!cursorsChanged_) return;
        cursorsChanged_ = false;
        logged_.resize(current_.size());
        for (size_t i = 0; i < current_.size(); ++i) {
            const Cursor& c = current_[i];
            Cursor& l = logged_[i];
            if (c.kept == l.kept && (c.kept < 0 || c.row == l.row)) continue;
            l = c;
            steps_.push_back({c.kept, c.row, std::int32_t(i)});
        }
    }

    void applyStep(const CursorStep& s)
    {
        Cursor& c = current_[size_t(s.key)];
        if (s.kept < 0) {
            c = Cursor();
        } else if (const TReportTable* table = kept_[size_t(s.kept)].get()) {
            c = Cursor{table, s.row, s.kept};  // a table not folded (the layout stopped in its run)
        } else {
            const KeptRef& ref = keptRefs_[size_t(s.kept)];
            c = Cursor{segments_[ref.segment].get(), int(ref.row) + s.row, s.kept};
        }
    }

    void resolvePageNumbers()
    {
        for (Pending& p : pending_) {
            const TLayoutPage& pg = result_.pages[size_t(p.page)];
            number(boxesOf(pg)[size_t(p.box)], p.segs, pg.pageNumber);
        }
    }

    std::unique_ptr<TReportTemplate> own_;
    const TReportTemplate& report_;
    TReportDataSource* data_;
    int pageOffset_ = 0;
    bool superscripts_ = true;
    TLayoutResult result_;
    QSet<QString> reported_;
    std::vector<Pending> pending_;
    std::map<QString, std::shared_ptr<TReportTable>> standalone_;
    // The record each data set being run stands at, by alias slot; no table where none runs.
    // Aliases are numbered once (aliasId), so a field's lookup for every band instance is an
    // index, not a hash of its alias.
    std::vector<Cursor> current_;
    QHash<QString, int> aliasIds_;
    // Node-based maps: band cells keep pointers to their entries.
    std::map<const TCell*, std::vector<CellPart>> parsed_;
    std::map<const TCell*, TextHeights> heights_;
    std::map<const TCell*, NumberMetrics> numbers_;
    std::vector<char> oneLine_;  // build(): cells known to need one line
    std::unordered_map<const TCell*, std::shared_ptr<const TBoxStyle>> styles_;
    bool pagesOnly_ = false;
    bool recording_ = false;  // boxes on demand: placements are recorded, not built
    bool quiet_ = false;
    QString totalMark_;
    int totalOffset_ = 0;
    int totalPages_ = 0;
    std::shared_ptr<const int> totalLater_;
    int pageLimit_ = 0;
    std::function<bool(const TLayoutPage&)> pageDone_;
    // Records of a layout with boxes on demand.
    std::vector<std::shared_ptr<TReportTable>> kept_;
    std::vector<Setup> setups_;
    std::vector<Placement> placements_;
    std::vector<CursorStep> steps_;      // the log of rows current, in the order of the placements
    std::vector<CursorStep> snapshots_;  // the rows current as each page starts
    std::vector<PageRecord> pageRecords_;
    std::vector<Cursor> logged_;  // the rows current as the log has them
    // The tables read, folded into segments once their band runs are over (kept_ then holds
    // null, and keptRefs_ says where the table's rows went).
    struct KeptRef {
        std::uint32_t segment = 0, row = 0;  // the segment, and the row there of the table's first
    };
    static constexpr int kSegmentRows = 8192;
    std::vector<KeptRef> keptRefs_;
    std::vector<std::unique_ptr<TReportTable>> segments_;
    std::vector<int> openSegment_;  // by alias slot: the segment that takes the next table, -1 none
    double normalBottom_ = 0;     // the body's bottom of the template page being laid out
    bool footing_ = false;        // the page footer is being put
    bool cursorsChanged_ = true;
    int tablesGen_ = 0;  // counts changes of the data sets current, for checkBand
    std::vector<int> checkedGen_;
    int loadedSetup_ = -1;
    std::mutex fillMutex_;
    size_t boxesPerPage_ = 0;

    const TReportPage* page_ = nullptr;
    PageBands cur_;
    std::vector<Children> children_;
    std::vector<int> parentOf_;  // band index of each band's parent, -1 for none
    std::vector<double> rowHeights_, rowTops_;
    std::vector<DraftBox> drafts_;
    Instance bodyInstance_, edgeInstance_;
    int title_ = -1, header_ = -1, footer_ = -1, summary_ = -1;
    double paperH_ = 0, left_ = 0, top_ = 0, bottomMargin_ = 0, bodyBottom_ = 0, y_ = 0;
    bool bodyEmpty_ = true, firstOfPage_ = true;
};

}  // namespace

const std::shared_ptr<const TBoxStyle>& DefaultBoxStyle()
{
    static const std::shared_ptr<const TBoxStyle> style = std::make_shared<TBoxStyle>();
    return style;
}

TLayoutResult LayOutReport(const TReportTemplate& report, TReportDataSource* data, const TLayoutOptions& options)
{
    if (!options.boxesOnDemand || options.pagesOnly) return Layouter(report, data, options).run();
    auto source = std::make_shared<Layouter>(report, data, options);
    TLayoutResult result = source->run();
    Layouter::serve(source, result);
    return result;
}

}  // namespace rpt
