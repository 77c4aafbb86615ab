#include "form_base.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

void TFormBase::applyBaseLook(QWidget* w)
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    w->setFont(f);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    w->setPalette(p);
}

TFormBase::TFormBase(QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f)
{
    applyBaseLook(this);
    setWindowState(Qt::WindowMaximized);
}

TFormDBBase::TFormDBBase(QWidget* parent) : QDialog(parent)
{
    TFormBase::applyBaseLook(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setModal(true);
}

namespace {

// How much wider the dialog must be for every shown column of its lists to fit: lists side by
// side add up, lists one above another take the widest need.
int missingWidth(QWidget* dialog)
{
    struct Need {
        int left, right, extra;
    };
    QList<Need> needs;
    for (QTreeView* v : dialog->findChildren<QTreeView*>()) {
        // Views laid over another view (frozen columns) are part of that one.
        bool overlay = false;
        for (QWidget* p = v->parentWidget(); p && p != dialog && !overlay; p = p->parentWidget())
            overlay = qobject_cast<QAbstractItemView*>(p) != nullptr;
        if (overlay || !v->isVisibleTo(dialog) || v->header()->isHidden())
            continue;
        const int want = v->header()->length() + v->verticalScrollBar()->sizeHint().width() + 2 * v->frameWidth();
        const int extra = want - v->width();
        if (extra <= 0)
            continue;
        const QPoint at = v->mapTo(dialog, QPoint(0, 0));
        needs.append({at.x(), at.x() + v->width(), extra});
    }
    int total = 0;
    QList<bool> done(needs.size(), false);
    for (int i = 0; i < needs.size(); ++i) {
        if (done[i])
            continue;
        int widest = needs[i].extra;
        for (int j = i + 1; j < needs.size(); ++j)
            if (!done[j] && needs[j].left < needs[i].right && needs[i].left < needs[j].right) {
                widest = std::max(widest, needs[j].extra);
                done[j] = true;
            }
        total += widest;
    }
    return total;
}

}  // namespace

void TFormDBBase::showEvent(QShowEvent* e)
{
    if (!m_placed && !e->spontaneous()) {
        m_placed = true;
        const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                              : QRect(0, 0, 1600, 1000);
        const bool fixedByDialog = minimumSize() == maximumSize();
        if (layout() && !fixedByDialog) {
            // The size the dialog asked for (when it set one), at least what the layout needs;
            // then wide enough to show every column of its lists, within the screen.
            QSize want = testAttribute(Qt::WA_Resized) ? size() : sizeHint();
            want = want.expandedTo(layout()->minimumSize()).expandedTo(minimumSize());
            resize(want.boundedTo(screen.size()));
            layout()->activate();
            for (int pass = 0; pass < 3; ++pass) {
                const int more = missingWidth(this);
                if (more <= 0 || width() >= screen.width())
                    break;
                resize(std::min(width() + more, screen.width()), height());
                layout()->activate();
            }
            // Dialogs with lists can be resized to see more; the others keep the size they need.
            if (findChildren<QAbstractItemView*>().isEmpty())
                setFixedSize(size());
            else
                setMinimumSize(layout()->minimumSize().boundedTo(screen.size()));
        }
        // Centred on the screen, unless placed by its caller (a choice opened at the cursor).
        if (!parentWidget() && !testAttribute(Qt::WA_Moved))
            move(screen.center() - rect().center());
    }
    QDialog::showEvent(e);
}

TFormChildBase::TFormChildBase(QWidget* parent) : QWidget(parent)
{
    TFormBase::applyBaseLook(this);
    setAttribute(Qt::WA_DeleteOnClose);
}

QHBoxLayout* AddOkCancel(QDialog* dialog, QBoxLayout* lay, QPushButton*& ok, QPushButton*& cancel,
                         const QString& cancelCaption)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok = new QPushButton(QStringLiteral("确定"), dialog);
    cancel = new QPushButton(cancelCaption, dialog);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    lay->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}
