#include "report_preview.h"

#include "report_render.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace rpt {

// The scrolling page view. Page positions are kept as one vector of row tops, rebuilt only when the
// report, the zoom or the width changes; painting looks the visible rows up by binary search and
// draws only them.
class TPreviewView : public QAbstractScrollArea {
public:
    explicit TPreviewView(QWidget* parent) : QAbstractScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        viewport()->setAutoFillBackground(false);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { notifyPage(); });
    }

    std::function<void()> onPageChanged;

    void setReport(std::shared_ptr<const TLayoutResult> r, const QString& message)
    {
        letGo(0);
        report_ = std::move(r);
        message_ = message;
        relayout();
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(0);
        viewport()->update();
        notifyPage(true);
    }

    void setMode(TReportPreview::TZoomMode m, double percent)
    {
        const int page = currentPage();
        mode_ = m;
        if (m == TReportPreview::TZoomMode::Percent) percent_ = std::clamp(percent, 10.0, 1000.0);
        relayout();
        scrollToPage(page);
        viewport()->update();
    }

    TReportPreview::TZoomMode mode() const { return mode_; }
    double scale() const { return scale_; }
    int pageCount() const { return report_ ? report_->pageCount() : 0; }

    int currentPage() const
    {
        if (!pageCount()) return -1;
        const double y = verticalScrollBar()->value() + kGap;
        auto it = std::upper_bound(rowTop_.begin(), rowTop_.end(), y);
        int row = int(it - rowTop_.begin()) - 1;
        row = std::clamp(row, 0, int(rowTop_.size()) - 1);
        return std::min(pageCount() - 1, row * columns());
    }

    void scrollToPage(int page)
    {
        if (!pageCount()) return;
        page = std::clamp(page, 0, pageCount() - 1);
        const int row = page / columns();
        verticalScrollBar()->setValue(int(rowTop_[size_t(row)] - kGap / 2));
        notifyPage(true);
        viewport()->update();
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QAbstractScrollArea::resizeEvent(e);
        const int page = currentPage();
        relayout();
        if (mode_ != TReportPreview::TZoomMode::Percent) scrollToPage(page);
    }

    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(viewport());
        p.fillRect(e->rect(), QColor(128, 128, 128));
        if (!pageCount()) {
            if (!message_.isEmpty()) {
                p.setPen(Qt::white);
                p.drawText(viewport()->rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                           message_);
            }
            return;
        }
        const double top = verticalScrollBar()->value(), bottom = top + viewport()->height();
        const double left = horizontalScrollBar()->value();
        auto it = std::upper_bound(rowTop_.begin(), rowTop_.end(), top);
        size_t row = it == rowTop_.begin() ? 0 : size_t(it - rowTop_.begin() - 1);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        size_t painted = 0;
        for (; row < rowTop_.size() && rowTop_[row] < bottom; ++row) {
            double x = std::max(0.0, (viewport()->width() - rowWidth(row)) / 2) + kGap - left;
            for (int c = 0; c < columns(); ++c) {
                const int index = int(row) * columns() + c;
                if (index >= pageCount()) break;
                const TLayoutPage& page = report_->pages[size_t(index)];
                const QSizeF size = pageSize(page);
                const QRectF rect(x, rowTop_[row] - top, size.width(), size.height());
                p.fillRect(rect.translated(3, 3), QColor(60, 60, 60));
                p.fillRect(rect, Qt::white);
                p.save();
                p.translate(rect.topLeft());
                p.setClipRect(QRectF(QPointF(0, 0), size));
                TReportRenderer::PaintPage(p, page, scale_);
                p.restore();
                painted_.erase(std::remove(painted_.begin(), painted_.end(), index), painted_.end());
                painted_.push_back(index);
                ++painted;
                x += size.width() + kGap;
            }
        }
        letGo(std::max(size_t(TReportPreview::kPagesHeld), painted));
    }

private:
    static constexpr double kGap = 12;

    int columns() const { return mode_ == TReportPreview::TZoomMode::TwoPages ? 2 : 1; }

    // A page's boxes are built when it is first painted (laid out with boxes on demand); those
    // of the pages painted longest ago are let go beyond the most recent ones, so paging through
    // thousands of pages holds a few pages' boxes, and a page scrolled back to is built again,
    // the same. Pages laid out at once keep theirs (TLayoutPage::releaseBoxes).
    void letGo(size_t keep)
    {
        if (painted_.size() <= keep) return;
        const size_t drop = painted_.size() - keep;
        if (report_)
            for (size_t i = 0; i < drop; ++i)
                if (painted_[i] < pageCount()) report_->pages[size_t(painted_[i])].releaseBoxes();
        painted_.erase(painted_.begin(), painted_.begin() + std::ptrdiff_t(drop));
    }

    QSizeF pageSize(const TLayoutPage& page) const
    {
        return QSizeF(page.widthMm * kPxPerMm * scale_, page.heightMm * kPxPerMm * scale_);
    }

    double rowWidth(size_t row) const
    {
        double w = kGap;
        for (int c = 0; c < columns(); ++c) {
            const size_t index = row * size_t(columns()) + size_t(c);
            if (index >= size_t(pageCount())) break;
            w += pageSize(report_->pages[index]).width() + kGap;
        }
        return w;
    }

    void relayout()
    {
        rowTop_.clear();
        if (!pageCount()) {
            verticalScrollBar()->setRange(0, 0);
            horizontalScrollBar()->setRange(0, 0);
            return;
        }
        double maxW = 0, maxH = 0;
        for (const TLayoutPage& pg : report_->pages) {
            maxW = std::max(maxW, pg.widthMm * kPxPerMm);
            maxH = std::max(maxH, pg.heightMm * kPxPerMm);
        }
        const double vw = std::max(50, viewport()->width()), vh = std::max(50, viewport()->height());
        switch (mode_) {
        case TReportPreview::TZoomMode::PageWidth: scale_ = (vw - 3 * kGap) / maxW; break;
        case TReportPreview::TZoomMode::WholePage: scale_ = std::min((vw - 3 * kGap) / maxW, (vh - 2 * kGap) / maxH); break;
        case TReportPreview::TZoomMode::TwoPages:
            scale_ = std::min((vw - 4 * kGap) / (2 * maxW), (vh - 2 * kGap) / maxH);
            break;
        case TReportPreview::TZoomMode::Percent: scale_ = percent_ / 100.0; break;
        }
        scale_ = std::max(scale_, 0.05);
        const int rows = (pageCount() + columns() - 1) / columns();
        rowTop_.reserve(size_t(rows));
        double y = kGap, widest = 0;
        for (int r = 0; r < rows; ++r) {
            rowTop_.push_back(y);
            double h = 0;
            for (int c = 0; c < columns() && r * columns() + c < pageCount(); ++c)
                h = std::max(h, pageSize(report_->pages[size_t(r * columns() + c)]).height());
            y += h + kGap;
            widest = std::max(widest, rowWidth(size_t(r)));
        }
        verticalScrollBar()->setRange(0, std::max(0, int(y - viewport()->height())));
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(40);
        horizontalScrollBar()->setRange(0, std::max(0, int(widest + kGap - viewport()->width())));
        horizontalScrollBar()->setPageStep(viewport()->width());
    }

    void notifyPage(bool force = false)
    {
        const int page = currentPage();
        if ((force || page != lastPage_) && onPageChanged) {
            lastPage_ = page;
            onPageChanged();
        }
        lastPage_ = page;
    }

    std::shared_ptr<const TLayoutResult> report_;
    QString message_;
    TReportPreview::TZoomMode mode_ = TReportPreview::TZoomMode::PageWidth;
    double percent_ = 100;
    double scale_ = 1;
    std::vector<double> rowTop_;
    int lastPage_ = -1;
    std::vector<int> painted_;  // pages painted, oldest first, whose boxes may be held
};

TReportPreview::TReportPreview(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolBar_ = new QToolBar(this);
    view_ = new TPreviewView(this);
    layout->addWidget(toolBar_);
    layout->addWidget(view_, 1);

    auto* modes = new QActionGroup(this);
    auto addMode = [&](const QString& text, TZoomMode mode) {
        QAction* a = toolBar_->addAction(text, this, [this, mode] { setZoomMode(mode); });
        a->setCheckable(true);
        a->setData(int(mode));
        modes->addAction(a);
        if (mode == TZoomMode::PageWidth) a->setChecked(true);
    };
    addMode(QStringLiteral("页宽"), TZoomMode::PageWidth);
    addMode(QStringLiteral("整页"), TZoomMode::WholePage);
    addMode(QStringLiteral("双页"), TZoomMode::TwoPages);
    zoomBox_ = new QComboBox(toolBar_);
    zoomBox_->setEditable(true);
    for (const char* z : {"50%", "75%", "100%", "150%", "200%"}) zoomBox_->addItem(QString::fromLatin1(z));
    zoomBox_->setToolTip(QStringLiteral("缩放比例"));
    toolBar_->addWidget(zoomBox_);
    connect(zoomBox_, &QComboBox::textActivated, this, [this](const QString& text) {
        QString t = text;
        t.remove(QLatin1Char('%'));
        bool ok = false;
        const double v = t.trimmed().toDouble(&ok);
        if (ok && v > 0) setZoomPercent(v);
        else syncControls();
    });
    toolBar_->addSeparator();
    toolBar_->addAction(QStringLiteral("首页"), this, &TReportPreview::firstPage);
    toolBar_->addAction(QStringLiteral("上一页"), this, &TReportPreview::priorPage);
    pageBox_ = new QSpinBox(toolBar_);
    pageBox_->setAlignment(Qt::AlignRight);
    pageBox_->setKeyboardTracking(false);
    pageBox_->setMinimumWidth(pageBox_->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 30);
    toolBar_->addWidget(pageBox_);
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int v) {
        if (!syncing_) setCurrentPage(v - 1);
    });
    toolBar_->addAction(QStringLiteral("下一页"), this, &TReportPreview::nextPage);
    toolBar_->addAction(QStringLiteral("末页"), this, &TReportPreview::lastPage);
    pageLabel_ = new QLabel(toolBar_);
    toolBar_->addWidget(pageLabel_);

    view_->onPageChanged = [this] {
        syncControls();
        emit pageChanged(currentPage(), pageCount());
    };
    // Scrolling to the end of the first pages (wheel, keys, the scroll bar) asks for the pages
    // after them as the page commands do. The signal comes before the new position is applied:
    // the rest is laid out after it, and the view kept at the page the user reached.
    QScrollBar* bar = view_->verticalScrollBar();
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar] {
        if (!rest_ || bar->maximum() <= 0 || bar->sliderPosition() < bar->maximum())
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!rest_)
                    return;
                const int page = currentPage();
                layOutRest();
                view_->scrollToPage(page);
            },
            Qt::QueuedConnection);
    });
    syncControls();
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::setReport(std::shared_ptr<const TLayoutResult> report)
{
    report_ = std::move(report);
    message_.clear();
    firstPages_ = false;
    rest_ = nullptr;
    view_->setReport(report_, {});
}

void TReportPreview::setFirstPages(std::shared_ptr<const TLayoutResult> first, std::function<void()> rest)
{
    report_ = std::move(first);
    message_.clear();
    firstPages_ = true;
    rest_ = std::move(rest);
    view_->setReport(report_, {});
}

void TReportPreview::showMessage(const QString& text)
{
    report_.reset();
    firstPages_ = false;
    rest_ = nullptr;
    message_ = text;
    view_->setReport(nullptr, text);
}

void TReportPreview::clear()
{
    showMessage({});
}

int TReportPreview::pageCount() const
{
    return view_->pageCount();
}

int TReportPreview::currentPage() const
{
    return view_->currentPage();
}

void TReportPreview::setCurrentPage(int index)
{
    if (rest_ && index >= pageCount())
        layOutRest();
    view_->scrollToPage(index);
}

void TReportPreview::layOutRest()
{
    // The whole report is laid out only now that a page beyond the first is asked for.
    const std::function<void()> rest = std::move(rest_);
    rest_ = nullptr;
    if (rest)
        rest();
}

void TReportPreview::firstPage()
{
    setCurrentPage(0);
}

void TReportPreview::priorPage()
{
    setCurrentPage(currentPage() - 1);
}

void TReportPreview::nextPage()
{
    setCurrentPage(currentPage() + 1);
}

void TReportPreview::lastPage()
{
    if (rest_)
        setCurrentPage(pageCount());
    setCurrentPage(pageCount() - 1);
}

TReportPreview::TZoomMode TReportPreview::zoomMode() const
{
    return view_->mode();
}

void TReportPreview::setZoomMode(TZoomMode mode)
{
    view_->setMode(mode, zoomPercent());
    syncControls();
    emit zoomChanged();
}

void TReportPreview::setZoomPercent(double percent)
{
    view_->setMode(TZoomMode::Percent, percent);
    syncControls();
    emit zoomChanged();
}

double TReportPreview::zoomPercent() const
{
    return view_->scale() * 100.0;
}

QString TReportPreview::restText() const
{
    return rest_ ? QStringLiteral("其余页翻到时排版") : QStringLiteral("正在分页…");
}

QString TReportPreview::pageCountText() const
{
    if (firstPages_)
        return QStringLiteral("第 %1 页 / %2").arg(std::max(0, currentPage() + 1)).arg(restText());
    return QStringLiteral("第 %1 页 / 共 %2 页").arg(std::max(0, currentPage() + 1)).arg(pageCount());
}

void TReportPreview::syncControls()
{
    syncing_ = true;
    const int n = pageCount();
    // The pages after the first, not laid out yet, are reached by the number after the last.
    pageBox_->setRange(n ? 1 : 0, std::max(n, 0) + (rest_ ? 1 : 0));
    pageBox_->setValue(currentPage() + 1);
    pageBox_->setEnabled(n > 0);
    pageLabel_->setText(QLatin1Char(' ') + (firstPages_ ? restText() : QStringLiteral("共 %1 页").arg(n)) +
                        QLatin1Char(' '));
    zoomBox_->setEditText(QString::number(qRound(zoomPercent())) + QLatin1Char('%'));
    for (QAction* a : toolBar_->actions())
        if (a->isCheckable()) a->setChecked(a->data().toInt() == int(zoomMode()));
    syncing_ = false;
}

}  // namespace rpt
