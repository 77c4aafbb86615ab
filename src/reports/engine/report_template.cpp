/*
 * Converts report templates between the in-memory structures and their stored form, and offers
 * small lookups and measures on a template's pages. Saving builds a JSON tree from pages down to
 * cells and bands, leaving out many values that equal their defaults, and puts a marker line and a
 * version line before it. Loading checks those two lines first, then walks the JSON with one
 * Reader whose error text is the shared state: once it is set, reading stops and the whole report
 * is discarded. The two directions must agree on key names, words, array order and defaults, so a
 * change to one needs the matching change in the other. Loading checks types and ranges value by
 * value, not whether spans, band ranges or parents fit together.
 */
#include "report_template.h"

#include "atomic_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cmath>

namespace rpt {

// Linear scan that matches the top-left position only: a cell at (2, 1) with colSpan 3 is found at
// column 1, while columns 2 and 3 give nullptr. The pointer refers into the cells vector, so
// adding or removing cells can invalidate it.
const TCell* TReportPage::cellAt(int row, int col) const
{
    for (const TCell& c : cells)
        if (c.row == row && c.col == col)
            return &c;
    return nullptr;
}

TCell* TReportPage::cellAt(int row, int col)
{
    // Casting const away is legitimate here because this overload runs on a non-const page, so the
    // cell found is not const either.
    return const_cast<TCell*>(static_cast<const TReportPage*>(this)->cellAt(row, col));
}

// Names are compared case-sensitively, unlike page names in TReportTemplate::page. The first match
// wins, so an empty name finds the first unnamed band, if there is one.
const TBand* TReportPage::band(const QString& bandName) const
{
    for (const TBand& b : bands)
        if (b.name == bandName)
            return &b;
    return nullptr;
}

// Sums the design heights with lastRow included, skipping rows outside the grid. With heights 20,
// 30 and 40, rows 1 to 5 give 70; a lastRow below firstRow gives 0. The extra height a growing row
// may need is not part of it.
double TReportPage::rowsHeight(int firstRow, int lastRow) const
{
    double h = 0;
    for (int r = std::max(0, firstRow); r <= lastRow && r < int(rows.size()); ++r)
        h += rows[size_t(r)].height;
    return h;
}

// If two names differ only in case, the earlier page is returned. The pointer lasts only as long
// as the pages vector is not reallocated.
const TReportPage* TReportTemplate::page(const QString& pageName) const
{
    for (const TReportPage& p : pages)
        if (p.name.compare(pageName, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

// Looks for the opening tag alone and stops at the first hit; a font with underline set does not
// count.
bool TReportTemplate::hasUnderlineTag() const
{
    for (const TReportPage& p : pages)
        for (const TCell& c : p.cells)
            if (c.text.contains(QLatin1String("<u>"), Qt::CaseInsensitive))
                return true;
    return false;
}

// Orientation must be set before the call, since it decides which side becomes the width: A3
// landscape gives 420 x 297, A3 portrait 297 x 420. Changing the orientation later does not swap
// the sides. Margins and column widths stay as they are.
void SetPaper(TReportPage& page, bool a3)
{
    const double shortSide = a3 ? 297 : 210, longSide = a3 ? 420 : 297;
    const bool landscape = page.orientation == TOrientation::Landscape;
    page.paperWidthMm = landscape ? longSide : shortSide;
    page.paperHeightMm = landscape ? shortSide : longSide;
}

// ---- JSON -------------------------------------------------------------------------------------

namespace {

// These words are part of the stored format. Renaming one makes templates already saved with it
// fail to load, because bandKindFromName compares against the same words.
const char* bandKindName(TBandKind k)
{
    switch (k) {
    case TBandKind::ReportTitle: return "reportTitle";
    case TBandKind::PageHeader: return "pageHeader";
    case TBandKind::MasterData: return "masterData";
    case TBandKind::DetailData: return "detailData";
    case TBandKind::DataHeader: return "dataHeader";
    case TBandKind::DataFooter: return "dataFooter";
    case TBandKind::GroupHeader: return "groupHeader";
    case TBandKind::PageFooter: return "pageFooter";
    case TBandKind::Summary: return "summary";
    }
    // Reached only for a value outside the listed kinds; such a band would be stored as master
    // data.
    return "masterData";
}

// Inverts bandKindName by trying each kind in the list, so the words exist in one place only. A
// new kind has to be added to this list as well as to the switch, or it can be saved but not
// loaded. On an unknown word *k is left untouched.
bool bandKindFromName(const QString& s, TBandKind* k)
{
    static const TBandKind all[] = {TBandKind::ReportTitle, TBandKind::PageHeader, TBandKind::MasterData,
                                    TBandKind::DetailData,  TBandKind::DataHeader, TBandKind::DataFooter,
                                    TBandKind::GroupHeader, TBandKind::PageFooter, TBandKind::Summary};
    for (TBandKind x : all)
        if (s == QLatin1String(bandKindName(x))) {
            *k = x;
            return true;
        }
    return false;
}

QJsonObject fontToJson(const TFontSpec& f)
{
    QJsonObject o;
    o["family"] = f.family;
    o["size"] = f.pointSize;
    // The flags are written only when set; on reading, an absent flag keeps the false of a fresh
    // TFontSpec.
    if (f.bold) o["bold"] = true;
    if (f.italic) o["italic"] = true;
    if (f.underline) o["underline"] = true;
    return o;
}

QString alignName(THAlign a)
{
    return a == THAlign::Left ? "left" : a == THAlign::Center ? "center" : "right";
}
QString valignName(TVAlign a)
{
    return a == TVAlign::Top ? "top" : a == TVAlign::Center ? "center" : "bottom";
}

// Row and column are written for every cell, most other values only where they differ from a
// default cell. The defaults of TCell are therefore part of the file format: changing one changes
// the meaning of templates that left the value out.
QJsonObject cellToJson(const TCell& c)
{
    const TCell def;
    QJsonObject o;
    o["row"] = c.row;
    o["col"] = c.col;
    if (c.rowSpan != 1) o["rowSpan"] = c.rowSpan;
    if (c.colSpan != 1) o["colSpan"] = c.colSpan;
    // The page name is stored for sub-report cells only, so a name left on a memo cell is dropped
    // by a save. Memo is the default kind and gets no key.
    if (c.kind == TCellKind::SubReport) {
        o["kind"] = "subReport";
        o["page"] = c.subReportPage;
    }
    if (!c.text.isEmpty()) o["text"] = c.text;
    if (!(c.font == def.font)) o["font"] = fontToJson(c.font);
    if (c.hAlign != def.hAlign) o["align"] = alignName(c.hAlign);
    if (c.vAlign != def.vAlign) o["valign"] = valignName(c.vAlign);
    if (c.wordWrap != def.wordWrap) o["wrap"] = c.wordWrap;
    // The sides are packed into one string of letters, so a cell with left and bottom lines stores
    // "LB" and a cell without lines has no key. The width is stored separately, even when no side
    // is drawn.
    QString sides;
    if (c.borders.left) sides += 'L';
    if (c.borders.top) sides += 'T';
    if (c.borders.right) sides += 'R';
    if (c.borders.bottom) sides += 'B';
    if (!sides.isEmpty()) o["borders"] = sides;
    if (c.borders.width != def.borders.width) o["borderWidth"] = c.borders.width;
    if (c.numeric) o["numeric"] = true;
    if (!c.displayFormat.isEmpty()) o["format"] = c.displayFormat;
    if (c.hideZero) o["hideZero"] = true;
    return o;
}

QJsonObject bandToJson(const TBand& b)
{
    QJsonObject o;
    o["kind"] = bandKindName(b.kind);
    if (!b.name.isEmpty()) o["name"] = b.name;
    // Stored as [first, last], both inclusive, so a band of one row at 3 is [3, 3].
    o["rows"] = QJsonArray{b.firstRow, b.lastRow};
    if (!b.alias.isEmpty()) o["alias"] = b.alias;
    if (!b.parent.isEmpty()) o["parent"] = b.parent;
    if (!b.groupField.isEmpty()) o["groupField"] = b.groupField;
    if (b.pageBreak) o["pageBreak"] = true;
    if (b.reprint) o["reprint"] = true;
    // One filled field is enough to write the filter, and both keys then go out, the other as an
    // empty string, so a half-filled filter survives saving and loading.
    if (!b.filterField.isEmpty() || !b.filterMasterField.isEmpty())
        o["filter"] = QJsonObject{{"field", b.filterField}, {"masterField", b.filterMasterField}};
    return o;
}

QJsonObject pageToJson(const TReportPage& p)
{
    QJsonObject o;
    o["name"] = p.name;
    o["orientation"] = p.orientation == TOrientation::Landscape ? "landscape" : "portrait";
    o["paper"] = QJsonArray{p.paperWidthMm, p.paperHeightMm};
    // The order left, right, top, bottom is fixed by position: Reader::page assigns the four
    // numbers by index.
    o["margins"] = QJsonArray{p.marginLeftMm, p.marginRightMm, p.marginTopMm, p.marginBottomMm};
    QJsonArray cols;
    for (double w : p.columnWidths) cols.append(w);
    o["columns"] = cols;
    QJsonArray rows;
    // A fixed row is a bare number and a growing row an object: height 20 gives 20, or {"height":
    // 20, "grow": true}. Reader::page accepts both forms.
    for (const TRowSpec& r : p.rows) {
        if (r.grow)
            rows.append(QJsonObject{{"height", r.height}, {"grow", true}});
        else
            rows.append(r.height);
    }
    o["rows"] = rows;
    QJsonArray cells;
    for (const TCell& c : p.cells) cells.append(cellToJson(c));
    o["cells"] = cells;
    QJsonArray bands;
    for (const TBand& b : p.bands) bands.append(bandToJson(b));
    o["bands"] = bands;
    return o;
}

// Reading: every value is checked for its type and range; the first fault ends the read with a
// sentence that says where.
struct Reader {
    // Empty as long as nothing has failed. LoadTemplate decides between success and damage by this
    // text, so each failing path has to go through fail().
    QString error;

    // Keeps the first message and ignores later ones, so the reported place is where reading went
    // wrong first. It returns false so that callers can report and leave in one statement.
    bool fail(const QString& where, const QString& what)
    {
        if (error.isEmpty()) error = where + QStringLiteral(": ") + what;
        return false;
    }

    // An absent key succeeds and leaves *out alone, so the caller's initial value serves as the
    // default. A null counts as present and fails. Both bounds are inclusive, and *out is written
    // only after the checks pass.
    bool number(const QJsonObject& o, const char* key, double* out, double lo, double hi, const QString& where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) return true;
        if (!v.isDouble() || !std::isfinite(v.toDouble()) || v.toDouble() < lo || v.toDouble() > hi)
            return fail(where, QStringLiteral("%1 不是有效的数").arg(QLatin1String(key)));
        *out = v.toDouble();
        return true;
    }
    bool integer(const QJsonObject& o, const char* key, int* out, int lo, int hi, const QString& where)
    {
        // Starting from the current value lets an absent key pass through number() and come back
        // unchanged. The range check there also comes before the cast below, so the double fits an
        // int. For a rowSpan, 2.0 is accepted and 2.5 is refused as not whole.
        double d = *out;
        if (!number(o, key, &d, lo, hi, where)) return false;
        if (d != std::floor(d)) return fail(where, QStringLiteral("%1 不是整数").arg(QLatin1String(key)));
        *out = int(d);
        return true;
    }
    bool text(const QJsonObject& o, const char* key, QString* out, const QString& where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) return true;
        if (!v.isString()) return fail(where, QStringLiteral("%1 不是文本").arg(QLatin1String(key)));
        *out = v.toString();
        return true;
    }
    bool boolean(const QJsonObject& o, const char* key, bool* out, const QString& where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) return true;
        if (!v.isBool()) return fail(where, QStringLiteral("%1 不是真假值").arg(QLatin1String(key)));
        *out = v.toBool();
        return true;
    }
    // A count of 0 accepts a list of any length, including an empty one. Unlike the readers above,
    // an absent value fails here, since undefined is not an array; optional lists must be tested
    // for presence by the caller. On a bad element *out keeps the numbers read before it.
    bool numbers(const QJsonValue& v, std::vector<double>* out, size_t count, const QString& where,
                 const char* key)
    {
        if (!v.isArray() || (count && size_t(v.toArray().size()) != count))
            return fail(where, QStringLiteral("%1 格式不对").arg(QLatin1String(key)));
        out->clear();
        for (const QJsonValue& x : v.toArray()) {
            if (!x.isDouble() || !std::isfinite(x.toDouble()) || x.toDouble() < 0 || x.toDouble() > 100000)
                return fail(where, QStringLiteral("%1 含无效的数").arg(QLatin1String(key)));
            out->push_back(x.toDouble());
        }
        return true;
    }

    // A missing font, or a missing key inside it, keeps what *f already holds.
    bool font(const QJsonValue& v, TFontSpec* f, const QString& where)
    {
        if (v.isUndefined()) return true;
        if (!v.isObject()) return fail(where, QStringLiteral("font 格式不对"));
        const QJsonObject o = v.toObject();
        return text(o, "family", &f->family, where) && number(o, "size", &f->pointSize, 1, 500, where) &&
               boolean(o, "bold", &f->bold, where) && boolean(o, "italic", &f->italic, where) &&
               boolean(o, "underline", &f->underline, where);
    }

    // Fills *c directly, so a failure can leave it half read; page() then drops it. It expects a
    // freshly constructed cell, because absent keys keep the present values and borders are only
    // switched on.
    bool cell(const QJsonValue& v, TCell* c, const QString& where)
    {
        if (!v.isObject()) return fail(where, QStringLiteral("单元格格式不对"));
        const QJsonObject o = v.toObject();
        QString kind, align, valign, sides;
        // The chain stops at the first false, so the message in error belongs to the value that
        // broke it. The words for kind, alignment and sides are collected as text here and
        // translated below.
        if (!integer(o, "row", &c->row, 0, 1000000, where) || !integer(o, "col", &c->col, 0, 10000, where) ||
            !integer(o, "rowSpan", &c->rowSpan, 1, 1000000, where) ||
            !integer(o, "colSpan", &c->colSpan, 1, 10000, where) || !text(o, "kind", &kind, where) ||
            !text(o, "page", &c->subReportPage, where) || !text(o, "text", &c->text, where) ||
            !font(o.value("font"), &c->font, where) || !text(o, "align", &align, where) ||
            !text(o, "valign", &valign, where) || !boolean(o, "wrap", &c->wordWrap, where) ||
            !text(o, "borders", &sides, where) || !number(o, "borderWidth", &c->borders.width, 0, 100, where) ||
            !boolean(o, "numeric", &c->numeric, where) || !text(o, "format", &c->displayFormat, where) ||
            !boolean(o, "hideZero", &c->hideZero, where))
            return false;
        // An absent kind and an empty one look the same here and both mean memo. The word "memo"
        // is accepted too, although cellToJson does not write it.
        if (kind == "subReport") c->kind = TCellKind::SubReport;
        else if (kind.isEmpty() || kind == "memo") c->kind = TCellKind::Memo;
        else return fail(where, QStringLiteral("未知的单元格类型 %1").arg(kind));
        // Absent alignments become left and, further down, center. These must equal the defaults
        // of TCell, because cellToJson leaves out exactly those values.
        if (align == "center") c->hAlign = THAlign::Center;
        else if (align == "right") c->hAlign = THAlign::Right;
        else if (align.isEmpty() || align == "left") c->hAlign = THAlign::Left;
        else return fail(where, QStringLiteral("未知的对齐 %1").arg(align));
        if (valign == "top") c->vAlign = TVAlign::Top;
        else if (valign == "bottom") c->vAlign = TVAlign::Bottom;
        else if (valign.isEmpty() || valign == "center") c->vAlign = TVAlign::Center;
        else return fail(where, QStringLiteral("未知的对齐 %1").arg(valign));
        // Order and repetition do not matter: "BL" and "LLB" both give left and bottom. Any other
        // character, a lower-case letter included, fails the cell.
        for (QChar s : sides) {
            if (s == 'L') c->borders.left = true;
            else if (s == 'T') c->borders.top = true;
            else if (s == 'R') c->borders.right = true;
            else if (s == 'B') c->borders.bottom = true;
            else return fail(where, QStringLiteral("未知的边框 %1").arg(sides));
        }
        return true;
    }

    bool band(const QJsonValue& v, TBand* b, const QString& where)
    {
        if (!v.isObject()) return fail(where, QStringLiteral("区域格式不对"));
        const QJsonObject o = v.toObject();
        QString kind;
        if (!text(o, "kind", &kind, where)) return false;
        // This also makes the kind mandatory: without the key the word stays empty, and no band
        // kind has an empty name.
        if (!bandKindFromName(kind, &b->kind)) return fail(where, QStringLiteral("未知的区域类型 %1").arg(kind));
        // toArray() gives an empty array for an absent or wrongly typed value, so the size test
        // catches those cases as well.
        const QJsonArray rows = o.value("rows").toArray();
        if (rows.size() != 2 || !rows[0].isDouble() || !rows[1].isDouble())
            return fail(where, QStringLiteral("rows 格式不对"));
        const double f = rows[0].toDouble(), l = rows[1].toDouble();
        // Limits and wholeness are tested before the casts to int. The two rows are not compared
        // with each other or with the page's grid, so [5, 2] passes this step.
        if (f < 0 || l < 0 || f > 1000000 || l > 1000000 || f != std::floor(f) || l != std::floor(l))
            return fail(where, QStringLiteral("rows 格式不对"));
        b->firstRow = int(f);
        b->lastRow = int(l);
        if (!text(o, "name", &b->name, where) || !text(o, "alias", &b->alias, where) ||
            !text(o, "parent", &b->parent, where) || !text(o, "groupField", &b->groupField, where) ||
            !boolean(o, "pageBreak", &b->pageBreak, where) || !boolean(o, "reprint", &b->reprint, where))
            return false;
        const QJsonValue fv = o.value("filter");
        if (!fv.isUndefined()) {
            if (!fv.isObject()) return fail(where, QStringLiteral("filter 格式不对"));
            if (!text(fv.toObject(), "field", &b->filterField, where) ||
                !text(fv.toObject(), "masterField", &b->filterMasterField, where))
                return false;
        }
        return true;
    }

    // Expects a freshly constructed page: rows, cells and bands are appended to what is there, and
    // absent paper or margins keep the defaults.
    bool page(const QJsonValue& v, TReportPage* p, int index)
    {
        // Messages use the one-based position until the name has been read, and the page's name
        // from then on; index 0 is reported as page 1.
        QString where = QStringLiteral("第%1页").arg(index + 1);
        if (!v.isObject()) return fail(where, QStringLiteral("格式不对"));
        const QJsonObject o = v.toObject();
        QString orientation;
        if (!text(o, "name", &p->name, where) || !text(o, "orientation", &orientation, where)) return false;
        where = QStringLiteral("页 %1").arg(p->name);
        if (orientation == "landscape") p->orientation = TOrientation::Landscape;
        else if (orientation.isEmpty() || orientation == "portrait") p->orientation = TOrientation::Portrait;
        else return fail(where, QStringLiteral("未知的方向 %1").arg(orientation));
        std::vector<double> v2;
        // Tested for presence first because numbers() refuses an absent value. The exact count of
        // 2, and of 4 for the margins, makes the indexing below valid.
        if (o.contains("paper")) {
            if (!numbers(o.value("paper"), &v2, 2, where, "paper")) return false;
            p->paperWidthMm = v2[0];
            p->paperHeightMm = v2[1];
        }
        if (o.contains("margins")) {
            if (!numbers(o.value("margins"), &v2, 4, where, "margins")) return false;
            p->marginLeftMm = v2[0];
            p->marginRightMm = v2[1];
            p->marginTopMm = v2[2];
            p->marginBottomMm = v2[3];
        }
        // Columns and rows are required, though either may be an empty array.
        if (!numbers(o.value("columns"), &p->columnWidths, 0, where, "columns")) return false;
        if (p->columnWidths.size() > 10000) return fail(where, QStringLiteral("列太多"));
        const QJsonValue rv = o.value("rows");
        if (!rv.isArray()) return fail(where, QStringLiteral("rows 格式不对"));
        for (const QJsonValue& r : rv.toArray()) {
            // A row object without a height keeps the default height of TRowSpec, which is 20.
            TRowSpec spec;
            if (r.isDouble()) {
                spec.height = r.toDouble();
            } else if (r.isObject()) {
                if (!number(r.toObject(), "height", &spec.height, 0, 100000, where) ||
                    !boolean(r.toObject(), "grow", &spec.grow, where))
                    return false;
            } else {
                return fail(where, QStringLiteral("行高格式不对"));
            }
            // This check is needed for the bare-number form, which has not passed through
            // number(); for the object form it repeats the same limits.
            if (!std::isfinite(spec.height) || spec.height < 0 || spec.height > 100000)
                return fail(where, QStringLiteral("行高无效"));
            p->rows.push_back(spec);
        }
        const QJsonValue cv = o.value("cells");
        // Cells, and bands below, may be absent: toArray() then yields an empty array and the loop
        // does nothing. A value of another type is an error rather than an empty list.
        if (!cv.isUndefined() && !cv.isArray()) return fail(where, QStringLiteral("cells 格式不对"));
        for (const QJsonValue& c : cv.toArray()) {
            TCell cell;
            // The explicit this-> is needed because the local variable hides the method of the
            // same name; the band loop below does the same.
            if (!this->cell(c, &cell, where)) return false;
            p->cells.push_back(std::move(cell));
        }
        const QJsonValue bv = o.value("bands");
        if (!bv.isUndefined() && !bv.isArray()) return fail(where, QStringLiteral("bands 格式不对"));
        for (const QJsonValue& b : bv.toArray()) {
            TBand band;
            if (!this->band(b, &band, where)) return false;
            p->bands.push_back(std::move(band));
        }
        return true;
    }
};

// Used for both writing and recognising, so the two cannot drift apart. The line feed belongs to
// the comparison: a first line that merely begins with the marker is not accepted.
QByteArray markerLine()
{
    return QByteArray(kTemplateMarker) + '\n';
}

}  // namespace

// Values are written as they stand; the ranges are enforced by Reader when the template is loaded.
QByteArray SaveTemplate(const TReportTemplate& report)
{
    QJsonArray pages;
    for (const TReportPage& p : report.pages) pages.append(pageToJson(p));
    const QJsonObject root{{"pages", pages}};
    return markerLine() + QByteArray::number(kTemplateVersion) + '\n' +
           QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// The checks run from the outside in: no bytes, foreign format, unreadable or newer version,
// broken JSON, bad content. The order matters because each status tells the caller something
// different about the blob.
TLoadResult LoadTemplate(const QByteArray& blob)
{
    TLoadResult r;
    if (blob.isEmpty()) {
        r.status = TLoadStatus::Empty;
        r.message = QStringLiteral("报表模板为空");
        return r;
    }
    const QByteArray marker = markerLine();
    if (!blob.startsWith(marker)) {
        r.status = TLoadStatus::Unsupported;
        r.message = QStringLiteral("不支持的报表模板(unsupported template):不是本程序的模板格式");
        return r;
    }
    // The search starts just behind the marker's line feed, so the bytes up to the next one are
    // the version. Without a second line feed the result is -1, numberOk stays false and the blob
    // counts as damaged.
    const qsizetype versionEnd = blob.indexOf('\n', marker.size());
    bool numberOk = false;
    const int version =
        versionEnd < 0 ? 0 : blob.mid(marker.size(), versionEnd - marker.size()).trimmed().toInt(&numberOk);
    if (!numberOk || version < 1) {
        r.status = TLoadStatus::Damaged;
        r.message = QStringLiteral("报表模板已损坏:版本行不可读");
        return r;
    }
    // Decided before the JSON is parsed, so a template from a newer version is reported as
    // unsupported, not as damaged, even if its content would not pass Reader.
    if (version > kTemplateVersion) {
        r.status = TLoadStatus::Unsupported;
        r.message = QStringLiteral("不支持的报表模板(unsupported template):版本 %1 高于本程序支持的版本 %2")
                        .arg(version)
                        .arg(kTemplateVersion);
        return r;
    }
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(blob.mid(versionEnd + 1), &perr);
    if (perr.error != QJsonParseError::NoError || !doc.isObject()) {
        r.status = TLoadStatus::Damaged;
        // The offset counts from the start of the JSON part, without the marker and version lines.
        r.message = QStringLiteral("报表模板已损坏:%1").arg(perr.error != QJsonParseError::NoError
                                                          ? QStringLiteral("第 %1 个字符处格式错误").arg(perr.offset)
                                                          : QStringLiteral("内容不是对象"));
        return r;
    }
    const QJsonValue pages = doc.object().value("pages");
    Reader reader;
    // The list must be there but may be empty; a template with no pages loads as Ok.
    if (!pages.isArray()) {
        reader.fail(QStringLiteral("模板"), QStringLiteral("缺少页"));
    } else {
        int i = 0;
        for (const QJsonValue& pv : pages.toArray()) {
            TReportPage page;
            // Leaving the loop is enough, as the failed page has set reader.error, which is tested
            // right after.
            if (!reader.page(pv, &page, i++)) break;
            r.report.pages.push_back(std::move(page));
        }
    }
    if (!reader.error.isEmpty()) {
        // Pages read before the fault are thrown away, so a damaged template does not come back as
        // a partial report.
        r.report = {};
        r.status = TLoadStatus::Damaged;
        r.message = QStringLiteral("报表模板已损坏:%1").arg(reader.error);
        return r;
    }
    // Has to be set explicitly, because a new TLoadResult starts out as Empty.
    r.status = TLoadStatus::Ok;
    return r;
}

// A file that cannot be opened gives Damaged, not Empty. The size is tested before readAll(), so
// an oversized file is refused without loading it; exactly 64 MiB still passes.
TLoadResult LoadTemplateFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        TLoadResult r;
        r.status = TLoadStatus::Damaged;
        r.message = TAtomicFile::ReadProblem(fileName, errno);
        return r;
    }
    // Templates are small; anything far larger is not one of ours.
    if (f.size() > 64 * 1024 * 1024) {
        TLoadResult r;
        r.status = TLoadStatus::Unsupported;
        r.message = QStringLiteral("不支持的报表模板(unsupported template):文件 %1 过大").arg(fileName);
        return r;
    }
    TLoadResult r = LoadTemplate(f.readAll());
    // LoadTemplate sees only bytes, so the file name is put in front of its message here.
    if (!r.ok()) r.message = fileName + QStringLiteral(":") + r.message;
    return r;
}

// The template is serialised completely before the file is written. error may be null, and it is
// left unchanged on success, so callers should go by the return value.
bool SaveTemplateFile(const TReportTemplate& report, const QString& fileName, QString* error)
{
    QString why;
    if (!TAtomicFile::WriteFile(fileName, SaveTemplate(report), &why)) {
        if (error) *error = QStringLiteral("报表模板文件保存失败:") + why;
        return false;
    }
    return true;
}

}  // namespace rpt
