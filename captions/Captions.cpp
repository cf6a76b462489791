/*
 * Keeps a lesson's cues ready for look-up by time. Set filters and sorts the cues, then sweeps
 * their starts and ends in time order into spans, each a moment and the cues showing from it until
 * the next span; At and Shown find the span by binary search. Cue::Html renders a cue's text with
 * its bold and italic for a rich-text label, and FirstStrong gives a line's base direction.
 */
#include "captions/Captions.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <set>

QString Cue::Html() const
{
    // Opening and closing tags at each style change, so they always nest whatever the ranges.
    QVector<quint8> marks(text.size(), 0);
    for (const CueStyle &style : styles)
        for (int i = qMax(0, style.from); i < qMin(text.size(), style.from + style.length); ++i)
            marks[i] |= (style.bold ? 1 : 0) | (style.italic ? 2 : 0);
    QString html;
    quint8 open = 0;
    const auto close = [&] {
        if (open & 2)
            html += QStringLiteral("</i>");
        if (open & 1)
            html += QStringLiteral("</b>");
        open = 0;
    };
    for (int i = 0; i < text.size(); ++i) {
        // A line break carries no style, so the tags close before each <br> and every line's tags
        // stand apart.
        const quint8 want = text.at(i) == QLatin1Char('\n') ? 0 : marks[i];
        if (want != open) {
            close();
            if (want & 1)
                html += QStringLiteral("<b>");
            if (want & 2)
                html += QStringLiteral("<i>");
            open = want;
        }
        const QChar c = text.at(i);
        // Escaping keeps any '<' or '&' of the cue's text as text, never markup.
        if (c == QLatin1Char('\n'))
            html += QStringLiteral("<br>");
        else if (c == QLatin1Char('<'))
            html += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            html += QStringLiteral("&gt;");
        else if (c == QLatin1Char('&'))
            html += QStringLiteral("&amp;");
        else if (c == QLatin1Char('"'))
            html += QStringLiteral("&quot;");
        else
            html += c;
    }
    // Closes what the last character left open.
    close();
    return html;
}

void Captions::Clear()
{
    cues.clear();
    spans.clear();
}

void Captions::Set(QVector<Cue> given)
{
    cues.clear();
    spans.clear();
    for (Cue &cue : given) {
        // A cue without time or text has nothing to show; NaN compares false and goes too.
        if (!(cue.end > cue.start) || !std::isfinite(cue.start) || !std::isfinite(cue.end) ||
            cue.text.trimmed().isEmpty())
            continue;
        cues.append(std::move(cue));
    }
    // A stable sort keeps equal starts in the file's order, so index order is start order for the
    // sweep below.
    std::stable_sort(cues.begin(), cues.end(), [](const Cue &a, const Cue &b) { return a.start < b.start; });

    // Sweep the starts and ends in time order; between two of them the same cues show.
    using Ending = std::pair<double, int>;
    // A min-heap of (end, index): the earliest end is on top.
    std::priority_queue<Ending, std::vector<Ending>, std::greater<Ending>> ends;
    std::set<int> showing;
    int next = 0;
    // The loop runs past the last end, which leaves a final span without cues, so moments after
    // the last cue show nothing.
    while (next < cues.size() || !ends.empty()) {
        // The next moment is the earlier of the next start and the earliest end.
        double at = next < cues.size() ? cues[next].start : ends.top().first;
        if (!ends.empty())
            at = std::min(at, ends.top().first);
        // Ends go before starts, so an end is exclusive: cues A at 1–3 and B at 3–5 give spans {1:
        // A}, {3: B}, {5: none}, never A and B together.
        while (!ends.empty() && ends.top().first <= at) {
            showing.erase(ends.top().second);
            ends.pop();
        }
        while (next < cues.size() && cues[next].start <= at) {
            showing.insert(next);
            ends.push({cues[next].end, next});
            ++next;
        }
        // The latest cues keep their place: the one that started last is always on show.
        QVector<int> now;
        // The set is ordered by index, that is by start; the highest MaxShown indices are kept,
        // prepended so the list stays ascending: five overlapping cues 0..4 give [1, 2, 3, 4].
        for (auto it = showing.rbegin(); it != showing.rend() && now.size() < MaxShown; ++it)
            now.prepend(*it);
        // An unchanged list makes no new span, as when a cue beyond MaxShown ends.
        if (!spans.isEmpty() && spans.last().cues == now)
            continue;
        if (!spans.isEmpty() && spans.last().start == at)
            spans.last().cues = now;
        else
            spans.append({at, now});
    }
}

int Captions::SpanAt(double seconds) const
{
    // The last span that starts at or before the moment.
    const auto after = std::upper_bound(spans.begin(), spans.end(), seconds,
                                        [](double value, const Span &span) { return value < span.start; });
    return after == spans.begin() ? -1 : int(after - spans.begin()) - 1;
}

int Captions::At(double seconds) const
{
    const int span = SpanAt(seconds);
    // The span's list is in start order, so its last index is the cue that started last.
    return span < 0 || spans[span].cues.isEmpty() ? -1 : spans[span].cues.last();
}

QVector<int> Captions::Shown(double seconds) const
{
    const int span = SpanAt(seconds);
    return span < 0 ? QVector<int>() : spans[span].cues;
}

QVector<double> Captions::Changes() const
{
    QVector<double> moments;
    moments.reserve(spans.size());
    for (const Span &span : spans)
        moments.append(span.start);
    return moments;
}

Qt::LayoutDirection FirstStrong(const QString &line)
{
    int isolates = 0;
    for (int i = 0; i < line.size(); ++i) {
        uint code = line.at(i).unicode();
        // A surrogate pair is read as one character, so letters outside the basic plane count.
        if (line.at(i).isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(line.at(i), line.at(i + 1));
            ++i;
        }
        switch (QChar::direction(code)) {
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
            // Characters between an isolate's opening and its PDI are skipped, nested ones
            // included; a PDI without an opening is ignored.
            ++isolates;
            break;
        case QChar::DirPDI:
            if (isolates > 0)
                --isolates;
            break;
        case QChar::DirL:
            if (isolates == 0)
                return Qt::LeftToRight;
            break;
        case QChar::DirR:
        case QChar::DirAL:
            if (isolates == 0)
                return Qt::RightToLeft;
            break;
        default:
            break;
        }
    }
    // A line without strong characters reads left to right.
    return Qt::LeftToRight;
}
