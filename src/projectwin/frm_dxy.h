#pragma once
// "多选一": one of several alternative resources of a quota line.

#include "form_base.h"
#include "rcj.h"

class QPushButton;
class TItemTreeBinding;
class TTreeList;
class TTreeNode;

class TFrmDXY : public TFormDBBase {
    Q_OBJECT
public:
    explicit TFrmDXY(const AryPRCJ& alternatives, QWidget* parent = nullptr);
    // The ticked alternative's keys and its quantity (8 places) when confirmed. SelCL is
    // emptied on every return.
    static bool ShowForm(QString& de_no, QString& xiao_code, double& Amount, AryPRCJ& SelCL);

    TItemTreeBinding* TreeDXY;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    TTreeList& list() const;
    // Ticks one row and clears every other (one choice).
    void Tick(TTreeNode* n);
    void BtnOKClick();  // confirms with a ticked row
};
