/*
 * Helpers for tests that check the interface language. VisibleTexts collects the plain texts that
 * visible widgets show, and CourseTexts the texts a course package brings. OtherLanguage compares
 * both against the translation catalogues to list texts that belong to the other language, reading
 * the .ts files from the source tree once per language and keeping them in a static cache.
 * ChooseLanguage switches language through the settings combo box the way a user's choice would.
 */
#include "tests/support/Interface.h"

#include "app/WSide.h"
#include "app/Win.h"
#include "settings/SSettings.h"
#include "ui/LElide.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// Rich text is reduced to its plain text, and the left-to-right and right-to-left marks are
// removed, so comparisons see only the visible characters.
QString Plain(const QString &text)
{
    QString plain = Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    plain.remove(QChar(0x200E));
    plain.remove(QChar(0x200F));
    return plain.trimmed();
}

// The Arabic block and both Arabic presentation-form blocks, which hold the Persian letters and
// their shaped forms.
bool Persian(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x0600 && u <= 0x06FF) || (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF);
}

// (context, key) -> the catalogue's texts (every plural form).
using Catalogue = QHash<QPair<QString, QString>, QStringList>;

// Streams a Qt Linguist .ts file; a file that cannot be opened gives an empty catalogue.
Catalogue Read(const QString &path)
{
    Catalogue found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    QXmlStreamReader xml(&file);
    QString context, source;
    QStringList texts;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            // A message is stored at its end tag, under the latest context name and source seen,
            // with the plural forms or the single translation gathered since its start tag.
            if (xml.isEndElement() && xml.name() == QLatin1String("message"))
                found.insert({context, source}, texts);
            continue;
        }
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("message"))
            texts.clear();
        else if (xml.name() == QLatin1String("source"))
            source = xml.readElementText();
        else if (xml.name() == QLatin1String("numerusform"))
            texts.append(xml.readElementText());
        else if (xml.name() == QLatin1String("translation") &&
                 xml.attributes().value(QLatin1String("type")).isEmpty()) {
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (!text.trimmed().isEmpty())
                texts.append(text);
        }
    }
    return found;
}

// Texts that must not be on screen in `lang`: whole texts of the other catalogue (and keys)
// that differ from this language's text for the same message. Texts with placeholders are
// left out: filled, they are no longer whole.
QSet<QString> Foreign(Language::Lang lang)
{
    // The catalogues are read from the source tree through the build-time OSMIRA_SOURCE_DIR path,
    // not from the installed resources.
    const Catalogue fa = Read(QStringLiteral(OSMIRA_SOURCE_DIR "/resources/fa.ts"));
    const Catalogue en = Read(QStringLiteral(OSMIRA_SOURCE_DIR "/resources/en.ts"));
    QSet<QString> foreign;
    // A text is foreign only when it is not one of this language's own texts for the same message,
    // so a word the Persian catalogue keeps unchanged from English is allowed.
    const auto add = [&](const QString &text, const QStringList &own) {
        const QString plain = Plain(text);
        if (!plain.isEmpty() && !plain.contains(QLatin1Char('%')) && !own.contains(text))
            foreign.insert(plain);
    };
    // The union of both catalogues' messages, so a message present in only one file still yields
    // its key.
    QSet<QPair<QString, QString>> messages;
    for (auto it = fa.cbegin(); it != fa.cend(); ++it)
        messages.insert(it.key());
    for (auto it = en.cbegin(); it != en.cend(); ++it)
        messages.insert(it.key());
    for (const auto &message : std::as_const(messages)) {
        const QStringList own = (lang == Language::English ? en : fa).value(message);
        add(message.second, own); // a key shown as written
        // In English only keys differing from the English text are foreign; in Persian the English
        // translations are added as well.
        if (lang == Language::Persian)
            for (const QString &text : en.value(message))
                add(text, own);
    }
    return foreign;
}

}

namespace Test {

QList<Shown> VisibleTexts(const QWidget *root)
{
    QList<Shown> found;
    QList<const QWidget *> widgets{root};
    // findChildren searches all descendants, and each widget is then judged by isVisible, which
    // also requires its ancestors to be shown.
    for (const QWidget *child : root->findChildren<QWidget *>())
        widgets.append(child);
    for (const QWidget *widget : std::as_const(widgets)) {
        if (!widget->isVisible())
            continue;
        const QString where = QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('#') +
                              widget->objectName();
        QStringList texts{widget->toolTip(), widget->accessibleName(), widget->accessibleDescription(),
                          widget->isWindow() ? widget->windowTitle() : QString()};
        // At most one of these branches applies to a widget, and LElide is tried first so that an
        // eliding label gives its whole text rather than the elided one.
        if (const auto *elide = qobject_cast<const LElide *>(widget))
            texts << elide->Full();
        else if (const auto *label = qobject_cast<const QLabel *>(widget))
            texts << label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            texts << button->text();
        else if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
            texts << edit->placeholderText();
        else if (const auto *combo = qobject_cast<const QComboBox *>(widget))
            texts << combo->currentText();
        else if (const auto *group = qobject_cast<const QGroupBox *>(widget))
            texts << group->title();
        for (const QAction *action : widget->actions())
            texts << action->text() << action->toolTip();
        for (const QString &text : std::as_const(texts)) {
            const QString plain = Plain(text);
            if (!plain.isEmpty())
                found.append({where, plain});
        }
    }
    return found;
}

// Both the raw and the plain form of every JSON string are kept, so a shown text matches whether
// or not markup was stripped; a missing course.json adds nothing.
QSet<QString> CourseTexts(const QString &folder)
{
    QSet<QString> texts;
    QFile package(QDir(folder).filePath(QStringLiteral("course.json")));
    if (package.open(QIODevice::ReadOnly)) {
        std::function<void(const QJsonValue &)> walk = [&](const QJsonValue &value) {
            if (value.isString()) {
                texts.insert(value.toString());
                texts.insert(Plain(value.toString()));
            } else if (value.isArray()) {
                for (const QJsonValue &item : value.toArray())
                    walk(item);
            } else if (value.isObject()) {
                for (const QJsonValue &item : value.toObject())
                    walk(item);
            }
        };
        walk(QJsonDocument::fromJson(package.readAll()).object());
    }
    // Caption lines, without their markup.
    const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.vtt"), QStringLiteral("*.srt")}, QDir::Files)) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (QString line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            // Tags are cut out and timing lines (containing "-->") are skipped; other lines, such
            // as cue numbers, are kept as course text.
            line = line.remove(tags).trimmed();
            if (!line.isEmpty() && !line.contains(QLatin1String("-->")))
                texts.insert(line);
        }
    }
    // Empty strings, whether from the JSON or left by Plain, are never treated as course text.
    texts.remove(QString());
    return texts;
}

QStringList OtherLanguage(const QWidget *root, Language::Lang lang, const QSet<QString> &course)
{
    // Cached for the life of the process, so each language's catalogues are parsed only once.
    static QHash<int, QSet<QString>> foreign;
    if (!foreign.contains(lang))
        foreign.insert(lang, Foreign(lang));
    // The longest first, so that a title is taken out whole before a shorter text inside it.
    QStringList content(course.cbegin(), course.cend());
    std::sort(content.begin(), content.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });

    QStringList wrong;
    for (const Shown &shown : VisibleTexts(root)) {
        // A foreign text must match a shown text whole; a catalogue text inside a longer shown
        // string is not caught here.
        if (foreign.value(lang).contains(shown.text)) {
            wrong << shown.where + QStringLiteral(": \"") + shown.text + QLatin1Char('"');
            continue;
        }
        // Stray Persian letters are only looked for when the interface is English.
        if (lang != Language::English)
            continue;
        QString rest = shown.text;
        // Course texts are cut out first, e.g. a Persian course title inside an English heading,
        // so only the interface's own letters remain to be checked.
        for (const QString &text : std::as_const(content))
            rest.remove(text);
        if (std::any_of(rest.cbegin(), rest.cend(), Persian))
            wrong << shown.where + QStringLiteral(": \"") + shown.text + QLatin1Char('"');
    }
    return wrong;
}

void ChooseLanguage(Win *win, Language::Lang lang)
{
    QComboBox *box = win->Side()->Settings()->language;
    const int index = box->findData(int(lang));
    box->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, so it is emitted by hand to reach whatever reacts
    // to a user's choice; processEvents then lets queued reactions run.
    emit box->activated(index);
    QCoreApplication::processEvents();
}

}
