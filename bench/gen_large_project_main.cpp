// Writes a large project file for trying the program on realistic sizes:
//   gen_large_project [--sections] FILE [bills [quotas [resource-lines]]]
// --sections builds the earlier shape, with section rows between the chapters and their items.
// It reads book 318 from the data folder beside the program (sysdata/定额).
#include "large_project.h"

#include "db/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    LargeProjectSize size;
    if (args.size() > 1 && args[1] == QLatin1String("--sections")) {
        size.sectionRows = true;
        args.removeAt(1);
    }
    // An option it does not know (--help, -h) is no file name: writing a project under that
    // name would leave it in the current folder.
    if (args.size() < 2 || args.size() > 5 || args[1].startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: gen_large_project [--sections] FILE [bills [quotas [resource-lines]]]\n");
        return 2;
    }
    if (args.size() > 2)
        size.bills = args[2].toInt();
    if (args.size() > 3)
        size.quotas = args[3].toInt();
    if (args.size() > 4)
        size.resourceLines = args[4].toInt();
    if (size.bills <= 0 || size.quotas < 0 || size.resourceLines < 0) {
        std::fprintf(stderr, "sizes must be positive numbers\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    QString err;
    if (makeLargeProject(args[1], size, &err).isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    const qint64 ms = timer.elapsed();
    db::Connection f = db::Connection::open(args[1], db::OpenMode::ReadOnly);
    auto count = [&](const char* table) {
        return static_cast<long long>(f.scalar(QStringLiteral("select count(*) from ") + QString::fromUtf8(table)).toLongLong());
    };
    std::printf("%s: %lld bills, %lld quotas, %lld resource lines (%lld ms)\n", qPrintable(args[1]), count("项目清单表"),
                count("清单定额表"), count("清单定额人材机"), static_cast<long long>(ms));
    return 0;
}
