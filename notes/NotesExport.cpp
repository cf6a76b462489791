/*
 * Builds the notes page as one string, each group a heading over a list of its notes, and writes
 * it to disk through QSaveFile. Html() touches no file; Save() takes any string and writes it as
 * UTF-8.
 */
#include "notes/NotesExport.h"

#include <QSaveFile>

namespace {
// Line breaks of a note kept; `dir="auto"` lets each paragraph take its own direction, so a
// Latin note reads left to right inside the right-to-left page.
QString Paragraph(const QString &text)
{
    // Escaped first, so the <br> tags put in afterwards stay markup while any the text held are
    // shown as written.
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}
}

QString NotesExport::Html(const QString &course, const QList<NoteGroup> &groups, const QHash<qint64, QString> &spoken)
{
    QString out;
    const QString title = course.toHtmlEscaped();
    out += QStringLiteral("<!DOCTYPE html>\n<html lang=\"fa\" dir=\"rtl\">\n<head>\n<meta charset=\"utf-8\">\n"
                          "<title>%1</title>\n</head>\n<body>\n<h1 dir=\"auto\">%1</h1>\n")
               .arg(title);
    bool removedShown = false;
    for (const NoteGroup &group : groups) {
        QString heading = QStringLiteral("h2");
        if (group.removed) {
            // The "Removed items" heading is written once, before the first removed group; removed
            // groups then take h3 so they sit under it.
            if (!removedShown)
                out += QStringLiteral("<h2>%1</h2>\n").arg(tr("Removed items").toHtmlEscaped());
            removedShown = true;
            heading = QStringLiteral("h3");
        }
        out += QStringLiteral("<%1 dir=\"auto\">%2</%1>\n<ul>\n").arg(heading, group.name.toHtmlEscaped());
        for (const Note &note : group.notes) {
            out += QStringLiteral("<li><b dir=\"ltr\">%1</b>").arg(Notes::Clock(note.at));
            if (!note.text.isEmpty())
                out += QStringLiteral(" <span dir=\"auto\">%1</span>").arg(Paragraph(note.text));
            // A note with no entry in `spoken`, or an empty one, gets no blockquote.
            const QString line = spoken.value(note.id);
            if (!line.isEmpty())
                out += QStringLiteral("\n<blockquote dir=\"auto\">%1</blockquote>").arg(Paragraph(line));
            out += QStringLiteral("</li>\n");
        }
        out += QStringLiteral("</ul>\n");
    }
    out += QStringLiteral("</body>\n</html>\n");
    return out;
}

bool NotesExport::Save(const QString &path, const QString &html, QString *error)
{
    // Written beside the target and renamed when whole: a failed export leaves no half file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = html.toUtf8();
    // A short write fails as well as a refused commit; cancelWriting() then drops the temporary
    // file so the target is left as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}
