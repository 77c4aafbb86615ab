#pragma once
// One table of a Jet database ("*.dat", "*.mdb") read through mdbtools, in the reader program
// only (libmdb never runs inside the program itself): the bytes of the wanted columns of every
// row, as the library hands them over. Jet4 files store Unicode, which libmdb gives as UTF-8;
// Jet3 files store the writer's code page, passed through unchanged (jet3), for the program to
// decode.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

struct TMdbTable {
    bool jet3 = false;
    std::vector<std::vector<QByteArray>> rows;  // the columns in the order asked for
};

// Throws std::runtime_error (UTF-8 message naming the file) when the file cannot be read or lacks
// the table or one of the columns (found by name without regard to case).
TMdbTable ReadMdbTable(const QString& path, const QString& table, const QStringList& columns);
