/*
 * Connects the window's lesson events to a CaptionLoader, a Captions model and the MCaption
 * overlay. Started asks the loader for the lesson's tracks, Found picks one and Read asks for its
 * cues, Loaded fills the model, and Tick turns a moment into the cues that Redraw puts on the
 * overlay. Each loader answer carries a request number, and only the one matching `request` while
 * a lesson is in use is taken, so answers for an earlier lesson or track are dropped. Choose saves
 * the course's choice through CaptionChoice, and Copied restarts the lesson when a copied file is
 * for it.
 */
#include "captions/CaptionSession.h"

#include "captions/CaptionFiles.h"
#include "captions/MCaption.h"
#include "course/WMedia.h"
#include "ui/WAction.h"

#include <QLabel>
#include <QLocale>
#include <QMenu>

CaptionSession::CaptionSession(MCaption *view, QObject *parent) : QObject(parent), overlay(view)
{
    connect(&loader, &CaptionLoader::Found, this, &CaptionSession::Found);
    connect(&loader, &CaptionLoader::Loaded, this, &CaptionSession::Loaded);
    connect(&loader, &CaptionLoader::Copied, this, &CaptionSession::Copied);
    // Audio lessons have no pictures to call Tick, so the clock is polled every 40 ms (25 times a
    // second); Started starts the timer only for audio items and Stopped stops it.
    ticks.setInterval(40);
    connect(&ticks, &QTimer::timeout, this, [this] {
        // Without a clock set by the window the timer does nothing.
        if (clock)
            Tick(clock());
    });
}

QString CaptionSession::Label(const CaptionTrack &track)
{
    QString name;
    if (track.language.isEmpty()) {
        name = tr("Captions");
    } else {
        // A tag QLocale does not know gives the C locale, so it is shown as written: "xx" stays
        // "xx", while "fa" gives the language's own name.
        const QLocale locale(track.language);
        if (locale.language() == QLocale::C)
            name = track.language;
        else if (locale.language() == QLocale::English) // not "American English" for "en"
            name = QStringLiteral("English");
        else
            name = locale.nativeLanguageName();
        if (name.isEmpty())
            name = track.language;
    }
    // Streams are marked so that a caption file and a stream in the same language can be told
    // apart in the menu.
    return track.Embedded() ? tr("%1 (in the video)").arg(name) : name;
}

void CaptionSession::Course(const QByteArray &courseLid, const QByteArray &courseCid)
{
    lid = courseLid;
    cid = courseCid;
    choice = CaptionChoice::Load(lid, cid);
}

void CaptionSession::Started(WMedia *item)
{
    // Clearing first cancels the previous lesson's request and state, so Started behaves the same
    // whether or not a lesson was in use.
    Stopped();
    media = item;
    if (!item)
        return;
    folder = item->storage;
    hex = item->Hex();
    // Streams inside the media file only once it is whole: reading them runs to its end.
    request = loader.Find(folder, hex, item->WholeFile());
    if (item->audio)
        ticks.start();
}

void CaptionSession::Whole()
{
    // The new Find replaces `request`, so an answer to the earlier Find is dropped; Found keeps
    // the track already chosen.
    if (media)
        request = loader.Find(folder, hex, media->WholeFile());
}

void CaptionSession::Stopped()
{
    // The cancelled answer is never sent, and `media` being null makes any answer already queued
    // fail the check in Found and Loaded.
    loader.Cancel();
    ticks.stop();
    media = nullptr;
    model.Clear();
    model.tracks.clear();
    track = -1;
    arrived = false;
    showing.clear();
    current = -1;
    at = -1;
    overlay->Show({});
    overlay->hide();
    // Both signals go out so that listeners see no tracks and no track chosen.
    emit Changed();
    emit Chosen();
}

void CaptionSession::Found(quint64 number, const QVector<CaptionTrack> &tracks)
{
    if (number != request || !media)
        return;
    // Found again (the file became whole): the track being shown is kept, and read only if
    // its cues had not come back yet.
    const int kept = track >= 0 ? int(tracks.indexOf(model.tracks[track])) : -1;
    model.tracks = tracks;
    track = kept >= 0 ? kept : Pick();
    emit Changed();
    emit Chosen();
    if (track >= 0 && !(kept >= 0 && arrived))
        Read(track);
}

int CaptionSession::Pick() const
{
    const QVector<CaptionTrack> &tracks = model.tracks;
    // The saved language first, then Persian, compared without case; an empty saved language is
    // skipped. Choice "EN" with tracks [fa, en] gives 1; an empty choice with [fa, en] gives 0;
    // [de, ja] with no match gives the first, 0.
    for (const QString &language : {choice.language, QStringLiteral("fa")})
        for (int i = 0; i < tracks.size(); ++i)
            if (!language.isEmpty() && tracks[i].language.compare(language, Qt::CaseInsensitive) == 0)
                return i;
    return tracks.isEmpty() ? -1 : 0;
}

void CaptionSession::Read(int index)
{
    // The old cues leave the overlay at once; the new ones show when Loaded redraws at the last
    // moment told.
    model.Clear();
    arrived = false;
    showing.clear();
    current = -1;
    Redraw();
    // The new request number makes any answer for the previously read track be dropped; with no
    // charset callback an empty encoding reads as automatic.
    request = loader.Load(model.tracks[index], folder, charset ? charset() : QString());
}

void CaptionSession::Loaded(quint64 number, const CaptionTrack &read, const CaptionRead &result)
{
    if (number != request || !media || track < 0 || !(model.tracks[track] == read))
        return;
    // Set on a fault too, so that a later Found for a whole file does not read a failing track
    // again.
    arrived = true;
    if (result.fault != CaptionRead::None) {
        if (!result.detail.isEmpty())
            qWarning("Captions of %s: %s", qUtf8Printable(read.path), qUtf8Printable(result.detail));
        // The learner is told only while captions are on; otherwise the fault is only logged.
        if (choice.shown)
            overlay->Notice(MCaption::Fault(result.fault));
        emit Changed();
        return;
    }
    model.Set(result.cues);
    emit Changed();
    // The cues of the moment show at once instead of at the next picture; audio lessons that have
    // had no tick yet ask the clock.
    if (at >= 0)
        Tick(at);
    else if (clock)
        Tick(clock());
}

void CaptionSession::Tick(double seconds)
{
    at = seconds;
    // A negative moment means no moment, so no cue is current.
    const int now = seconds < 0 ? -1 : model.At(seconds);
    if (now != current) {
        current = now;
        emit Current(now);
    }
    // While captions are hidden nothing is on the overlay, yet Current is still emitted for the
    // cue of the moment.
    const QVector<int> shown = choice.shown && seconds >= 0 ? model.Shown(seconds) : QVector<int>();
    // Most ticks land in the same span, so the overlay is repainted only when its cues change.
    if (shown == showing)
        return;
    showing = shown;
    Redraw();
}

void CaptionSession::Redraw()
{
    QVector<Cue> cues;
    if (choice.shown)
        for (int i : std::as_const(showing))
            if (i < model.Cues().size())
                cues.append(model.Cues()[i]);
    overlay->Show(cues);
    // The overlay is visible only while a lesson is in use and captions are on.
    overlay->setVisible(media && choice.shown);
}

void CaptionSession::Choose(bool shown, int index)
{
    choice.shown = shown;
    // The language is saved only when turning captions on with a valid track, so turning them off
    // keeps the last language for next time.
    if (shown && index >= 0 && index < model.tracks.size())
        choice.language = model.tracks[index].language;
    CaptionChoice::Save(lid, cid, choice);
    // Another track is read; its cues reach the overlay through Loaded. Otherwise the cues of the
    // last moment are shown or hidden at once.
    if (shown && index >= 0 && index != track) {
        track = index;
        emit Chosen();
        Read(index);
        return;
    }
    emit Chosen();
    showing = shown && at >= 0 ? model.Shown(at) : QVector<int>();
    Redraw();
}

void CaptionSession::Toggle()
{
    if (!media)
        return;
    if (!choice.shown) {
        // With no tracks, turning on only shows a notice and leaves the choice as it was.
        if (model.tracks.isEmpty()) {
            overlay->Notice(MCaption::tr("No Captions for This Lesson."));
            return;
        }
        Choose(true, track >= 0 ? track : Pick());
        return;
    }
    Choose(false, track);
}

void CaptionSession::Menu(QWidget *anchor)
{
    QMenu menu(anchor);
    // The chosen entry is highlighted through its label's style sheet; a null action gives a
    // disabled entry, as for "No Captions". Entries belong to the menu and go with it.
    const auto add = [&](const QString &text, bool chosen, const std::function<void()> &action) {
        auto *entry = new WAction(text, &menu);
        if (chosen)
            entry->Label()->setStyleSheet(QStringLiteral("QLabel {color: #73ccd1; font-weight: bold}"));
        if (action)
            connect(entry, &QAction::triggered, this, action);
        else
            entry->setEnabled(false);
        menu.addAction(entry);
    };
    add(tr("Captions Off"), !choice.shown, [this] { Choose(false, track); });
    if (model.tracks.isEmpty())
        add(tr("No Captions"), false, nullptr);
    for (int i = 0; i < model.tracks.size(); ++i)
        add(Label(model.tracks[i]), choice.shown && i == track, [this, i] { Choose(true, i); });
    // Size indices 0 to 2 follow MCaption::Size; `sized` lets the window store the choice.
    const QString sizes[3] = {tr("Small Captions"), tr("Medium Captions"), tr("Large Captions")};
    for (int size = 0; size < 3; ++size)
        add(sizes[size], overlay->Scale() == size, [this, size] {
            overlay->Scale(size);
            if (sized)
                sized(size);
        });
    // Opened above the anchor, moved up by the menu's own height.
    menu.exec(anchor->mapToGlobal(QPoint(0, -menu.sizeHint().height())));
}

void CaptionSession::Add(WMedia *item, const QString &file, const QString &language)
{
    if (!item)
        return;
    // `adding` is a QPointer: if the lesson is deleted before the copy answers it becomes null and
    // the lesson is not restarted.
    adding = item;
    addingLanguage = language;
    // The copy's request number is not kept, so Copied takes every copy's answer.
    loader.Copy(file, item->storage, item->Hex(), language);
}

void CaptionSession::Copied(quint64, int result, const QString &)
{
    overlay->Notice(MCaption::Copy(result));
    emit Added(result);
    // The lesson in use takes the new file at once, in its language.
    if (result == CaptionFiles::Done && adding && adding == media) {
        choice.shown = true;
        choice.language = addingLanguage;
        CaptionChoice::Save(lid, cid, choice);
        WMedia *item = media;
        Started(item);
    }
}
