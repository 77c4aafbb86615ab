/*
 * Draws group captions above a tree view's header and keeps the leading columns in place with an
 * overlaid second view. The caption strip stores no positions: it repaints when sections are
 * resized, moved or scrolled, and works its rectangles out from the header each time. The overlay
 * shares the tree's model and selection model, and their vertical scroll bars drive each other.
 * Its geometry comes from place(), which ends by cutting the mask for open editors.
 */
#include "band_header.h"

#include "cell_tree_view.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>

#include <climits>

TBandHeader::TBandHeader(QTreeView* tree, const QList<TBand>& bands, int frozen, QWidget* parent)
    : QWidget(parent), m_tree(tree), m_bands(bands), m_frozen(frozen)
{
    setFixedHeight(fontMetrics().height() + 6);
    connect(tree->header(), &QHeaderView::sectionResized, this, [this] { update(); });
    connect(tree->header(), &QHeaderView::sectionMoved, this, [this] { update(); });
    connect(tree->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
}

QRect TBandHeader::bandRect(int i) const
{
    if (i < 0 || i >= m_bands.size() || !parentWidget())
        return {};
    QHeaderView* h = m_tree->header();
    // The strip and the table share a parent: place the bands by the viewport's offset in it.
    const int dx = m_tree->viewport()->mapTo(parentWidget(), QPoint(0, 0)).x() - x();
    // The extremes start crossed, so a band whose sections are all hidden or out of range leaves
    // left above right and yields an empty rectangle.
    int left = INT_MAX, right = INT_MIN;
    for (int s : m_bands[i].sections) {
        if (s < 0 || s >= h->count() || h->isSectionHidden(s))
            continue;
        const int x = h->sectionViewportPosition(s);
        left = std::min(left, x);
        right = std::max(right, x + h->sectionSize(s));
    }
    if (left > right)
        return {};
    // drawRect paints one pixel beyond the given width and height, hence the subtraction. Sections
    // at 100 (width 50) and 150 (width 70) give left 100 and right 220; the width of 119 paints
    // pixels 100 to 219, and the next band can start at 220.
    return QRect(dx + left, 0, right - left - 1, height() - 1);
}

void TBandHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QHeaderView* h = m_tree->header();
    const int dx = m_tree->viewport()->mapTo(parentWidget(), QPoint(0, 0)).x() - x();
    // The left band stays in place: its columns are frozen over the table.
    int fixedWidth = 0;
    for (int i = 0; i < m_frozen && i < h->count(); ++i)
        if (!h->isSectionHidden(i))
            fixedWidth += h->sectionSize(i);
    const QRect fixedRect(dx, 0, fixedWidth - 1, height() - 1);
    // Scrolled bands slide under the frozen columns, so painting is cut at their right edge: with
    // frozen widths 60 and 90, nothing is drawn left of dx + 150.
    p.setClipRect(QRect(dx + fixedWidth, 0, width(), height()));
    for (int i = 0; i < m_bands.size(); ++i) {
        const QRect r = bandRect(i);
        if (r.isEmpty())
            continue;
        p.fillRect(r, palette().button());
        p.setPen(palette().mid().color());
        p.drawRect(r);
        p.setPen(palette().buttonText().color());
        p.drawText(r, Qt::AlignCenter, m_bands[i].caption);
    }
    // The frozen block lies outside that clip and would not show if clipping stayed on.
    p.setClipping(false);
    if (fixedWidth > 0) {
        p.fillRect(fixedRect, palette().button());
        p.setPen(palette().mid().color());
        p.drawRect(fixedRect);
    }
}

// The tree needs its model and selection model beforehand, since both are read here once.
TFrozenColumns::TFrozenColumns(QTreeView* tree, int count) : QObject(tree), m_tree(tree), m_count(count)
{
    // The tree itself takes every click, key and editor of the frozen cells (it knows where they
    // stand); this view only shows them. A second view that took keys would give the cell two
    // editors, and a key typed once would reach it twice.
    if (auto* cells = dynamic_cast<TCellTreeView*>(tree))
        cells->setFrozenColumns(count);
    m_view = new QTreeView(tree);
    m_view->setObjectName(tree->objectName() + QStringLiteral("Fixed"));
    m_view->setModel(tree->model());
    // setModel() gives the view a selection model of its own, so the shared one must be set after
    // it.
    m_view->setSelectionModel(tree->selectionModel());
    m_view->setRootIsDecorated(false);
    m_view->setSelectionMode(tree->selectionMode());
    m_view->setSelectionBehavior(tree->selectionBehavior());
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_view->setPalette(tree->palette());
    m_view->setFrameStyle(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->header()->setSectionsMovable(false);
    m_view->header()->setStretchLastSection(false);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    tree->viewport()->stackUnder(m_view);
    // The two connections do not loop: setValue() with the value already held emits nothing.
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, m_view->verticalScrollBar(), &QScrollBar::setValue);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, tree->verticalScrollBar(), &QScrollBar::setValue);
    connect(tree->header(), &QHeaderView::sectionResized, this, [this](int i, int, int size) {
        if (i < m_count) {
            m_view->setColumnWidth(i, size);
            place();
        }
    });
    connect(tree->model(), &QAbstractItemModel::modelReset, this, [this] { hideOthers(); });
    tree->installEventFilter(this);
    tree->viewport()->installEventFilter(this);
    hideOthers();
    place();
    m_view->show();
}

// Watches without consuming: each path returns false, so the watched objects still handle their
// events.
bool TFrozenColumns::eventFilter(QObject* o, QEvent* e)
{
    if (o == m_tree) {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show)
            place();
        return false;
    }
    if (o == m_tree->viewport()) {
        // An editor of the tree opens on its viewport, under this view: it is watched, and this
        // view leaves its place open.
        if (e->type() == QEvent::ChildAdded) {
            if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child()))
                w->installEventFilter(this);
            openOverEditors();
        } else if (e->type() == QEvent::ChildRemoved) {
            openOverEditors();
        }
        return false;
    }
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        openOverEditors();
        break;
    default:
        break;
    }
    return false;
}

void TFrozenColumns::openOverEditors()
{
    const QRect all = m_view->rect();
    QRegion shown(all);
    for (QObject* c : m_tree->viewport()->children()) {
        auto* w = qobject_cast<QWidget*>(c);
        if (!w || w->isHidden() || w->isWindow())
            continue;
        // Viewport to tree coordinates, then to the overlay's: with the overlay at (1, 1), an
        // editor at (30, 25) in the tree is cut out at (29, 24). One beyond the frozen columns
        // takes nothing away.
        QRect r(w->mapTo(m_tree, QPoint(0, 0)), w->size());
        shown -= r.translated(-m_view->pos());
    }
    if (shown == QRegion(all))
        m_view->clearMask();
    else
        m_view->setMask(shown);
}

void TFrozenColumns::hideOthers()
{
    for (int c = 0; c < m_tree->model()->columnCount(); ++c)
        m_view->setColumnHidden(c, c >= m_count);
    for (int c = 0; c < m_count; ++c)
        m_view->setColumnWidth(c, m_tree->columnWidth(c));
}

// The height spans header and rows, leaving a horizontal scroll bar uncovered. With a frame of 1
// and widths 60 and 90, the overlay starts at (1, 1) and is 150 wide. The mask is relative to the
// overlay, so it is worked out after the geometry.
void TFrozenColumns::place()
{
    int w = 0;
    for (int c = 0; c < m_count; ++c)
        w += m_tree->columnWidth(c);
    const int f = m_tree->frameWidth();
    m_view->setGeometry(f, f, w, m_tree->viewport()->height() + m_tree->header()->height());
    openOverEditors();
}
