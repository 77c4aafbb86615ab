#pragma once
// Page "报表输出": report trees, preview, printing and export.

#include <QWidget>

class TPageReports : public QWidget {
    Q_OBJECT
public:
    explicit TPageReports(QWidget* parent = nullptr);
};
