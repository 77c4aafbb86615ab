#pragma once
// Page "基础单价编制": the resource lists by kind (PageRCJ) and the where-used page (PageQX).

#include <QWidget>

class QTabWidget;

class TPageBasePrices : public QWidget {
    Q_OBJECT
public:
    explicit TPageBasePrices(QWidget* parent = nullptr);

    QTabWidget* PageRCJ = nullptr;
    QWidget* Tab人 = nullptr;  // labour
    QWidget* Tab材 = nullptr;  // materials
    QWidget* Tab机 = nullptr;  // machinery
    QWidget* Tab砼 = nullptr;  // mixes
    QWidget* Tab其 = nullptr;  // other costs
    QWidget* Tab一 = nullptr;  // machine first-class costs
    QTabWidget* PageClitem = nullptr;  // price build-up of the focused material
    QTabWidget* PageQX = nullptr;      // where a resource is used
};
