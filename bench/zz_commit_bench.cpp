#include "large_project.h"
#include "working_copy.h"
#include "db/database.h"
#include <QElapsedTimer>
#include <QCoreApplication>
#include <cstdio>
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    db::Connection mem = db::Connection::memory();
    QString err;
    WorkingCopy::loadProject(mem, argc > 1 ? QString::fromLocal8Bit(argv[1]) : benchLargeProject(), &err);
    auto t = [&](const char* what, int rows) {
        QElapsedTimer e; 
        double tot = 0, tc = 0;
        for (int i = 0; i < 20; ++i) {
            e.start();
            mem.exec("begin");
            for (int r = 0; r < rows; ++r)
                mem.exec("update 项目清单表 set 合价=合价 where rowid=?", {1 + r * 97});
            QElapsedTimer c; c.start();
            mem.exec("commit");
            tc += c.nsecsElapsed() / 1e6;
            tot += e.nsecsElapsed() / 1e6;
        }
        std::printf("%s %d rows: %.3f ms per transaction, commit %.3f\n", what, rows, tot / 20, tc / 20);
    };
    t("bills", 1);
    t("bills", 20);
    t("bills", 200);
    mem.exec("create temp table tarvo_changed(kind text, item text, id text)");
    mem.exec("create temp trigger tt after update on main.项目清单表 begin insert into tarvo_changed values('清',new.item_code,''); end");
    t("with temp trigger", 1);
    t("with temp trigger", 20);
    std::printf("pages %s\n", qPrintable(mem.scalar("pragma page_count").toString()));
    return 0;
}
