#pragma once
// The report preview: a tool bar (zoom modes, page navigation and count) over a scrolling view of
// laid-out pages. The layout is done once by the caller; the view paints only the pages in sight,
// so a report of hundreds of pages scrolls and zooms at once.

#include "report_layout.h"

#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QSpinBox;
class QToolBar;

namespace rpt {

class TPreviewView;

class TReportPreview : public QWidget {
    Q_OBJECT
public:
    enum class TZoomMode { PageWidth, WholePage, TwoPages, Percent };

    explicit TReportPreview(QWidget* parent = nullptr);
    ~TReportPreview() override;

    // Shows a laid-out report from its first page; the zoom mode carries over.
    void setReport(std::shared_ptr<const TLayoutResult> report);
    // Shows the first pages of a report still being laid out, and says so in place of the count,
    // until setReport gives the whole report. With rest, nothing is laying the report out: rest
    // is called once the user asks for a page beyond the first (next, last, or its number), and
    // gives the whole report through setReport.
    void setFirstPages(std::shared_ptr<const TLayoutResult> first, std::function<void()> rest = {});
    bool showsFirstPages() const { return firstPages_; }
    bool restOnDemand() const { return bool(rest_); }
    // Clears the preview and says why in its place (a template that failed to load or prepare).
    void showMessage(const QString& text);
    void clear();

    std::shared_ptr<const TLayoutResult> report() const { return report_; }
    QString message() const { return message_; }

    int pageCount() const;
    int currentPage() const;  // 0-based; -1 without pages
    void setCurrentPage(int index);
    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();

    TZoomMode zoomMode() const;
    void setZoomMode(TZoomMode mode);
    void setZoomPercent(double percent);  // switches to TZoomMode::Percent
    double zoomPercent() const;           // the scale in use, 100 = report pixels 1:1

    // The pages painted last whose boxes the preview keeps (or those in sight, when more): the
    // boxes of a page laid out with boxes on demand are built when it is painted, and let go
    // once this many pages have been painted since.
    static constexpr int kPagesHeld = 12;

    QToolBar* toolBar() const { return toolBar_; }
    QString pageCountText() const;  // "第 n 页 / 共 m 页", "第 n 页 / 正在分页…" with first pages

signals:
    void pageChanged(int current, int count);
    void zoomChanged();

private:
    void syncControls();
    QString restText() const;  // in place of the count while only the first pages are shown
    void layOutRest();

    std::shared_ptr<const TLayoutResult> report_;
    QString message_;
    TPreviewView* view_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    bool syncing_ = false;
    bool firstPages_ = false;
    std::function<void()> rest_;
};

}  // namespace rpt
