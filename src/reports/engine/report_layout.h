#pragma once
// Layout of a report template into pages of positioned boxes, without widgets (QtGui font metrics,
// fine on the offscreen platform).
//
// Cost model: the data sets are read once per band run (a detail query once per master row, as the
// data source answers) and their rows are freed when that run ends; a data set named outside any
// running band is read once per layout; each template cell is resolved once per band instance (its
// text parsed, its field columns found and its style made once per layout); growing rows are
// measured with the font of their cells, each text once; pages are only lists of boxes sharing
// their cells' styles, so a report of millions of boxes stays compact and painting a page later
// (preview, printer, PDF) costs only that page. Page numbers ([_RM_Page] ...) and the number of
// pages (TLayoutOptions::totalPagesMark) are resolved after pagination, so headers and footers
// number every page right. Pagination always ends: a band taller than the page gets a page of its
// own and is clipped.
//
// With boxes on demand the layout paginates only: each page records the bands placed on it (band,
// and the changes of the data rows current since the band before), the data sets read are kept
// instead of freed, put together into a few large tables per data set once their band runs end,
// and only the cells of growing rows are resolved, to measure them; a page's boxes are built from
// its records when it is first drawn or written, its bands set one under another as the layout
// measured them. Every field is still looked up once per data set read, so the problems found are
// those of a layout at once.

#include "report_data.h"
#include "report_template.h"

#include <QRectF>
#include <functional>
#include <memory>
#include <vector>

namespace rpt {

// How a box is drawn: the settings of the template cell it comes from, held once per cell and
// shared by its boxes (a long report holds millions of boxes).
struct TBoxStyle {
    TFontSpec font;
    THAlign hAlign = THAlign::Left;
    TVAlign vAlign = TVAlign::Center;
    bool wordWrap = true;
    TBorders borders;
    // The cell's number setting, for writers that keep numbers as numbers (workbooks).
    bool numeric = false;
    QString displayFormat;
};

// The style of a box made without a cell: the defaults above.
const std::shared_ptr<const TBoxStyle>& DefaultBoxStyle();

// The underlined runs of a box's text as (start, length). Most boxes have none and hold no list.
class TUnderlines {
public:
    using Run = std::pair<int, int>;
    TUnderlines() = default;
    TUnderlines(std::vector<Run> runs) { *this = std::move(runs); }
    TUnderlines(const TUnderlines& o) { *this = o; }
    TUnderlines(TUnderlines&&) noexcept = default;
    TUnderlines& operator=(TUnderlines&&) noexcept = default;
    TUnderlines& operator=(const TUnderlines& o)
    {
        if (this != &o) runs_ = o.runs_ ? std::make_unique<std::vector<Run>>(*o.runs_) : nullptr;
        return *this;
    }
    TUnderlines& operator=(std::vector<Run> runs)
    {
        runs_ = runs.empty() ? nullptr : std::make_unique<std::vector<Run>>(std::move(runs));
        return *this;
    }
    const std::vector<Run>& list() const
    {
        static const std::vector<Run> none;
        return runs_ ? *runs_ : none;
    }
    bool empty() const { return !runs_; }
    size_t size() const { return list().size(); }
    const Run& operator[](size_t i) const { return list()[i]; }
    std::vector<Run>::const_iterator begin() const { return list().begin(); }
    std::vector<Run>::const_iterator end() const { return list().end(); }

private:
    std::unique_ptr<std::vector<Run>> runs_;
};

struct TLayoutBox {
    QRectF rect;  // report pixels from the paper's top-left corner
    QString text;  // resolved text, underline tags removed
    TUnderlines underlines;
    std::shared_ptr<const TBoxStyle> style = DefaultBoxStyle();  // never null
};

class TLayoutPage;

namespace detail {
// What builds the boxes of a page laid out with TLayoutOptions::boxesOnDemand, the first time
// they are asked for. Held by the pages it serves.
class TPageSource {
public:
    virtual ~TPageSource() = default;
    virtual void fill(const TLayoutPage& page, int index) = 0;

protected:
    static std::vector<TLayoutBox>& boxesOf(const TLayoutPage& page);
    static bool& builtOf(const TLayoutPage& page);
    static void attach(TLayoutPage& page, std::shared_ptr<TPageSource> source, int index);
};
}  // namespace detail

class TLayoutPage {
public:
    double widthMm = 210, heightMm = 297;
    TOrientation orientation = TOrientation::Portrait;
    // The margins of the template page this page was laid out from (page set-up of writers).
    double marginLeftMm = 20, marginRightMm = 15, marginTopMm = 15, marginBottomMm = 15;
    int pageNumber = 1;  // the value of _RM_Page on this page

    // The boxes of the page, in drawing order. A page of a report laid out with boxes on demand
    // builds them here the first time, and keeps them until releaseBoxes.
    const std::vector<TLayoutBox>& boxes() const
    {
        if (source_ && !built_) source_->fill(*this, sourceIndex_);
        return boxes_;
    }
    // A writer that has written the page lets its boxes go, so a job of thousands of pages holds
    // one page's boxes at a time: a page laid out with boxes on demand builds them again, the
    // same, when next asked for (a preview of the same pages still shows them). A page laid out
    // at once keeps them, as nothing could build them again. References to the boxes end here.
    void releaseBoxes() const
    {
        if (!source_ || !built_) return;
        std::vector<TLayoutBox>().swap(boxes_);
        built_ = false;
    }
    // Whether the page holds its boxes now (always, for a page laid out at once).
    bool holdsBoxes() const { return built_; }

private:
    friend class detail::TPageSource;
    mutable std::vector<TLayoutBox> boxes_;
    mutable bool built_ = true;
    std::shared_ptr<detail::TPageSource> source_;
    int sourceIndex_ = 0;
};

inline std::vector<TLayoutBox>& detail::TPageSource::boxesOf(const TLayoutPage& page) { return page.boxes_; }
inline bool& detail::TPageSource::builtOf(const TLayoutPage& page) { return page.built_; }
inline void detail::TPageSource::attach(TLayoutPage& page, std::shared_ptr<TPageSource> source, int index)
{
    page.source_ = std::move(source);
    page.sourceIndex_ = index;
    page.built_ = false;
}

struct TLayoutOptions {
    // Pages of the output job before this report: _RM_Page is pageOffset + 1 on the first page,
    // so numbers run on through a job of several reports.
    int pageOffset = 0;
    // Unit superscripts: -1 reads tarvo.ini now (UnitSuperscriptsEnabled), 0 off, 1 on.
    int unitSuperscripts = -1;
    // Only the number of pages is wanted (the first pass that learns the total for page texts):
    // pages are counted as a full layout would make them, but they are left without boxes.
    bool pagesOnly = false;
    // A text that the template's cells hold where the number of pages of this report goes: it
    // is put in, plus totalPagesOffset, once the pages are known (empty: none).
    QString totalPagesMark;
    int totalPagesOffset = 0;
    // With boxesOnDemand: the number the mark stands for (before totalPagesOffset) is read from
    // here when a page's boxes are built, not taken from this report's pages. An output job of
    // several reports numbered on through the job learns its total only after laying out its
    // last report; each report is still laid out once.
    std::shared_ptr<const int> totalPagesLater;
    // Pages are made, counted and numbered, but each page's boxes are built only when asked for
    // (TLayoutPage::boxes), from the records the layout keeps: a preview of thousands of pages
    // costs the pages it shows. The data read is kept with the pages, so the template and the
    // data source may go once the layout returns. What is built equals a layout at once.
    bool boxesOnDemand = false;
    // Stop once this many pages are laid out (0: lay out all): the pages made are those of a
    // whole layout, and TLayoutResult::truncated says that the report goes on. The number of
    // pages is then not known and is left out of the page texts, unless totalPagesLater gives
    // it (a negative value there also stands for a total not known yet).
    int pageLimit = 0;
    // Pages handed over as they are finished, each with its boxes and page numbers complete,
    // which the layout lets go once the call returns: a writer that writes each page as it comes
    // holds one page at a time, and the data read for it no longer than its band runs. The pages
    // of the result are then without boxes. A total of pages (totalPagesMark) must come from
    // totalPagesLater, known before the layout (a counting layout first). Returning false stops
    // the layout (TLayoutResult::truncated). Not with boxesOnDemand or pagesOnly.
    std::function<bool(const TLayoutPage&)> pageDone;
};

struct TLayoutResult {
    std::vector<TLayoutPage> pages;
    // Unknown aliases and fields (by name), failed queries (with the statement), clipped bands.
    // Empty when the report laid out cleanly.
    QStringList problems;
    bool truncated = false;  // stopped at TLayoutOptions::pageLimit with more to come
    int pageCount() const { return int(pages.size()); }
};

// Lays out every printed page of the template (pages named by a sub-report cell are shown inside
// that cell only). data may be nullptr for templates without data bands.
TLayoutResult LayOutReport(const TReportTemplate& report, TReportDataSource* data,
                           const TLayoutOptions& options = {});

}  // namespace rpt
