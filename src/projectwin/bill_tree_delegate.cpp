#include "bill_tree_delegate.h"

#include "bill_commands.h"
#include "cell_tree_view.h"
#include "item_tree_model.h"
#include "main_item.h"
#include "numfmt.h"
#include "public_var.h"
#include "sys_settings.h"
#include "uconst.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <array>
#include <utility>

namespace {

// The "…" of a choose button, drawn in the editor's text colour: an action of a line edit shows
// its icon only, and an empty icon leaves the read-only 取费类别 box without a visible way to
// change it.
QIcon EllipsisIcon(const QWidget* editor)
{
    const qreal ratio = editor->devicePixelRatioF();
    QPixmap pm(QSize(16, 16) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(editor->palette().color(QPalette::Text));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(3.5 + 4.5 * i, 11.5), 1.6, 1.6);
    return QIcon(pm);
}

}  // namespace

TBillTreeDelegate::TBillTreeDelegate(TItemTreeModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

TBillTreeDelegate::~TBillTreeDelegate()
{
    for (const QPixmapCache::Key& k : std::as_const(m_pictures))
        QPixmapCache::remove(k);
}

bool TBillTreeDelegate::IsNumberColumn(const QString& c)
{
    return c == QStringLiteral("工程量") || c == QStringLiteral("工程量2") || c == QStringLiteral("合价") ||
           c == QStringLiteral("综合单价") || c == QStringLiteral("限价单价");
}

QString TBillTreeDelegate::DisplayText(const TTreeNode* n, const QString& column, const TBillTreeLook& look)
{
    const QString t = n->text(column);
    if (!IsNumberColumn(column))
        return t;
    bool ok = false;
    const double v = numfmt::TextToFloat(t.trimmed(), &ok);
    if (!ok)
        return t;
    if (v == 0)
        return QString();  // SQLite gives "0.0": the test is on the number
    int places;
    if (TMainItem::IsQuota(n))
        places = column == QStringLiteral("工程量")   ? look.LEN_DE_工程量
                 : column == QStringLiteral("合价") ? look.LEN_DE_各项费用
                                                    : look.LEN_DE_建安单价;
    else if (column == QStringLiteral("工程量") || column == QStringLiteral("工程量2"))
        places = look.LEN_QD_数量;
    else if (column == QStringLiteral("合价"))
        places = n->text(QStringLiteral("代号")).trimmed().compare(QStringLiteral("TOTAL"), Qt::CaseInsensitive) == 0
                     ? look.总造价_LEN
                     : look.LEN_QD_金额;
    else
        places = look.LEN_QD_综合单价;
    return QString::number(TPublicVar::RoundFloat(v, places), 'f', qMax(0, places));
}

bool TBillTreeDelegate::CellColours(const TTreeNode* n, const QString& column, const TBillTreeLook& look, bool focused,
                                    QColor* bg, QColor* fg)
{
    bool set = false;
    auto put = [&](unsigned back, unsigned text) {
        *bg = QColor::fromRgb(back);
        *fg = QColor::fromRgb(text);
        set = true;
    };
    if (!focused) {
        const int level = n->level();
        const TTreeNode* first = n->firstChild();
        const bool billsBelow = !first || TMainItem::IsBill(first);
        if (level == 0)
            put(StoredColorToRgb(F一级分部), 0);
        else if (level == 1 && billsBelow)
            put(StoredColorToRgb(F二级分部), 0);
        else if (level >= 2 && billsBelow)
            put(StoredColorToRgb(F三级分部), 0);
        if (TMainItem::IsBill(n) && (!first || TMainItem::IsQuota(first)))
            put(StoredColorToRgb(F清单), 0);
        if (TMainItem::IsQuota(n))
            put(StoredColorToRgb(F定额), StoredColorToRgb(F定额字体));
        if (column == QStringLiteral("限价单价")) {
            const double limit = TPublicVar::StrToFloat(n->text(column));
            if (limit != 0) {
                double p = TPublicVar::StrToFloat(n->text(QStringLiteral("综合单价")));
                if (p == 0)
                    p = TPublicVar::StrToFloat(n->text(QStringLiteral("合价")));
                if (p < limit * look.限价提示比例1 / 100)
                    put(0xFFFF8C, 0);  // $8CFFFF
                else if (p > limit * look.限价提示比例2 / 100)
                    put(0xFF8888, 0);  // $8888FF
            }
        }
    } else {
        put(UConst::SelectBGColor, UConst::SelectFontColor);
    }
    if (column == QStringLiteral("名称")) {
        const QString mark = n->text(QStringLiteral("颜色"));
        if (TBillCommands::IsMarked(mark))
            put(StoredColorToRgb(int(TPublicVar::StrToFloat(mark))), 0);
    }
    return set;
}

QString TBillTreeDelegate::columnName(const QModelIndex& index) const
{
    return m_model->list()->columnAt(index.column()).name;
}

void TBillTreeDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    TTreeNode* n = m_model->nodeOf(index);
    if (!n) {
        QStyledItemDelegate::paint(p, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString col = columnName(index);
    const bool focused = opt.state & QStyle::State_Selected;
    QColor bg, fg;
    const bool coloured = CellColours(n, col, look, focused, &bg, &fg);
    // The colours go into the option only where the cell is drawn: each change of the palette
    // copies it, and most cells are copied from their kept picture instead.
    auto colour = [&](QStyleOptionViewItem& o) {
        if (!coloured)
            return;
        o.backgroundBrush = bg;
        o.palette.setColor(QPalette::Text, fg);
        o.palette.setColor(QPalette::HighlightedText, fg);
        o.palette.setColor(QPalette::Highlight, bg);
    };
    if (IsNumberColumn(col)) {
        opt.text = DisplayText(n, col, look);
        opt.displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
    if (col == QStringLiteral("类别"))
        opt.displayAlignment = Qt::AlignCenter;
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    // A cell with its own background covers its whole rect, so what it shows follows from what
    // is drawn in it alone: it is kept as a picture. A row added or removed shifts every row
    // below it, and those cells are then copied instead of laid out and drawn again (text
    // layout is most of a tree's repaint).
    const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    if (!bg.isValid() || bg.alpha() != 255 || opt.rect.isEmpty() || !p->transform().isIdentity()) {
        colour(opt);
        if (bg.isValid())
            p->fillRect(opt.rect, bg);
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
        return;
    }
    // The key holds everything the picture follows from: size, colours, state, the style, the
    // view's palette and font, and the text.
    if (opt.font != m_keyFont) {
        m_keyFont = opt.font;
        m_fontKey = opt.font.key();
    }
    const std::array<qint64, 12> fields{opt.rect.width(),
                                        opt.rect.height(),
                                        qint64(bg.rgba()),
                                        qint64(fg.rgba()),
                                        qint64(opt.displayAlignment),
                                        qint64(opt.state),
                                        qint64(opt.features) | qint64(opt.viewItemPosition) << 32,
                                        qint64(opt.checkState) | qint64(opt.textElideMode) << 8 | qint64(opt.direction) << 16,
                                        qRound64(ratio * 1000),
                                        option.palette.cacheKey(),
                                        opt.icon.cacheKey(),
                                        qint64(quintptr(style))};
    QString key;
    key.reserve(qsizetype(sizeof fields / 2) + m_fontKey.size() + opt.text.size() + 1);
    key.append(reinterpret_cast<const QChar*>(fields.data()), qsizetype(sizeof fields / 2));
    key.append(m_fontKey).append(QLatin1Char('|')).append(opt.text);
    QPixmap cell;
    auto kept = m_pictures.constFind(key);
    if (kept == m_pictures.constEnd() || !QPixmapCache::find(kept.value(), &cell)) {
        cell = QPixmap(opt.rect.size() * ratio);
        cell.setDevicePixelRatio(ratio);
        QPainter cp(&cell);
        cp.setFont(p->font());
        QStyleOptionViewItem at(opt);
        colour(at);
        at.rect = QRect(QPoint(0, 0), opt.rect.size());
        cp.fillRect(at.rect, bg);
        style->drawControl(QStyle::CE_ItemViewItem, &at, &cp, w);
        cp.end();
        // The handles of pictures the cache has pushed out are swept once they are as many
        // again as after the last sweep: the lookup stays within a few times what the cache holds.
        if (m_pictures.size() >= 2 * m_picturesSwept + 1024) {
            m_pictures.removeIf([](const auto& it) { return !it.value().isValid(); });
            m_picturesSwept = m_pictures.size();
        }
        m_pictures.insert(key, QPixmapCache::insert(cell));
    }
    p->drawPixmap(opt.rect.topLeft(), cell);
}

QWidget* TBillTreeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString col = columnName(index);
    TTreeNode* n = m_model->nodeOf(index);
    if (col == QStringLiteral("单位")) {
        auto* c = new QComboBox(parent);
        c->setEditable(true);
        c->addItems(UnitItems);
        return c;
    }
    if (col == QStringLiteral("暂定类别")) {
        auto* c = new QComboBox(parent);
        c->addItems({QString(), QStringLiteral("材料"), QStringLiteral("工程设备"), QStringLiteral("专业工程"), QString()});
        return c;
    }
    if (col == QStringLiteral("代号") || col == QStringLiteral("取费类别")) {
        auto* e = new QLineEdit(parent);
        e->setReadOnly(col == QStringLiteral("取费类别"));
        QAction* more = e->addAction(EllipsisIcon(e), QLineEdit::TrailingPosition);
        more->setText(QStringLiteral("…"));
        more->setToolTip(col == QStringLiteral("代号") ? QStringLiteral("代号选择") : QStringLiteral("选择取费"));
        connect(more, &QAction::triggered, this, [this, n, col] {
            if (onButton)
                onButton(n, col);
        });
        return e;
    }
    auto* w = QStyledItemDelegate::createEditor(parent, option, index);
    if (w && onPlainEditor)
        onPlainEditor(w, index);
    return w;
}

void TBillTreeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* c = qobject_cast<QComboBox*>(editor)) {
        c->setCurrentText(index.data(Qt::EditRole).toString());
        // A key typed on the cell replaces its text, as in a plain text cell.
        TCellTreeView::ReplaceOnFirstKey(c);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TBillTreeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    QString value;
    if (auto* c = qobject_cast<QComboBox*>(editor))
        value = c->currentText();
    else if (auto* e = qobject_cast<QLineEdit*>(editor))
        value = e->text();
    else {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // Leaving a cell without changing it writes nothing: the edit gate stays clear.
    if (value == index.data(Qt::EditRole).toString())
        return;
    model->setData(index, value, Qt::EditRole);
}
