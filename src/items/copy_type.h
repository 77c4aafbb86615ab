#pragma once
// Copy and paste of bills, quotas, composition items and equipment rows between projects.
//
// Copying reads rows of a project into records held by value in program-wide buffers; the
// records keep no connection, so they outlive the window they came from and can be pasted into
// any open project. A paste writes them back as new rows, each paste in one transaction with
// bound statements (names such as 桥'A or 50% go in as they are).
//
// Resource codes: a quota line names its resource by (DE_NO, XIAO_CODE, XIAO_TYPE). Library
// resources (DE_NO not -1) have the same codes everywhere; a project's own resources get their
// codes inside one project. Every code pair a record carries has a "new" pair beside it (the
// NNN_ fields) that a paste fills with the code the same resource has in the target project.
// Every paste starts again from the records' own codes, so a paste back into the source after a
// paste elsewhere writes the source's codes.

#include "db/database.h"
#include "item_records.h"
#include "main_item.h"
#include "tree_list.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// A pair of resource codes and the pair it becomes in the paste target.
struct TCodePair {
    QString DE_NO, XIAO_CODE;
    QString NNN_DE_NO, NNN_XIAO_CODE;
};

// One row of a line table of a quota (resource lines, conversions, alternatives, conversion
// operations, add-on lines): the row's values in the table's column order (see
// Tcopytype::LineColumns) and its code pairs in the order the table declares them.
struct Tde_line {
    QVariantList values;
    std::vector<TCodePair> codes;
};

// One quota row of 清单定额表 with everything attached to it.
struct Tde_item {
    QString 类型;  // "清单单价" for copied rows; a paste also takes "建安单价"
    QString ITEM_CODE;
    QString ID;
    QVariantList values;  // Tcopytype::QuotaColumns() order
    // Lines by table, in Tcopytype::LineTables() order.
    std::vector<std::vector<Tde_line>> lines;
};
using AryPde_item = std::vector<Tde_item>;

// A component of a copied machine (机械组成) or mix (混凝土组成).
struct Tjx_item {
    QString ZC_DE_NO, ZC_XIAO_CODE, XIAO_TYPE;
    double AMOUNT = 0;
    QString FUNIT;
    QString NNN_ZC_DE_NO, NNN_ZC_XIAO_CODE;
};
using THNT_item = Tjx_item;

// One resource of the source project that a copied line refers to (人材机代码).
struct Tglj {
    QString PROJECT_CODE, 路径;
    QString DE_NO, XIAO_CODE, XIAO_TYPE;
    QString ITEM_NO, ITEM_NAME, 型号规格, FUNIT, 材料类别;
    double 预算价 = 0;
    QString 计算基础, 归属, 几类费;
    std::vector<Tjx_item> FAryPjx_item;   // machine composition (JX)
    std::vector<THNT_item> FAryPHNT_item;  // mix composition (HNT)
    QString NNN_DE_NO, NNN_XIAO_CODE;
};
using AryPglj = std::vector<Tglj>;

// Composition item (清单明细构成项) and equipment row (清单设备表): the row's values in the
// column order of Tcopytype::AchengColumns() / QdsbColumns().
struct TQDSB_AchengP {
    QString ITEM_CODE, ID;
    QVariantList values;
};
using TQDSB_item = TQDSB_AchengP;
using AryPQDSB_AchengP = std::vector<TQDSB_AchengP>;
using AryPQDSB_item = std::vector<TQDSB_item>;

// The program-wide buffers. They live for the program run; a paste never changes what they
// hold apart from the NNN_ codes, which every paste sets afresh.
struct TCopyBuffers {
    AryPitem FcopyTreeMitem;
    AryPde_item FAryPde_item;
    AryPglj FAryPglj;
    AryPQDSB_item FcopyPQDSB_item;
    AryPQDSB_AchengP FcopyQDSB_AchengP;
};
TCopyBuffers& CopyBuffers();

class Tcopytype {
public:
    // Empties the bill, quota, resource, equipment and composition buffers.
    static void FreeFAryPde_item();

    // --- bills and quotas -------------------------------------------------------------------
    // Empties the buffers and copies the selected bill rows (with their composition items and
    // equipment) and the selected quota rows; then focuses the last selected bill. Nothing
    // happens when no bill row is selected.
    static void CopyItem(db::Connection& Adocon, TTreeList& TreeMitem, const QString& PROJECT_CODE,
                         const QString& 路径);
    // Appends one quota row with its lines, and the resources they use, to the buffers.
    static void Copy清单定额(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& ITEM_CODE,
                             const QString& ID, const QString& 路径);
    // Pastes the buffered quotas under the bill ITEM_CODE. OLD_ITEM_CODE empty: all buffered
    // rows, after the question "确定粘贴" unless 强制人材机; otherwise only those copied from
    // that bill, without a question. The pasted rows follow the bill's existing quotas in
    // buffer order. True when at least one row was pasted. pasted, when given, receives the
    // source ID and the new ID of every pasted row (for SetPasteDeAmount).
    static bool Paste清单定额(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& OLD_ITEM_CODE,
                              const QString& ITEM_CODE, const QString& 路径, bool 强制人材机,
                              std::vector<TMainItem::TPastedDe>* pasted = nullptr);

    // --- resource codes ---------------------------------------------------------------------
    static void AddGLJ(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& DE_NO,
                       const QString& XIAO_CODE, const QString& XIAO_TYPE, const QString& 路径);
    static bool hasfind(const QString& DE_NO, const QString& XIAO_CODE, const QString& XIAO_TYPE);
    // Works out the target codes of every buffered resource. With FindNew the pairs start again
    // from the records' own codes and, when the target is another project, missing resources
    // are created there (own resources get new codes); without it only empty pairs are filled.
    static void SetNewXiao_code(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& 路径,
                                bool FindNew);
    static void tihuanRCJ(const QString& DE_NO, const QString& XIAO_CODE, const QString& NEW_DE_NO,
                          const QString& NEW_XIAO_CODE, const QString& XIAO_TYPE);

    // --- side rows --------------------------------------------------------------------------
    static void Copy清单明细构成项(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& ITEM_CODE,
                                   const QString& ID);
    static bool Paste清单明细构成项(db::Connection& Adocon, const QString& PROJECT_CODE,
                                    const QString& OLD_ITEM_CODE, const QString& ITEM_CODE);
    // ID empty: every equipment row of the bill.
    static void Copy清单设备表(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& ITEM_CODE,
                               const QString& ID);
    static bool Paste清单设备表(db::Connection& Adocon, const QString& PROJECT_CODE, const QString& OLD_ITEM_CODE,
                                const QString& ITEM_CODE);

    // Installs the steps by which a bill paste brings each bill's quotas, composition items and
    // equipment (TMainItem::PasteSteps). Called once at start-up.
    static void InstallPasteSteps();

    // Column lists of the records.
    static const QStringList& QuotaColumns();
    static const QStringList& AchengColumns();
    static const QStringList& QdsbColumns();
    struct TLineTable {
        QString table;
        QStringList columns;
        // Per code pair: the column of its DE_NO and of its code; the XIAO_TYPE column.
        std::vector<std::pair<QString, QString>> pairs;
        QString typeColumn;
    };
    static const std::vector<TLineTable>& LineTables();
};
