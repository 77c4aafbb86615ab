#pragma once
// The three window bases: every window of the program descends from one of them.

#include <QDialog>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QPushButton;

// Plain window: font "宋体" 12 px, button-face background; created maximised.
class TFormBase : public QWidget {
    Q_OBJECT
public:
    explicit TFormBase(QWidget* parent = nullptr, Qt::WindowFlags f = {});
    static void applyBaseLook(QWidget* w);
};

// Modal dialog, centred (unless its caller placed it), normal state. It opens at the size it set
// or its layout needs, widened until the columns of its lists show; a dialog with lists can be
// resized, the others keep that size. ShowForm of each dialog creates one, runs it modally,
// copies results when accepted, and deletes it.
class TFormDBBase : public QDialog {
    Q_OBJECT
public:
    explicit TFormDBBase(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool m_placed = false;
};

// Project child window (a QMdiArea sub-window's widget): deleted when closed.
class TFormChildBase : public QWidget {
    Q_OBJECT
public:
    explicit TFormChildBase(QWidget* parent = nullptr);
};

// The row of "确定" and "取消" at the foot of a picker, added to lay; "取消" rejects. The row
// is returned so that a picker can put buttons of its own in front.
// cancelCaption names the second button where a dialog closes rather than cancels ("关闭").
QHBoxLayout* AddOkCancel(QDialog* dialog, QBoxLayout* lay, QPushButton*& ok, QPushButton*& cancel,
                         const QString& cancelCaption = QStringLiteral("取消"));
