/*
 * Folds text into the form that course search compares, and marks search matches in text for
 * display. Folded maps one UTF-16 unit to its search form, or to 0 to drop it. SearchFold applies
 * that mapping and lower-casing, and can record the input index behind each output unit.
 * SearchMarked folds both text and query, finds the query in the folded text, and maps each match
 * back through those origins to positions in the original text. It then writes escaped HTML with
 * bold runs.
 */
#include "course/SearchText.h"

namespace {
// What one UTF-16 unit becomes: itself, another character, or nothing (0).
ushort Folded(ushort c)
{
    switch (c) {
    case 0x064A: // Arabic yeh
    case 0x0649: // alef maksura
        return 0x06CC;
    case 0x0643: // Arabic kaf
        return 0x06A9;
    case 0x0640: // tatweel
    case 0x0670: // superscript alef
    case 0x061C: // Arabic letter mark
    case 0xFEFF: // zero-width no-break space
        return 0;
    case u'\n':
    case u'\r':
    case u'\t':
    case 0x00A0:
        return u' ';
    default:
        break;
    }
    if (c >= 0x064B && c <= 0x065F) // harakat
        return 0;
    if ((c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
        return 0; // zero-width spaces, joiners, direction marks and isolates
    // Digits map by offset from the start of their block: 0x06F3 and 0x0663 both become '3'.
    if (c >= 0x06F0 && c <= 0x06F9)
        return ushort(u'0' + (c - 0x06F0));
    if (c >= 0x0660 && c <= 0x0669)
        return ushort(u'0' + (c - 0x0660));
    return c;
}

void Escaped(QString *html, QChar c)
{
    switch (c.unicode()) {
    case u'<': *html += QLatin1String("&lt;"); break;
    case u'>': *html += QLatin1String("&gt;"); break;
    case u'&': *html += QLatin1String("&amp;"); break;
    case u'"': *html += QLatin1String("&quot;"); break;
    default: *html += c;
    }
}
}

// Every unit appended to the result appends one origin, so `origins` ends exactly as long as the
// result. A surrogate pair whose lower case still needs two units records the pair's first index
// twice.
QString SearchFold(const QString &text, QVector<int> *origins)
{
    QString out;
    out.reserve(text.size());
    if (origins) {
        origins->clear();
        origins->reserve(text.size());
    }
    const QChar *in = text.constData();
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = in[i];
        // An unpaired surrogate fails this test and goes through Folded, which keeps it unchanged.
        if (c.isHighSurrogate() && i + 1 < n && in[i + 1].isLowSurrogate()) {
            // Outside the basic plane only the case changes.
            const uint lower = QChar::toLower(QChar::surrogateToUcs4(c, in[i + 1]));
            if (QChar::requiresSurrogates(lower)) {
                out += QChar(QChar::highSurrogate(lower));
                out += QChar(QChar::lowSurrogate(lower));
                if (origins)
                    origins->append({i, i});
            } else {
                out += QChar(ushort(lower));
                if (origins)
                    origins->append(i);
            }
            ++i;
            continue;
        }
        const ushort folded = Folded(c.unicode());
        if (!folded)
            continue;
        // Folding comes before lower case; the spaces and ASCII digits it produces are unaffected
        // by toLower().
        out += QChar(folded).toLower();
        if (origins)
            origins->append(i);
    }
    return out;
}

QString SearchMarked(const QString &text, const QString &query)
{
    QVector<bool> bold(text.size(), false);
    const QString needle = SearchFold(query);
    if (!needle.isEmpty()) {
        QVector<int> origins;
        const QString folded = SearchFold(text, &origins);
        // Matches do not overlap, because each search resumes after the end of the previous match:
        // the needle "aa" in "aaa" marks only the first two letters.
        for (int at = folded.indexOf(needle); at >= 0; at = folded.indexOf(needle, at + needle.size())) {
            // Through the marks that followed the last letter (its diacritics), up to the next one.
            const int from = origins[at];
            // A bold run ends where the next kept character began, so any dropped marks after the
            // last matched letter fall inside it. Example: for text "b", a harakah, "c" and query
            // "b", the folded text is "bc" with origins [0, 2], so units 0 and 1 are bold. A match
            // at the end runs to the end of the text.
            const int to = at + needle.size() < origins.size() ? origins[at + needle.size()] : text.size();
            for (int i = from; i < to; ++i)
                bold[i] = true;
        }
    }
    QString html;
    bool open = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A newline is never bold, so an open <b> closes before each "<br>" and reopens after it.
        const bool want = bold[i] && c != QLatin1Char('\n');
        if (want != open) {
            html += want ? QLatin1String("<b>") : QLatin1String("</b>");
            open = want;
        }
        if (c == QLatin1Char('\n'))
            html += QLatin1String("<br>");
        else
            Escaped(&html, c);
    }
    if (open)
        html += QLatin1String("</b>");
    return html;
}
