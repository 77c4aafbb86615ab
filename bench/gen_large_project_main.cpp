// Writes a large project file for trying the program on realistic sizes:
//   gen_large_project FILE [bills [quotas [resource-lines]]]
#include "large_project.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 5) {
        std::fprintf(stderr, "usage: gen_large_project FILE [bills [quotas [resource-lines]]]\n");
        return 2;
    }
    LargeProjectSize size;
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
    std::printf("%s: %d bills, %d quotas, %d resource lines (%lld ms)\n", qPrintable(args[1]), size.bills, size.quotas,
                size.resourceLines, static_cast<long long>(timer.elapsed()));
    return 0;
}
