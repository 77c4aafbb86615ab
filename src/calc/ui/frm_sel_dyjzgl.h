#pragma once
// "选择冬季施工增工率": the winter extra-labour rates by zone, for routes and for separate
// medium and large bridges; a double-click on a zone row returns its rate.

#include "form_base.h"

class QTreeWidget;
class QTreeWidgetItem;

class TFrmSelDYJZGL : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmSelDYJZGL(QWidget* parent = nullptr);
    static bool showForm(QString& Fl);

    QTreeWidget* TreeDJ;
    QString Fl;
    void TreeDJDblClick(QTreeWidgetItem* item);
};
