#include "page_reports.h"

#include <QVBoxLayout>

TPageReports::TPageReports(QWidget* parent) : QWidget(parent)
{
    (new QVBoxLayout(this))->setContentsMargins(0, 0, 0, 0);
}
