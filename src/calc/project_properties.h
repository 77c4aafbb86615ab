#pragma once
// The project settings that are not fee parameters (places, bill total mode, rates, other-fee
// indicators, price-limit ratios, management-fee method), all columns of 费率参数设定值, and the
// listing of fee-rate and road-fee files for the file picker.

#include "db/database.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

struct TProjectPropertyValues {
    // Places: LEN_QD_数量 LEN_QD_综合单价 LEN_QD_金额 LEN_DE_工程量 LEN_DE_建安单价 LEN_DE_各项费用
    //         LEN_GLJ_消耗量 LEN_GLJ_预算价 LEN_FL 总造价_LEN
    QString places[10];
    QString 清单合价计算方式;
    double 计划利润率 = 0;
    double 税金综合税率 = 0;
    double 辅助生产间接费率 = 0;
    double 机械不变费用系数 = 0;  // read, not shown
    // Editor rows of the page 其他取费, as texts.
    QString 绿化补助费指标, 冬季施工增工率, 雨季施工增工率, 夜间施工增工率, 路线公里长, 临时设施用工指标;
    double 控制价比例1 = 92;
    double 控制价比例2 = 99;
    QString 建管费累进办法;
    double 建管费累进系数 = 1;
    double 年造价上涨率 = 0;
    double 上涨计费年限 = 0;
    QString 反算分部单价;
};

class TProjectProperties {
public:
    static const QStringList& PlaceColumns();
    static const QStringList& OtherFeeColumns();  // the six editor rows of 其他取费
    static TProjectPropertyValues Load(db::Connection& adoocn);
    // One update of the project's row. False (and the failure shown) when a value is not a
    // number or the statement fails; nothing is written then.
    static bool Save(db::Connection& adoocn, TProjectPropertyValues v);
    // The "恢复默认值" places.
    static void DefaultPlaces(TProjectPropertyValues& v);
};

// The winter and rainy-season extra-labour tables of the pickers.
struct TWinterRate {
    QString zone, 路线, 独立大中桥;
};
class TExtraLabourRates {
public:
    static const std::vector<TWinterRate>& Winter();
    // Column heads (months, rain zone) and the one rate row shared by 路线 and 独立大中桥.
    static const QStringList& RainMonths();
    static const QStringList& RainZones();
    static const QStringList& RainRates();
};

class TQfFiles {
public:
    // kind "GFL" or "CCYLF" (any case): the folder under sysdata, empty for another kind.
    static QString Folder(const QString& kind);
    // (name, full path) of the files with that extension, sorted by name without regard to case.
    static std::vector<std::pair<QString, QString>> List(const QString& kind);
};
