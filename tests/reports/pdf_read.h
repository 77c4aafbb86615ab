#pragma once
// Reads a written PDF back through Qt's PDF module: page count, page sizes in points and the text
// layer of every page, so the tests check what a reader of the file gets, not what was painted.

#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QVector>

struct PdfReadBack {
    bool loaded = false;
    QVector<QSizeF> sizes;   // points (1/72 inch): A4 portrait is about 595 x 842
    QStringList texts;       // one per page, as extracted
    // Qt 6.4's PDF module (pdfium) ends a line after every CJK glyph Qt's writer places and keeps
    // no spaces between runs, so the tests compare the text of a page with all white space removed
    // ("第4页 共5页" is found as "第4页共5页"); pdftotext still checks the laid-out lines.
    QStringList flat;
    bool pageHas(int page, QString text) const
    {
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        return page >= 0 && page < flat.size() && flat[page].contains(text);
    }
    int pageCount() const { return int(sizes.size()); }
};

inline PdfReadBack ReadPdf(const QString& file)
{
    PdfReadBack r;
    QPdfDocument doc;
    if (doc.load(file) != QPdfDocument::Error::None) return r;
    r.loaded = true;
    for (int i = 0; i < doc.pageCount(); ++i) {
        r.sizes.append(doc.pagePointSize(i));
        r.texts.append(doc.getAllText(i).text());
        r.flat.append(QString(r.texts.back()).remove(QRegularExpression(QStringLiteral("\\s"))));
    }
    return r;
}
