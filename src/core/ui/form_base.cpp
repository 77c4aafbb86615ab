#include "form_base.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPushButton>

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

void TFormDBBase::showEvent(QShowEvent* e)
{
    // Fixed size at the size the layout asks for, centred on the screen.
    if (layout())
        setFixedSize(sizeHint().expandedTo(minimumSize()));
    if (!parentWidget()) {
        if (QScreen* s = QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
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
