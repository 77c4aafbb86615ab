#pragma once
// What the project information page writes: one header column at a time, the compilation notes,
// and the notes as a text file. Headless: tests call these on in-memory databases and files.
//
// Notes are kept as lines joined with CR LF, in the table and in the text file alike. Text files
// are written as UTF-8 and read as UTF-8 (with or without the byte-order mark) or, when the bytes
// are not UTF-8, as GB18030, the encoding of text written on Chinese systems by older programs.

#include "db/database.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TProjectInfo {
public:
    // Columns of 工程基本信息 that the page lets the estimator type into (20 of them).
    static const QStringList& EditableColumns();
    // Columns shown but not typed into: they steer the rest of the window.
    static const QStringList& ReadOnlyColumns();
    // Loaded but never shown nor written.
    static const QStringList& HiddenColumns();

    // Writes one editable column of the header row, the value bound as typed (empty stays
    // empty, never NULL). A column that is not editable is refused (false, nothing written);
    // a failing statement is shown and gives false.
    static bool WriteHeaderValue(db::Connection& conn, const QString& project_code, const QString& column,
                                 const QString& value);

    // Stores the notes of the project; where the project has no 编制说明 row yet, the row is
    // added, so the text is never dropped. False when a statement failed (shown).
    static bool SaveNotes(db::Connection& conn, const QString& project_code, const QString& notes);

    // The text with every line break (CR LF, LF or CR) as CR LF.
    static QString JoinLinesCrLf(const QString& text);

    // Writes the notes to a text file as UTF-8, lines joined with CR LF and the last line ended
    // too; all or nothing (an existing file is replaced only by a complete one). False with the
    // reason in *error.
    static bool WriteNotesFile(const QString& path, const QString& notes, QString* error = nullptr);
    // Reads a text file written by WriteNotesFile or by another program: its lines joined with
    // CR LF, without the last line's break. False with the reason in *error.
    static bool ReadNotesFile(const QString& path, QString* notes, QString* error = nullptr);
    // Text of a file's bytes: UTF-8 with or without BOM, otherwise GB18030.
    static QString DecodeText(const QByteArray& bytes);
};
