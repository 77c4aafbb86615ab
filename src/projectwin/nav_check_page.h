#pragma once
// Navigation page "检" of the bill page: the self-check with its six checks, the result of each
// and the offending bills of the focused check.

#include <QWidget>

class QListWidget;
class QPushButton;
class TItemTreeBinding;

class TNavCheckPage : public QWidget {
    Q_OBJECT
public:
    explicit TNavCheckPage(QWidget* parent = nullptr);

    QListWidget* ChkZIjian = nullptr;  // the six checks, all ticked
    QPushButton* BitBtn31 = nullptr;   // "开始检查"
    TItemTreeBinding* TreeGCZJ = nullptr;
    TItemTreeBinding* TreeGCZJMX = nullptr;
    bool checked(int i) const;
};
