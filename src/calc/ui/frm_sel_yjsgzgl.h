#pragma once
// "雨季施工增工率": the rainy-season extra-labour rates by rainy months and rain zone; a
// double-click on a rate cell returns that cell's text.

#include "form_base.h"

class QTreeWidget;

class TFrmSelYjSGZGL : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmSelYjSGZGL(QWidget* parent = nullptr);
    static bool ShowForm(QString& Fl);

    QTreeWidget* TreeYJ;  // first column the row name, then one column per rate
    QString Fl;
    void TreeYJDblClick();
};
