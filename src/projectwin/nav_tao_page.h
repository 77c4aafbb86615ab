#pragma once
// Navigation page "套" of the bill page: the priced bills of this project ("本工程单价") and of
// another project opened beside it ("借调其他工程单价"), from which a bill takes its quotas.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TItemTreeBinding;

class TNavTaoPage : public QWidget {
    Q_OBJECT
public:
    explicit TNavTaoPage(QWidget* parent = nullptr);

    QTabWidget* PageControl4 = nullptr;
    QWidget* TabSheet9 = nullptr;  // "本工程单价"
    QWidget* TabSheet8 = nullptr;  // "借调其他工程单价"
    QLineEdit* cxTextEdit2 = nullptr;
    QPushButton* cxButton1 = nullptr;  // "查找"
    QPushButton* cxButton2 = nullptr;  // "批量套到清单"
    TItemTreeBinding* TreeDTYPRICE = nullptr;
    QLabel* dxTreeViewEdit1 = nullptr;  // name of the opened file
    QPushButton* BitBtn5 = nullptr;     // "打开"
    QLineEdit* cxTextEdit3 = nullptr;
    QPushButton* cxButton3 = nullptr;   // "查找" of the other project
    TItemTreeBinding* TreeDTYPRICEO = nullptr;
};
