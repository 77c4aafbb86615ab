#pragma once
// Navigation page "查" of the bill page: bills found by name or by a condition, ticked, and
// the bulk commands on the ticked bills (menu PopFind).

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class TItemTreeBinding;

class TNavFindPage : public QWidget {
    Q_OBJECT
public:
    explicit TNavFindPage(QWidget* parent = nullptr);

    QLineEdit* EdtFinditem = nullptr;
    QCheckBox* CheckBox5 = nullptr;  // "完全匹配"
    QPushButton* BitBtn1 = nullptr;  // "查询"
    TItemTreeBinding* TreeFindItem = nullptr;
    QMenu* PopFind = nullptr;
    QAction* action(const QString& caption) const;
};
