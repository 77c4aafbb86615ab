#pragma once
// The answers of the conversion dialog "请设置定额换算参数", without widgets: which rows of
// controls the dialog shows for a list of conversions, what each starts with, and what each
// answer does to its record. The dialog window only places the rows and forwards the user's
// clicks and edits here, so the rules per conversion type are tested without a window.
//
// Two modes share the rules: Apply (a library quota being applied; the records are fresh and
// take their defaults) and Edit (a stored quota row; the records hold the stored answers).
//
// Cost model: the rows are built once, in the constructor, by one walk over the list per type
// (A, B, C, D, E, M, G), plus one stable sort of the A conversions; nothing is rebuilt later.
// Every row names its records by index into the list (the list may grow by the shore-pipe record,
// so addresses are never kept). An answer writes one record; a tick in an A group or a click on
// an alternative walks only that group's members.

#include "db/database.h"
#include "delist.h"

#include <QChar>
#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

namespace dehs {

enum class TDeHsMode { Apply, Edit };

// One row of controls, in the order the dialog shows them.
struct TDeHsRow {
    enum Kind {
        CheckA,  // one check box: a tick option of its own
        GroupA,  // a group box of mutually exclusive tick options
        GroupB,  // a group box with one check box per alternative of a one-of-many conversion
        Value    // a label and an edit
    };
    // What a Value row answers.
    enum Field { NoField, C, K, D, E, M, G };
    Kind kind = Value;
    Field field = NoField;
    QString caption;           // check box, group box or label text
    QString help;              // help text; a help button is shown when it is not empty
    std::vector<int> records;  // GroupA: its members in order; every other kind: its one record
    int record() const { return records.empty() ? -1 : records.front(); }
};

// What leaving an edit did.
struct TDeHsLeave {
    QString message;  // shown to the user when not empty
    QString text;     // the text the edit shows now (changed when the value was refused)
    bool refused = false;
};

class TDeHsAnswers {
public:
    // In Apply mode the G conversions are marked as floating pipe, one shore-pipe record is
    // appended when there is any, and the members of an A group whose names hold "类" and "土" are
    // ticked in turn (so the last of them stays ticked).
    TDeHsAnswers(AryPSTA_DH_A& list, TDeHsMode mode);

    TDeHsMode mode() const { return m_mode; }
    AryPSTA_DH_A& list() const { return m_list; }
    const std::vector<TDeHsRow>& rows() const { return m_rows; }
    const TSTA_DH_A& record(int index) const { return m_list[size_t(index)]; }

    // The text a Value row's edit starts with.
    QString startText(int row) const;
    // The edit of a Value row was left with this text: the value goes into the record (text that
    // is not a number gives 0). A linear D conversion with a maximum refuses a larger value: the
    // message "不能大余'<max>'" is returned, and the record and the edit take the base value.
    TDeHsLeave leave(int row, const QString& text);

    // A tick option (CheckA or a member of GroupA) is ticked or cleared; ticking a group member
    // clears the other members of its group.
    void setTicked(int row, int member, bool on);
    bool ticked(int row, int member) const;

    // An alternative's box was clicked to the given state: ticking clears the other boxes of the
    // group; either way the clicked alternative becomes the answer.
    void clickAlternative(int row, int alternative, bool checked);
    bool alternativeTicked(int row, int alternative) const;
    // The alternative's hint: kind + ":" + code.
    QString alternativeHint(int row, int alternative) const;

    // The dialog's starting size for this list (each mode has its own rules and limits).
    QSize windowSize() const;

    // The unit multiples of the edit entry's hidden drop-down, and the position of a stored
    // multiple among them (-1 when it is not one of them).
    static const QStringList& UnitMultiples();
    static int UnitMultipleIndex(double dwxs);
    // The multiple stored on confirmation: the chosen item, or the stored value when none is
    // chosen (a multiple outside the list is kept, not turned into 0).
    static double UnitMultipleAnswer(int index, double stored);
    // A factor edit's text as stored: a number (0 for text that is not one) rounded to 10 places.
    static double FactorAnswer(const QString& text);

private:
    void buildA();
    void buildB();
    void buildValues();
    void addValue(TDeHsRow::Field field, int record, const QString& caption, const QString& help);

    AryPSTA_DH_A& m_list;
    TDeHsMode m_mode;
    std::vector<TDeHsRow> m_rows;
    std::vector<std::vector<bool>> m_altTicked;  // per row; filled for GroupB rows
    int m_sizeCount = 0;                         // conversions counted for the size (before appending)
};

// The key filter of numeric edits. Returns whether a typed character may enter an edit holding
// `text` with the caret at `caret`: only digits, "+", "-", "." and backspace pass; "." when the
// text holds none and integers are allowed; a sign only at the start of a text without one, and
// not in no-sign mode.
bool Num_check(const QString& text, int caret, QChar key, bool zhensuOnly, bool zhengzhensu);
// Ctrl+V passes only when the clipboard text is a number.
bool Num_checkPaste(const QString& clipboard);

// The stabilised-soil ratio lines of a quota row, for the edit entry's grid.
struct TDeHsRatio {
    QString ITEM_CODE;
    QString ID;
    QString KEY_CODE;
    QString DE_NO;
    QString XIAO_CODE;
    QString XIAO_TYPE;
    QString 编号;
    QString 名称;
    double 定额配合比 = 0;
    double 调整后配合比 = 0;
};
std::vector<TDeHsRatio> LoadRatios(db::Connection& conn, const QString& item_code, const QString& id);
// Stores every row's adjusted ratio, all or nothing; false (and a message) on failure.
bool SaveRatios(db::Connection& conn, const std::vector<TDeHsRatio>& rows);
// After the ratio at `edited` changed: the next row (the previous one when the edited row is the
// last) takes the difference, so that the ratios add up to 100. A single row is left alone.
// False, with the ratios unchanged, when the edited ratio is negative or the row that takes the
// difference would become negative.
bool BalanceRatios(std::vector<double>& ratios, int edited);

}  // namespace dehs
