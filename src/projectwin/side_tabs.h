#pragma once
// Page controls with their tabs on the left whose captions stand upright, one character per
// line (a caption such as "定\n　\n　\n额"), instead of text turned on its side.

#include "page_control.h"

#include <QTabBar>

class TUprightTabBar : public QTabBar {
    Q_OBJECT
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* e) override;
};

class TSideTabWidget : public TPageControl {
    Q_OBJECT
public:
    explicit TSideTabWidget(QWidget* parent = nullptr);
};
