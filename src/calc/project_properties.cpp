#include "project_properties.h"

#include "app_paths.h"
#include "main_feilv.h"
#include "message_box.h"
#include "numfmt.h"
#include "public_var.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

const QStringList& TProjectProperties::PlaceColumns()
{
    static const QStringList l = {QStringLiteral("LEN_QD_数量"),   QStringLiteral("LEN_QD_综合单价"),
                                  QStringLiteral("LEN_QD_金额"),   QStringLiteral("LEN_DE_工程量"),
                                  QStringLiteral("LEN_DE_建安单价"), QStringLiteral("LEN_DE_各项费用"),
                                  QStringLiteral("LEN_GLJ_消耗量"), QStringLiteral("LEN_GLJ_预算价"),
                                  QStringLiteral("LEN_FL"),        QStringLiteral("总造价_LEN")};
    return l;
}

const QStringList& TProjectProperties::OtherFeeColumns()
{
    static const QStringList l = {QStringLiteral("绿化补助费指标"), QStringLiteral("冬季施工增工率"),
                                  QStringLiteral("雨季施工增工率"), QStringLiteral("夜间施工增工率"),
                                  QStringLiteral("路线公里长"),     QStringLiteral("临时设施用工指标")};
    return l;
}

TProjectPropertyValues TProjectProperties::Load(db::Connection& adoocn)
{
    TProjectPropertyValues v;
    db::DataSet q;
    if (!TPublicVar::GetDataSet(adoocn,
                                QStringLiteral("select LEN_QD_数量,LEN_QD_综合单价,LEN_QD_金额 ,LEN_DE_工程量,LEN_DE_建安单价,"
                                               "LEN_DE_各项费用,LEN_GLJ_消耗量,LEN_GLJ_预算价,LEN_FL,清单合价计算方式  ,"
                                               "计划利润率,税金综合税率,机械不变费用系数,辅助生产间接费率  ,绿化补助费指标,"
                                               "冬季施工增工率,雨季施工增工率,夜间施工增工率,路线公里长,临时设施用工指标 ,"
                                               "控制价比例1,控制价比例2,总造价_LEN,建管费累进办法,建管费累进系数,"
                                               "年造价上涨率,上涨计费年限  ,反算分部单价 from 费率参数设定值 "),
                                &q) ||
        q.isEmpty())
        return v;
    for (int i = 0; i < 10; ++i)
        v.places[i] = q.text(0, PlaceColumns()[i]);
    v.清单合价计算方式 = q.text(0, QStringLiteral("清单合价计算方式"));
    if (v.清单合价计算方式.isEmpty())
        v.清单合价计算方式 = QStringLiteral("正算");
    auto f = [&](const char* c) { return TPublicVar::StrToFloat(q.text(0, QString::fromUtf8(c))); };
    v.计划利润率 = f("计划利润率");
    v.税金综合税率 = f("税金综合税率");
    v.辅助生产间接费率 = f("辅助生产间接费率");
    v.机械不变费用系数 = f("机械不变费用系数");
    v.绿化补助费指标 = q.text(0, QStringLiteral("绿化补助费指标"));
    v.冬季施工增工率 = q.text(0, QStringLiteral("冬季施工增工率"));
    v.雨季施工增工率 = q.text(0, QStringLiteral("雨季施工增工率"));
    v.夜间施工增工率 = q.text(0, QStringLiteral("夜间施工增工率"));
    v.路线公里长 = q.text(0, QStringLiteral("路线公里长"));
    v.临时设施用工指标 = q.text(0, QStringLiteral("临时设施用工指标"));
    v.控制价比例1 = f("控制价比例1");
    if (v.控制价比例1 == 0)
        v.控制价比例1 = 92;
    v.控制价比例2 = f("控制价比例2");
    if (v.控制价比例2 == 0)
        v.控制价比例2 = 98;  // the schema's default, which the self-check uses too
    v.建管费累进办法 = q.text(0, QStringLiteral("建管费累进办法"));
    v.建管费累进系数 = f("建管费累进系数");
    v.年造价上涨率 = f("年造价上涨率");
    v.上涨计费年限 = f("上涨计费年限");
    v.反算分部单价 = q.text(0, QStringLiteral("反算分部单价"));
    return v;
}

void TProjectProperties::DefaultPlaces(TProjectPropertyValues& v)
{
    const char* d[9] = {"3", "2", "0", "3", "2", "0", "3", "2", "4"};
    for (int i = 0; i < 9; ++i)
        v.places[i] = QString::fromLatin1(d[i]);
}

bool TProjectProperties::Save(db::Connection& adoocn, TProjectPropertyValues v)
{
    QStringList sets;
    QVariantList params;
    for (int i = 0; i < 10; ++i) {
        bool ok = false;
        const int n = v.places[i].trimmed().toInt(&ok);
        if (!ok || n < 0) {
            TMessageBox::ShowMessage(PlaceColumns()[i] + QStringLiteral("：“") + v.places[i] +
                                     QStringLiteral("”不是有效的小数位数"));
            return false;
        }
        sets << PlaceColumns()[i] + QStringLiteral("=?");
        params << n;
    }
    sets << QStringLiteral("计划利润率=?") << QStringLiteral("税金综合税率=?") << QStringLiteral("辅助生产间接费率=?")
         << QStringLiteral("清单合价计算方式=?");
    params << v.计划利润率 << v.税金综合税率 << v.辅助生产间接费率 << v.清单合价计算方式;
    const QString texts[6] = {v.绿化补助费指标, v.冬季施工增工率, v.雨季施工增工率,
                              v.夜间施工增工率, v.路线公里长,     v.临时设施用工指标};
    for (int i = 0; i < 6; ++i) {
        double d = 0;
        if (!TMainfeilv::ParseNumber(texts[i], d, OtherFeeColumns()[i]))
            return false;
        sets << OtherFeeColumns()[i] + QStringLiteral("=?");
        params << d;
    }
    sets << QStringLiteral("控制价比例1=?") << QStringLiteral("控制价比例2=?");
    params << v.控制价比例1 << v.控制价比例2;
    if (!v.建管费累进办法.isEmpty()) {
        if (v.建管费累进系数 == 0)
            v.建管费累进系数 = 1;
        sets << QStringLiteral("建管费累进办法=?") << QStringLiteral("建管费累进系数=?");
        params << v.建管费累进办法 << v.建管费累进系数;
    }
    sets << QStringLiteral("年造价上涨率=?") << QStringLiteral("上涨计费年限=?") << QStringLiteral("反算分部单价=?");
    params << v.年造价上涨率 << v.上涨计费年限 << v.反算分部单价;
    return TPublicVar::ExeCuteSQL(adoocn, QStringLiteral("update 费率参数设定值 set  ") + sets.join(QLatin1Char(',')),
                                  params);
}

const std::vector<TWinterRate>& TExtraLabourRates::Winter()
{
    static const std::vector<TWinterRate> l = {
        {QStringLiteral("冬一区I"), QStringLiteral("0.7"), QStringLiteral("0.3")},
        {QStringLiteral("冬一区II"), QStringLiteral("1.0"), QStringLiteral("0.4")},
        {QStringLiteral("冬二区I"), QStringLiteral("1.4"), QStringLiteral("0.5")},
        {QStringLiteral("冬二区II"), QStringLiteral("1.8"), QStringLiteral("0.6")},
        {QStringLiteral("冬三区"), QStringLiteral("2.4"), QStringLiteral("0.8")},
        {QStringLiteral("冬四区"), QStringLiteral("3"), QStringLiteral("1")},
        {QStringLiteral("冬五区"), QStringLiteral("4.5"), QStringLiteral("1.5")},
        {QStringLiteral("冬六区"), QStringLiteral("6.75"), QStringLiteral("2.25")}};
    return l;
}

const QStringList& TExtraLabourRates::RainMonths()
{
    static const QStringList l = QStringLiteral("1 1.5 2 2 2.5 2.5 3 3 4 4 5 5 6 6 7 8").split(QLatin1Char(' '));
    return l;
}

const QStringList& TExtraLabourRates::RainZones()
{
    static const QStringList l = QStringLiteral("I I I II I II I II I II I II I II II II").split(QLatin1Char(' '));
    return l;
}

const QStringList& TExtraLabourRates::RainRates()
{
    static const QStringList l =
        QStringLiteral("0.3 0.45 0.6 0.9 0.75 1.125 0.9 1.35 1.2 1.8 1.5 2.25 1.8 2.7 3.15 3.6").split(QLatin1Char(' '));
    return l;
}

QString TQfFiles::Folder(const QString& kind)
{
    const QString k = kind.toUpper();
    if (k == QStringLiteral("GFL"))
        return QStringLiteral("费率");
    if (k == QStringLiteral("CCYLF"))
        return QStringLiteral("车船养路费");
    return {};
}

std::vector<std::pair<QString, QString>> TQfFiles::List(const QString& kind)
{
    std::vector<std::pair<QString, QString>> out;
    const QString folder = Folder(kind);
    if (folder.isEmpty())
        return out;
    const QString dir = AppPaths::sysdata(folder);
    const QString ext = QLatin1Char('.') + kind.toUpper();
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files);
    for (const QFileInfo& fi : files)
        if (fi.fileName().endsWith(ext, Qt::CaseInsensitive))
            out.emplace_back(fi.fileName(), dir + QLatin1Char('/') + fi.fileName());
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    return out;
}
