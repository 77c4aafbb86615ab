#pragma once

#include <QTabWidget>

class QStackedWidget;

// A page control that repaints itself only when its layout moves something. Qt's tab widget lays
// its tab bar and pages out again on every layout request that reaches it from anything inside
// it, and then repaints itself with everything it holds, whether anything moved or not. A page
// control that covers the project window repainted the whole window that way for each grid of
// its pages that fitted a column or set its scroll bars: five times as the bill page first
// showed. A request that leaves the tab bar, the pages and the corners where they are passes
// the size hint on to the parent and repaints nothing; any other is laid out as before.
class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;

private:
    bool inPlace() const;  // whether a new layout would leave every part where it is
    QStackedWidget* m_pages = nullptr;
};
