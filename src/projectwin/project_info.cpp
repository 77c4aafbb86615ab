#include "project_info.h"

#include "atomic_file.h"

#include "public_var.h"

#include <QFile>

#include <cerrno>
#include <QStringDecoder>

const QStringList& TProjectInfo::EditableColumns()
{
    static const QStringList cols = {
        QStringLiteral("项目编号"),   QStringLiteral("项目名称"),     QStringLiteral("标段名称"),
        QStringLiteral("编制日期"),   QStringLiteral("建设单位"),     QStringLiteral("工程地址"),
        QStringLiteral("编制人"),     QStringLiteral("编制人证号"),   QStringLiteral("编制单位"),
        QStringLiteral("复核人"),     QStringLiteral("复核人证号"),   QStringLiteral("负责人"),
        QStringLiteral("审核人"),     QStringLiteral("审核单位"),     QStringLiteral("编制范围"),
        QStringLiteral("数据文件号"), QStringLiteral("起点桩号"),     QStringLiteral("终点桩号"),
        QStringLiteral("路线或桥梁长度"), QStringLiteral("路基或桥梁宽度"),
    };
    return cols;
}

const QStringList& TProjectInfo::ReadOnlyColumns()
{
    static const QStringList cols = {QStringLiteral("项目类型"), QStringLiteral("费率文件"), QStringLiteral("定额名称")};
    return cols;
}

const QStringList& TProjectInfo::HiddenColumns()
{
    static const QStringList cols = {QStringLiteral("项目总金额")};
    return cols;
}

bool TProjectInfo::WriteHeaderValue(db::Connection& conn, const QString& project_code, const QString& column,
                                    const QString& value)
{
    // Only the fixed names of the editable columns ever become part of the statement.
    if (!EditableColumns().contains(column))
        return false;
    return TPublicVar::ExeCuteSQL(conn,
                                  QStringLiteral("update 工程基本信息 set ") + column +
                                      QStringLiteral("=? where project_code=?"),
                                  {value.isNull() ? QString(QLatin1String("")) : value, project_code});
}

bool TProjectInfo::SaveNotes(db::Connection& conn, const QString& project_code, const QString& notes)
{
    const QString text = notes.isNull() ? QString(QLatin1String("")) : notes;
    if (!TPublicVar::ExeCuteSQL(conn, QStringLiteral("update 编制说明 set 说明1=? where project_code=?"),
                                {text, project_code}))
        return false;
    if (conn.changes() > 0)
        return true;
    return TPublicVar::ExeCuteSQL(conn, QStringLiteral("insert into 编制说明(project_code,说明1) values(?,?)"),
                                  {project_code, text});
}

QString TProjectInfo::JoinLinesCrLf(const QString& text)
{
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return s;
}

bool TProjectInfo::WriteNotesFile(const QString& path, const QString& notes, QString* error)
{
    QString text = JoinLinesCrLf(notes);
    if (!text.isEmpty())
        text += QStringLiteral("\r\n");
    return TAtomicFile::WriteFile(path, text.toUtf8(), error);
}

QString TProjectInfo::DecodeText(const QByteArray& bytes)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    if (bytes.startsWith(bom))
        return QString::fromUtf8(bytes.mid(bom.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString s = utf8.decode(bytes);
    if (!utf8.hasError())
        return s;
    QStringDecoder gb("GB18030");
    if (gb.isValid())
        return gb.decode(bytes);
    return s;
}

bool TProjectInfo::ReadNotesFile(const QString& path, QString* notes, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = TAtomicFile::ReadProblem(path, errno);
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = TAtomicFile::ReadProblem(path, errno);
        return false;
    }
    QString text = JoinLinesCrLf(DecodeText(bytes));
    // The file's last line ends with a break; it does not start another line.
    if (text.endsWith(QStringLiteral("\r\n")))
        text.chop(2);
    if (notes)
        *notes = text;
    return true;
}
