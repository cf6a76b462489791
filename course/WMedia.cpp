/*
 * Builds a video or audio lesson row and handles its input: a left click hands the item to the
 * nearest CourseHost to start, and a right click or tap-and-hold opens a context menu whose
 * actions also go through that host. Both file variants sit in the storage folder under the item's
 * hex identifier, ".dorv" for full quality and "L.dorv" for low complexity. Variant picks one, and
 * WholeFile and Menu compare that file's size on disk with the size the item declared. The row
 * owns its sections and deletes them with itself.
 */
#include "course/WMedia.h"

#include "course/CourseHost.h"
#include "course/ISection.h"
#include "store/Configs.h"
#include "ui/WAction.h"
#include "ui/WDialog.h"

#include <QFileInfo>
#include <QGestureEvent>
#include <QJsonArray>
#include <QMenu>
#include <QMouseEvent>
#include <QTapAndHoldGesture>

WMedia::WMedia(int number, const QJsonObject &item, WSegment *segment, WExam *prerequisite,
               const QDir &storage)
    : WContent(number, item, segment, prerequisite, MEDIA),
      audio(item.value(QLatin1String("type")).toString() == QLatin1String("aud")),
      title(item.value(QLatin1String("name")).toString()),
      img(item.value(QLatin1String("img")).toString()), storage(storage)
{
    // Through double: toInt() would turn a size past 2^31 into 0.
    const QJsonArray sizes = item.value(QLatin1String("size")).toArray();
    const QJsonArray hosts = item.value(QLatin1String("cdn")).toArray();
    // Exactly two entries are read; at() past the end of a shorter array gives an undefined value,
    // so a missing size or host becomes 0.
    for (int i = 0; i < 2; ++i) {
        // A size that is negative or past what a double holds exactly (2^53) names no file;
        // converting such a value to an integer would be undefined.
        const double bytes = sizes.at(i).toDouble();
        size[i] = bytes >= 0 && bytes <= 9007199254740992.0 ? qint64(bytes) : 0;
        cdn[i] = hosts.at(i).toInt();
    }
    // Entries that are not objects are skipped.
    for (const QJsonValue &section : item.value(QLatin1String("items")).toArray())
        if (section.isObject())
            sections.append(new ISection(section.toObject()));
    // Without this grab no tap-and-hold gesture reaches the Gesture case of event.
    grabGesture(Qt::TapAndHoldGesture);
}

WMedia::~WMedia()
{
    qDeleteAll(sections);
}

bool WMedia::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        if (!isEnabled()) // while a course is being opened
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (CourseHost *host = HostOf(this))
                host->Start(this);
            // Returning true keeps the click from WContent's handlers, even when no host is found.
            return true;
        }
        if (mouse->button() == Qt::RightButton) {
            Menu(mapToGlobal(mouse->pos()));
            return true;
        }
        return false;
    }
    case QEvent::Gesture: {
        if (!isEnabled())
            return false;
        auto *hold = static_cast<QTapAndHoldGesture *>(
            static_cast<QGestureEvent *>(event)->gesture(Qt::TapAndHoldGesture));
        // Only the start of the hold opens the menu; every gesture event is still consumed.
        if (hold && hold->state() == Qt::GestureStarted)
            Menu(hold->position().toPoint());
        return true;
    }
    default:
        return WContent::event(event);
    }
}

int WMedia::Variant() const
{
    // The low variant is chosen only when the setting asks for it and the item declares a low file
    // size; with no settings object it is 0.
    return CONFS && CONFS->low && size[1] != 0 ? 1 : 0;
}

QString WMedia::File(int variant) const
{
    return storage.filePath(Hex() + (variant ? QStringLiteral("L.dorv") : QStringLiteral(".dorv")));
}

QString WMedia::WholeFile() const
{
    const int variant = Variant();
    const QFileInfo file(File(variant));
    // A declared size of 0 or less cannot be checked, so any existing file counts as whole; with
    // 500 bytes declared and 400 on disk the result is empty.
    const bool whole = file.isFile() && (size[variant] <= 0 || file.size() >= size[variant]);
    return whole ? file.absoluteFilePath() : QString();
}

void WMedia::Menu(const QPoint &globalPosition)
{
    const int low = Variant();
    const QFileInfo file(File(low));
    QMenu menu(this);
    // A missing file counts as 0 bytes, so it is offered for download unless its declared size is
    // 0.
    if ((file.exists() ? file.size() : 0) < size[low]) {
        auto *add = new WAction(tr("Add to Download List"), &menu);
        // The variant is captured as it was when the menu opened.
        connect(add, &QAction::triggered, this, [this, low] {
            if (CourseHost *host = HostOf(this))
                host->Download(this, low);
        });
        menu.addAction(add);
    }
    if (file.exists()) {
        auto *remove = new WAction(tr("Delete File"), &menu);
        connect(remove, &QAction::triggered, this, [this] {
            (new WDialog(this))
                ->Button(tr("Cancel"))
                ->Button(tr("Delete File"), [this] {
                    if (CourseHost *host = HostOf(this))
                        host->Remove(this);
                })
                ->Message(tr("Delete %1 File?").arg(title.toHtmlEscaped()));
        });
        menu.addAction(remove);
    }
    auto *captions = new WAction(tr("Load Captions..."), &menu);
    connect(captions, &QAction::triggered, this, [this] {
        if (CourseHost *host = HostOf(this))
            host->LoadCaptions(this);
    });
    menu.addAction(captions);
    // exec blocks until the menu closes; the actions, children of the menu, go with it.
    menu.exec(globalPosition);
}
