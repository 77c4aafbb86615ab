// The Jet reader of BillsTree: mdbtools runs in the reader program (src/reader); this side decodes
// what it hands back.
#include "bills_tree_source.h"

#include <QFile>
#include <QFileInfo>

#include "reader_process.h"
#include "reader_protocol.h"

#include <iconv.h>

#include <cerrno>

QString TMdbBillsTreeSource::Jet3Text(const QByteArray& bytes)
{
    const iconv_t cd = iconv_open("UTF-8", "CP936");
    if (cd == iconv_t(-1))
        return QString::fromLatin1(bytes);
    QByteArray out;
    out.reserve(bytes.size() * 3 / 2 + 4);
    char* in = const_cast<char*>(bytes.constData());
    size_t left = size_t(bytes.size());
    char chunk[256];
    while (left > 0) {
        char* dst = chunk;
        size_t room = sizeof chunk;
        const size_t rc = iconv(cd, &in, &left, &dst, &room);
        out.append(chunk, qsizetype(dst - chunk));
        if (rc != size_t(-1))
            break;
        if (errno == E2BIG)
            continue;
        // An invalid or cut-off sequence: one replacement character for its first byte.
        out.append("\xEF\xBF\xBD");
        ++in;
        --left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return QString::fromUtf8(out);
}

std::vector<TBillsTreeRow> TMdbBillsTreeSource::readAll()
{
    if (!QFileInfo(m_path).isFile())
        throw TBillsTreeError(QStringLiteral("文件不存在：") + m_path);
    // libmdb runs in the reader program: a fault on a crafted file ends that process only.
    QStringList args{ReaderProtocol::kMdbTable, m_path, QStringLiteral("BillsTree")};
    for (const char* c : kColumns)
        args << QString::fromLatin1(c);
    std::vector<TBillsTreeRow> rows;
    const auto read = [&](QDataStream& s) {
        bool jet3 = false;
        qint64 n = 0;
        s >> jet3 >> n;
        if (n < 0 || n > (qint64(1) << 24)) {
            s.setStatus(QDataStream::ReadCorruptData);
            return;
        }
        auto text = [&] {
            QByteArray b;
            s >> b;
            return jet3 ? Jet3Text(b) : QString::fromUtf8(b);
        };
        for (qint64 i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
            TBillsTreeRow r;
            for (QString* cell : {&r.ID, &r.ParentID, &r.Code, &r.Name, &r.Unit, &r.StaticID, &r.NextID})
                *cell = text();
            rows.push_back(std::move(r));
        }
    };
    QString error;
    if (!ReaderProcess::run(args, m_path, read, &error))
        throw TBillsTreeError(error);
    return rows;
}
