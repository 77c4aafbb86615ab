#pragma once
// The lists of the base-price page as data: per resource kind its list name, tab, columns
// (hidden keys first, then the shown ones with caption, places and whether they are edited),
// and the composition, build-up and where-used lists. The page builds its views from these,
// and tests make the same headless lists.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TTreeList;

struct TRcjColumn {
    QString name;     // the table column ("预算价")
    QString caption;  // empty: hidden
    int places = -2;  // -2 text; >= 0 a number with these places
    bool editable = false;
    bool check = false;       // a "Y"/"N" tick column
    bool zeroAsEmpty = false;
    QStringList choices;      // a drop-down's entries (any typed text is kept)
};

struct TRcjKind {
    QString xiao_type;  // RG CL JX HNT QT JSX
    QString tree;       // TreeRG ...
    QString tab;        // Tab人 ...
    QString caption;    // 人 材 机 砼 其 一
    bool hasOnlyUse = false;
    bool onlyUseAtStart = false;
    bool setsNeedCalc = true;  // an edit of the mix list does not
    std::vector<TRcjColumn> columns;
};

class TRcjKinds {
public:
    // In the order of the page's tabs: 人 材 机 砼 其 一.
    static const std::vector<TRcjKind>& All();
    static const TRcjKind* ByType(const QString& xiao_type);
    // A headless list with these columns (the hidden ones hidden).
    static std::unique_ptr<TTreeList> MakeList(const QString& name, const std::vector<TRcjColumn>& columns);
    static std::unique_ptr<TTreeList> MakeKindList(const QString& xiao_type);

    static const std::vector<TRcjColumn>& JxitemColumns();   // TreeJxitem
    static const std::vector<TRcjColumn>& HNTitemColumns();  // TreeHNTitem
    static const std::vector<TRcjColumn>& QXColumns();       // TreeQX
    static const std::vector<TRcjColumn>& CLYZFColumns();    // TreeCLYZF
    static const std::vector<TRcjColumn>& CLYJColumns();     // TreeCLYJ
    static const QStringList& Carriers();                    // 运输工具 choices
};
