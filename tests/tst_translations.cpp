// Checks the compiled Persian translation file (:/qm/fa.qm) against the
// golden catalogue (:/tests/fa_catalogue.tsv, one "context<TAB>key<TAB>text"
// line per entry) and the list of keys that must stay untranslated
// (:/tests/fa_untranslated.txt, "context<TAB>key").

#include <QtTest>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>

namespace {

// One catalogue row: the context, the source key, and the Persian text the translator must return
// for it.
struct Entry {
    QString context;
    QString key;
    QString text;
};

// Reads a UTF-8 tab-separated resource; every non-empty line must have
// exactly `fields` fields.
QList<QStringList> readTable(const QString &path, int fields, QString *error)
{
    // On any failure error is set and an empty list returned, so a partial table is never used;
    // error is never cleared on success. Blank lines, including the one after a final newline, are
    // skipped.
    QList<QStringList> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1").arg(path);
        return rows;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty())
            continue;
        const QStringList parts = lines.at(i).split(QLatin1Char('\t'));
        // Reported line numbers are 1-based and count blank lines too; a text holding a tab also
        // fails this check.
        if (parts.size() != fields) {
            *error = QStringLiteral("%1 line %2: %3 fields instead of %4")
                         .arg(path).arg(i + 1).arg(parts.size()).arg(fields);
            return {};
        }
        rows.append(parts);
    }
    return rows;
}

// Every % followed by one digit, sorted, so a translation may reorder placeholders but not drop or
// repeat one; "%10" is read as "%1".
QStringList placeholders(const QString &s)
{
    QStringList found;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("%\\d")).globalMatch(s);
    while (it.hasNext())
        found.append(it.next().captured());
    found.sort();
    return found;
}

// For string literals, which translate takes directly without a UTF-8 round trip.
QString lookup(const char *context, const char *key)
{
    return QCoreApplication::translate(context, key);
}

} // namespace

class TstTranslations : public QObject
{
    Q_OBJECT

    QTranslator translator;
    // Kept in file order for the data rows; byId serves lookups and the duplicate check.
    QList<Entry> catalogue;
    QHash<QString, QString> byId; // "context/key" -> text
    QList<QStringList> untranslated;

    // Absent ids give an empty string, which sameKeyPerContext treats as a failure.
    QString expected(const QString &context, const QString &key) const
    {
        return byId.value(context + QLatin1Char('/') + key);
    }

private slots:
    void initTestCase()
    {
        QString error;
        const QList<QStringList> rows = readTable(QStringLiteral(":/tests/fa_catalogue.tsv"), 3, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const QStringList &r : rows) {
            const QString id = r.at(0) + QLatin1Char('/') + r.at(1);
            // A duplicate context/key pair or an empty text fails the whole run before any entry
            // is tested.
            QVERIFY2(!byId.contains(id), qPrintable(QStringLiteral("duplicate catalogue entry ") + id));
            QVERIFY2(!r.at(2).isEmpty(), qPrintable(QStringLiteral("empty text for ") + id));
            byId.insert(id, r.at(2));
            catalogue.append({r.at(0), r.at(1), r.at(2)});
        }
        // The count of distinct contexts must be exactly 24.
        QSet<QString> contexts;
        for (const Entry &e : catalogue)
            contexts.insert(e.context);
        // Every class that shows translated text has its own context.
        QCOMPARE(contexts.size(), 24);

        // error is still empty here, since the catalogue read was verified to have succeeded.
        untranslated = readTable(QStringLiteral(":/tests/fa_untranslated.txt"), 2, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!untranslated.isEmpty());

        // Loaded and installed once; every translate call in the slots goes through this
        // translator.
        QVERIFY(translator.load(QStringLiteral(":/qm/fa.qm")));
        QVERIFY(!translator.isEmpty());
        QVERIFY(QCoreApplication::installTranslator(&translator));
    }

    void cleanupTestCase()
    {
        QCoreApplication::removeTranslator(&translator);
    }

    void catalogueEntry_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // One data row per catalogue entry, named "context/key".
        for (const Entry &e : catalogue)
            QTest::newRow(qPrintable(e.context + QLatin1Char('/') + e.key)) << e.context << e.key << e.text;
    }

    void catalogueEntry()
    {
        QFETCH(QString, context);
        QFETCH(QString, key);
        QFETCH(QString, text);
        // translate takes char pointers, so the UTF-8 bytes are kept in c and k for the duration
        // of the call.
        const QByteArray c = context.toUtf8();
        const QByteArray k = key.toUtf8();
        const QString translated = QCoreApplication::translate(c.constData(), k.constData());
        QCOMPARE(translated, text);
        // A translation that loses or invents a placeholder breaks arg().
        QCOMPARE(placeholders(translated), placeholders(key));
    }

    void untranslatedKey_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("key");
        for (const QStringList &r : untranslated)
            QTest::newRow(qPrintable(r.at(0) + QLatin1Char('/') + r.at(1))) << r.at(0) << r.at(1);
    }

    void untranslatedKey()
    {
        QFETCH(QString, context);
        QFETCH(QString, key);
        // A key in both lists fails outright; otherwise translate must give back the source key
        // unchanged.
        QVERIFY2(!byId.contains(context + QLatin1Char('/') + key), "listed as untranslated and in the catalogue");
        const QByteArray c = context.toUtf8();
        const QByteArray k = key.toUtf8();
        QCOMPARE(QCoreApplication::translate(c.constData(), k.constData()), key);
    }

    void sameKeyPerContext()
    {
        // "Cancel" has an entry in four contexts and none in the others.
        for (const char *context : {"SSettings", "WCourse", "WMedia", "CoursePackage"}) {
            const QString want = expected(QLatin1String(context), QStringLiteral("Cancel"));
            QVERIFY2(!want.isEmpty(), context);
            QCOMPARE(lookup(context, "Cancel"), want);
        }
        // Contexts with no entry for the key get the source text back.
        QCOMPARE(lookup("Win", "Cancel"), QStringLiteral("Cancel"));
        QCOMPARE(lookup("WDialog", "Cancel"), QStringLiteral("Cancel"));

        for (const char *context : {"SCourses", "SSettings"}) {
            const QString want = expected(QLatin1String(context), QStringLiteral("Settings"));
            QVERIFY2(!want.isEmpty(), context);
            QCOMPARE(lookup(context, "Settings"), want);
        }
        QCOMPARE(lookup("WHead", "Settings"), QStringLiteral("Settings"));

        // The download list and the error overlay word the file errors
        // differently; each context must get its own text.
        for (const char *key : {"File Open %1.", "File Write %1."}) {
            const QString pane = lookup("WDownload", key);
            const QString overlay = lookup("MError", key);
            QCOMPARE(pane, expected(QStringLiteral("WDownload"), QLatin1String(key)));
            QCOMPARE(overlay, expected(QStringLiteral("MError"), QLatin1String(key)));
            // The same key must read differently in the two contexts.
            QVERIFY(pane != overlay);
        }
    }

    void richTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << QStringLiteral("Downloads Empty.");
        QTest::newRow("off") << QStringLiteral("Downloads Off.");
    }

    void richTexts()
    {
        QFETCH(QString, key);
        const QByteArray k = key.toUtf8();
        const QString text = QCoreApplication::translate("SDownloads", k.constData());
        // A bold title, a line break, then a body in its own div, with no nested tags; the title
        // must differ from the body.
        const QRegularExpression shape(QStringLiteral(
            "^<div style=\"margin-bottom: 2px\"><b>([^<]+)</b><br><div>([^<]+)</div></div>$"));
        const QRegularExpressionMatch m = shape.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        QVERIFY(m.captured(1) != m.captured(2));
    }

    void compiledFiles()
    {
        QVERIFY(QFile::exists(QStringLiteral(":/qm/en.qm")));

        QFile fa(QStringLiteral(":/qm/fa.qm"));
        QVERIFY(fa.open(QIODevice::ReadOnly));
        // The compiled file must begin with exactly these 16 bytes; only that prefix is read.
        static const unsigned char magic[16] = {0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95,
                                                0xCD, 0x21, 0x1C, 0xBF, 0x60, 0xA1, 0xBD, 0xDD};
        QCOMPARE(fa.read(16), QByteArray(reinterpret_cast<const char *>(magic), 16));
    }

    void placeholdersFilled()
    {
        // The drive ends in U+200E, the left-to-right mark, so the checks below find it in the
        // message exactly as passed.
        const QString drive = QStringLiteral("C:") + QChar(0x200E);
        const QString key = QStringLiteral("File Space %1 < %2.");
        const QString message = lookup("MError", "File Space %1 < %2.").arg(drive).arg(12);
        // Comparing against the untranslated key filled the same way shows a translation was used.
        QVERIFY(message != key.arg(drive).arg(12)); // really translated
        QVERIFY(message.contains(drive));
        QVERIFY(message.contains(QLatin1String("12")));
        // No % left means both placeholders were filled.
        QVERIFY(!message.contains(QLatin1Char('%')));
        // The drive comes before the megabytes to free.
        QVERIFY(message.indexOf(drive) < message.indexOf(QLatin1String("12")));

        const QString unknown = lookup("MError", "Unknown Error %1-%2.").arg(599).arg(7);
        // The two numbers must stay joined by the hyphen as "599-7".
        QVERIFY2(unknown.contains(QLatin1String("599-7")), qPrintable(unknown));
        const QString db = lookup("Win", "DB %1 Error.").arg(14);
        QVERIFY(db != QLatin1String("DB 14 Error."));
        QVERIFY(db.contains(QLatin1String("14")));
    }
};

QTEST_MAIN(TstTranslations)
#include "tst_translations.moc"
