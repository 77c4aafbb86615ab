#pragma once
// Named tabs of the project window and its pages: tests and the saved layout find them by name.

#include <QString>
#include <QTabWidget>
#include <QWidget>

namespace tabs {

// Adds page to pages under caption, named name; returns page.
inline QWidget* addPage(QTabWidget* pages, QWidget* page, const char* name, const QString& caption)
{
    page->setObjectName(QString::fromUtf8(name));
    pages->addTab(page, caption);
    return page;
}

// Adds an empty named tab and returns it.
inline QWidget* addTab(QTabWidget* pages, const char* name, const QString& caption)
{
    return addPage(pages, new QWidget(pages), name, caption);
}

}  // namespace tabs
