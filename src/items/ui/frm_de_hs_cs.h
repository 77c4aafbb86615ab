#pragma once
// "请设置定额换算参数": the conversion dialog. One window with two entries:
//  - applying a library quota: the answers of fresh conversion records, and the merge option kept
//    in the ini file (sysset/合并增减定额人材机, written back only when confirmed);
//  - a stored quota row ("标准换算"): the stored answers, the row's labour, material and
//    machinery factors, its unit multiple and merge flag, and its stabilised-soil ratios.
// The rules per conversion type live in dehs::TDeHsAnswers; this window places one row of
// controls per answer row and forwards clicks and edits to it.

#include "db/database.h"
#include "dehs_answers.h"
#include "delist.h"
#include "form_base.h"

#include <QHash>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;
class TItemTreeBinding;
class TTreeNode;

class TFrmDeHsCs : public TFormDBBase {
    Q_OBJECT
public:
    // The entry of a library quota being applied. The answers go into the records as they are
    // given (and stay there when the dialog is cancelled); the shore-pipe record may be appended.
    // On confirmation hebingzengyun takes the merge option and the ini key is written.
    static bool ShowForm(AryPSTA_DH_A& AryPDe_HS, bool& hebingzengyun);
    // The entry of a stored quota row. The factors, unit multiple and merge flag ("Y"/"N") are
    // read on entry and written on confirmation, when the ratio grid's rows are also stored.
    static bool ShowForm(AryPSTA_DH_A& AryPDe_HS, double& RGxs, double& ClXs, double& JXxs, double& DWXS,
                         QString& 合并增运, db::Connection& adocon, const QString& item_code, const QString& id);

    // Apply entry.
    TFrmDeHsCs(AryPSTA_DH_A& list, QWidget* parent = nullptr);
    // Edit entry.
    TFrmDeHsCs(AryPSTA_DH_A& list, double RGxs, double ClXs, double JXxs, double DWXS, const QString& 合并增运,
               db::Connection& adocon, const QString& item_code, const QString& id, QWidget* parent = nullptr);
    ~TFrmDeHsCs() override;

    dehs::TDeHsAnswers& answers() const { return *m_answers; }

    // The controls of answer row `row` (see answers().rows()).
    QLineEdit* valueEdit(int row) const;
    QCheckBox* checkBox(int row, int member) const;  // A options, B alternatives
    QGroupBox* groupBox(int row) const;
    QToolButton* helpButton(int row) const;

    // Stores the value of an edit whose text changed since it was last stored, then confirms.
    void BtnOkClick();

    QScrollArea* ScrollBox1 = nullptr;
    QWidget* Panel2 = nullptr;
    QCheckBox* ChkHebing = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancle = nullptr;
    // Edit entry only (nullptr otherwise).
    QLineEdit* EdtRg = nullptr;
    QLineEdit* EdtCl = nullptr;
    QLineEdit* EdtJx = nullptr;
    QComboBox* ComboBox1 = nullptr;  // the unit multiple, hidden
    TItemTreeBinding* TreeDeWDT = nullptr;
    bool TreeDeWDTHasChange = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildCommon(AryPSTA_DH_A& list, dehs::TDeHsMode mode);
    void buildRows();
    void placeHelp(int row, int top);
    void placeValue(int row);
    void placeGroupA(int row);
    void placeGroupB(int row);
    void placeCheckA(int row);
    void syncChecks(int row);
    void leaveEdit(QLineEdit* edit);
    void watchNumeric(QLineEdit* edit);
    void buildRatioGrid(db::Connection& adocon, const QString& item_code, const QString& id);
    void ratioEdited(TTreeNode* node, int column);
    bool saveRatios(db::Connection& adocon);

    std::unique_ptr<dehs::TDeHsAnswers> m_answers;
    QWidget* m_box = nullptr;  // the scroll box's content
    int Ftop = 10;
    int Fleft = 35;
    int m_valueCaptionWidth = 0;  // the widest caption of a value row
    int m_right = 0;           // right edge of the widest control placed
    std::vector<QLineEdit*> m_valueEdits;
    std::vector<std::vector<QCheckBox*>> m_checks;
    std::vector<QGroupBox*> m_groups;
    std::vector<QToolButton*> m_helps;
    QHash<QLineEdit*, int> m_rowOfEdit;
    QHash<QLineEdit*, QString> m_stored;  // the text each value edit last stored
    std::vector<dehs::TDeHsRatio> m_ratios;
    std::vector<double> m_shownRatios;  // the ratios the grid shows, balanced
};

// The edit entry under the name its callers know it by.
using TFrmDeHsCs1 = TFrmDeHsCs;

// The key filter of a numeric edit for one key event; true when the key is swallowed.
bool Num_check(QLineEdit* edit, QKeyEvent* key, bool zhensuOnly, bool zhengzhensu);
