/*
 * Builds the side bar's home pane, which lists the stored courses as WCourse rows and passes row
 * actions to the CourseHost. Show() empties the pane, reads the course records and the progress
 * summaries once, and then hands the records to More(). More() builds FirstRows rows at once and
 * RowsPerTurn more on each later turn of the event loop. A generation counter stops the batches of
 * an earlier Show(), and Search() calls Rest() to build every remaining row before it filters.
 * Each WCourse keeps its record's path, ids and lower-cased texts, and its context menu opens
 * dialogs whose callbacks hold copies of the ids and guarded pointers, because a rebuild can
 * delete the row before a button is pressed.
 */
#include "course/SCourses.h"

#include "course/CourseHost.h"
#include "course/Progress.h"
#include "library/Library.h"
#include "notes/Notes.h"
#include "store/Courses.h"
#include "ui/BButton.h"
#include "ui/LElide.h"
#include "ui/LWrap.h"
#include "ui/Language.h"
#include "ui/Style.h"
#include "ui/WAction.h"
#include "ui/WDialog.h"

#include <BuildConfig.h>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QGestureEvent>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTapAndHoldGesture>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

SCourses::SCourses(CourseHost *host) : host(host)
{
    back->hide(); // the home pane has nowhere to go back to
    // The three header buttons get their tooltips through the Language::Texts callback below, not
    // here.
    download = new BButton(QStringLiteral("download"), QString(), 18, 30);
    setting = new BButton(QStringLiteral("setting"), QString(), 18, 30);
    add = new BButton(QStringLiteral("add"), QString(), 18, 30);
    Language::Texts(this, [this] {
        title->SetText(tr("Courses List"));
        download->setToolTip(tr("Scheduled Downloads"));
        setting->setToolTip(tr("Settings"));
        add->setToolTip(tr("Add Course"));
    });
    // The list on screen is built again in the new language.
    Language::Switched(this, [this] {
        if (isVisible())
            Show();
    });
    titleRow->addWidget(add);
    titleRow->addWidget(download);
    titleRow->addWidget(setting);
    connect(add, &QPushButton::clicked, this, &SCourses::Add);
}

// The chosen path goes to the host unchanged. A cancelled dialog gives an empty string, and then
// nothing happens; the same holds when there is no host.
void SCourses::Add()
{
    // A package file, or the "course.json" of a package folder.
    const QString chosen = QFileDialog::getOpenFileName(
        window(), tr("Add Course"), QString(),
        tr("Course Packages") + QStringLiteral(" (*.osmira *.zip *.tar *.tar.gz *.tgz course.json);;") + tr("All Files") +
            QStringLiteral(" (*)"));
    if (!chosen.isEmpty() && host)
        host->AddCourse(chosen);
}

namespace {
// Enough rows to fill the pane on the tallest screen; the rest come in batches after the
// first paint, so a library of hundreds of courses shows at once.
constexpr int FirstRows = 12;
constexpr int RowsPerTurn = 20;
}

// Returns the course count converted to bool, so the result is true exactly when at least one
// record came back.
bool SCourses::Show()
{
    CloseSearch();
    QWidget *list = Renew();
    // The note and the queue of the previous listing are dropped before the new records are read,
    // so nothing from the old list is built into the new layout.
    empty = nullptr;
    waiting.clear();
    // A batch that the previous Show() queued still holds the old generation, so it returns
    // without building anything.
    ++generation;
    rows = new QVBoxLayout(list);
    rows->setContentsMargins(15, 15, 15, 15);
    rows->setSpacing(15);

    QSqlError error;
    waiting = Store::Courses::List(&error);
    // With a host, its DbError decides whether the error ends the listing; without one, any valid
    // error does. A failed query hides the pane and returns false, and no rows are built.
    if (host ? host->DbError(error) : error.isValid()) {
        hide();
        return false;
    }
    const int count = waiting.size();
    // The summaries are read once for the whole listing, and each row then looks up its own key in
    // them.
    done = Progress::Summaries();

    searchButton->setVisible(count);
    if (!count) {
        empty = new QLabel(QStringLiteral("<div>") + tr("Courses Empty.") + QStringLiteral("</div>"));
        empty->setObjectName(QStringLiteral("desc"));
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        rows->addWidget(empty);
        auto *first = new QPushButton(tr("Add Course"));
        first->setObjectName(QStringLiteral("reset"));
        first->setCursor(Qt::PointingHandCursor);
        connect(first, &QPushButton::clicked, this, &SCourses::Add);
        rows->addWidget(first, 0, Qt::AlignCenter);
    }
    // The stretch is added last; More() inserts every row just above it, at index count() - 1, so
    // the rows stay packed at the top in list order.
    rows->addStretch();
    More(FirstRows);
    show();
    // Pending events are handled before the pane is enabled again; Hide() left it disabled.
    QCoreApplication::processEvents();
    setEnabled(true);
    return count;
}

// Takes up to `batch` records from the front of `waiting` and turns each into a row. If any are
// left, it queues another call of RowsPerTurn for the next turn of the event loop. Example: with
// 45 courses, Show() builds 12 rows, the next turn 20, and the turn after that the last 13. At
// that point `waiting` is empty and no further timer is queued.
void SCourses::More(int batch)
{
    for (int i = 0; i < batch && !waiting.isEmpty(); ++i) {
        auto *row = new WCourse(host, waiting.takeFirst());
        // A course with no summary gets -1, which WCourse::Done() takes as unknown and answers by
        // hiding the label.
        row->Done(done.value(Progress::CourseKey(row->lid, row->cid), -1));
        rows->insertWidget(rows->count() - 1, row); // above the closing stretch
    }
    if (waiting.isEmpty())
        return;
    // The timer uses the pane as its context, so it never runs after the pane is gone. The
    // captured generation ignores timers that belong to an earlier listing.
    QTimer::singleShot(0, this, [this, shown = generation] {
        if (shown == generation)
            More(RowsPerTurn);
    });
}

void SCourses::Rest()
{
    // Builds everything left in one call. A timer that is still queued then finds `waiting` empty
    // and builds nothing.
    if (!waiting.isEmpty())
        More(int(waiting.size()));
}

void SCourses::Hide()
{
    // The pane is disabled first and pending events are processed before it is hidden, so a click
    // already queued reaches a disabled row, and WCourse::event ignores it.
    setEnabled(false);
    QCoreApplication::processEvents();
    hide();
}

void SCourses::Search(const QString &query)
{
    Rest(); // the filter applies to every course, built or not
    // The test is a case-sensitive substring check against the rows' lower-cased name and desc, so
    // desc also matches inside its markup. An empty query shows every row again.
    for (WCourse *row : content->findChildren<WCourse *>(QString(), Qt::FindDirectChildrenOnly))
        row->setVisible(query.isEmpty() || row->name.contains(query) || row->desc.contains(query));
}

// Path, ids and download token come straight from the record's columns. Name and desc come from
// the JSON in the info column, and info that is missing or not a JSON object leaves both empty.
WCourse::WCourse(CourseHost *host, const QSqlRecord &row)
    : host(host), path(row.value(QStringLiteral("path")).toString()),
      lid(row.value(QStringLiteral("lid")).toByteArray()), cid(row.value(QStringLiteral("cid")).toByteArray()),
      page(row.value(QStringLiteral("dltoken")).toString())
{
    setObjectName(QStringLiteral("course"));
    // Grabbing the gesture is what makes event() receive the tap-and-hold that opens the menu on
    // touch screens.
    grabGesture(Qt::TapAndHoldGesture);

    const QJsonObject info = QJsonDocument::fromJson(row.value(QStringLiteral("info")).toByteArray()).object();
    title = info.value(QLatin1String("name")).toString();
    const QString source = info.value(QLatin1String("desc")).toString();
    // Lower-cased copies for Search(); `title` keeps the original spelling for display and the
    // accessible name.
    name = title.toLower();
    desc = source.toLower();

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(5);

    auto *label = new LElide(220);
    label->setObjectName(QStringLiteral("name"));
    label->setCursor(Qt::PointingHandCursor);
    // Right-aligned like the Persian titles, a Latin one keeps its own direction.
    label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    label->SetText(title);
    nameLabel = label;
    nameLabel->setToolTip(name);
    box->addWidget(nameLabel);

    // Not interactive, so that a click on it (a link too) reaches the row.
    auto *descLabel = new LWrap(QStringLiteral("<div style='line-height: 1.1;'>") + source + QStringLiteral("</div>"));
    descLabel->setObjectName(QStringLiteral("desc"));
    descLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    descLabel->setContentsMargins(0, 0, 0, 0);
    box->addWidget(descLabel);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch();
    // The size is shown in whole mebibytes by shifting right 20 bits: 5,500,000 bytes reads "5MB",
    // and any folder under 1 MiB reads "0MB".
    size = new QPushButton(QStringLiteral("%1MB").arg(FolderSize(path) >> 20));
    size->setObjectName(QStringLiteral("size"));
    size->setContentsMargins(0, 0, 0, 0);
    size->setToolTip(path);
    size->setCursor(Qt::PointingHandCursor);
    size->setFocusPolicy(Qt::NoFocus);
    // Clicking the size opens the course folder with the desktop's handler for local files.
    connect(size, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    bottom->addWidget(size);
    done = new QLabel;
    done->setObjectName(QStringLiteral("time"));
    done->setContentsMargins(0, 0, 8, 0);
    // Hidden until Done() receives a percent of 0 or more.
    done->hide();
    bottom->addWidget(done);
    box->addLayout(bottom);
    // TabFocus makes the rows reachable with Tab, which keyPressEvent's Enter, Space and menu keys
    // rely on.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
}

void WCourse::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A disabled row ignores activation from the keyboard, just as event() ignores clicks.
        if (isEnabled() && host)
            host->Course(lid, cid);
        return;
    case Qt::Key_Menu:
        if (isEnabled())
            Menu(mapToGlobal(rect().center()));
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Down moves focus forward and Up moves it backward through the focus chain.
        focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// A negative percent means unknown: the label is emptied and hidden, and the accessible name is
// the bare title. With 40, the label reads "40% done" and the accessible name becomes the title
// followed by ", 40% done".
void WCourse::Done(int percent)
{
    done->setVisible(percent >= 0);
    // The direction mark keeps the number first.
    done->setText(percent < 0 ? QString() : DirMarked(tr("%1% done").arg(percent)));
    setAccessibleName(percent < 0 ? title : title + tr(", ") + tr("%1% done").arg(percent));
}

qint64 WCourse::FolderSize(const QString &folder)
{
    // An empty or relative path would measure the working directory instead.
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        return 0;
    qint64 total = 0;
    QDirIterator files(folder, QDir::Files | QDir::NoSymLinks);
    while (files.hasNext()) {
        files.next();
        total += files.fileInfo().size();
    }
    return total;
}

bool WCourse::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        // Returning false leaves the release unhandled, so the course is not opened a second time.
        if (!isEnabled()) // while a course is being opened
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (host)
                host->Course(lid, cid);
            return true;
        }
        if (mouse->button() == Qt::RightButton) {
            Menu(mapToGlobal(mouse->pos()));
            return true;
        }
        // Releases of other buttons go to the default handling.
        return QWidget::event(event);
    }
    case QEvent::Gesture: {
        if (!isEnabled())
            return false;
        auto *gesture = static_cast<QGestureEvent *>(event);
        auto *hold = static_cast<QTapAndHoldGesture *>(gesture->gesture(Qt::TapAndHoldGesture));
        // Only the start of a hold opens the menu, so one long press gives at most one menu.
        if (hold && hold->state() == Qt::GestureStarted)
            Menu(hold->position().toPoint());
        // The gesture event is consumed whatever its state.
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

void WCourse::Menu(const QPoint &globalPosition)
{
    // The menu lives on the stack, and exec() at the end blocks until an entry is chosen or the
    // menu closes. The row is the context of every entry's connection.
    QMenu menu(this);
    const auto add = [&](const QString &text, const std::function<void()> &action) {
        auto *entry = new WAction(text, &menu);
        connect(entry, &QAction::triggered, this, action);
        menu.addAction(entry);
    };
    // Both web pages share this base: the build's help site, the library id in hex, and a slash.
    const QString help = QString::fromLatin1(Build::HelpSite) + QString::fromLatin1(lid.toHex()) + QLatin1Char('/');
    add(tr("Support Page"), [help, this] {
        // The support page adds the course id in hex, as a further path segment.
        QDesktopServices::openUrl(QUrl(help + QString::fromLatin1(cid.toHex())));
    });
    // The token comes from the server: encoded, it stays one path segment of the help site.
    add(tr("Download Page"), [help, this] {
        // The download page is the base, then the encoded token, then "/#", then the course id in
        // hex.
        QDesktopServices::openUrl(QUrl(help + QString::fromLatin1(QUrl::toPercentEncoding(page)) +
                                       QStringLiteral("/#") + QString::fromLatin1(cid.toHex())));
    });
    add(tr("Show Storage Location"), [this] { ShowFolder(); });
    add(tr("Change Storage Location"), [this] { ChangeFolder(); });
    add(tr("Reset Progress"), [this] {
        // The dialog's callback holds copies of the ids and a guarded pointer, because the row may
        // be deleted before the button is pressed. In that case only the progress reset runs, and
        // the label update is skipped.
        const QByteArray l = lid, c = cid;
        QPointer<WCourse> row = this;
        (new WDialog(this))
            ->Button(tr("Cancel"))
            ->Button(tr("Reset Progress"), [l, c, row] {
                Progress::ResetCourse(l, c);
                if (row)
                    row->Done(Progress::Summaries().value(Progress::CourseKey(l, c), -1));
            })
            ->Message(tr("Reset %1 Progress?").arg(title.toHtmlEscaped()));
    });
    add(tr("Delete Files"), [this] {
        // Copies again: the folder and ids outlive the row, and the size label is refreshed only
        // if it still exists and Library::DeleteFiles reports success.
        const QString folder = path;
        const QByteArray l = lid, c = cid;
        QPointer<QPushButton> label = size;
        (new WDialog(this))
            ->Button(tr("Cancel"))
            ->Button(tr("Delete Files"), [folder, l, c, label] {
                // The whole folder only when the library made it for this course.
                if (Library::DeleteFiles(folder, l, c) && label)
                    label->setText(QStringLiteral("%1MB").arg(WCourse::FolderSize(folder) >> 20));
            })
            ->Message(tr("Delete %1 Files?").arg(name.toHtmlEscaped()));
    });
    add(tr("Delete Course"), [this] {
        const QByteArray l = lid, c = cid;
        // Only the top-level window is kept, guarded. The host's Home() rebuild deletes this row,
        // so it must not run inside the callback of the row's own dialog.
        const QPointer<QWidget> top = window();
        // The usual question, unless the learner's notes would go too.
        const bool noted = !Notes::Course(l, c).isEmpty();
        (new WDialog(this))
            ->Button(tr("Cancel"))
            ->Button(tr("Delete Course"), [l, c, top] {
                // The stored course is deleted first, then its notes, whatever the dialog said
                // about notes.
                Store::Courses::Delete(l, c);
                Notes::DeleteCourse(l, c);
                // Once the menu and the dialog have gone: the rebuild deletes this row.
                if (top)
                    QTimer::singleShot(1, top, [top] {
                        if (CourseHost *host = HostOf(top))
                            host->Home();
                    });
            })
            ->Message((noted ? tr("Delete %1 Course and its notes?") : tr("Delete %1 Course?")).arg(name.toHtmlEscaped()));
    });
    // Opens the menu at the screen position that the mouse, keyboard or gesture handler passed in.
    menu.exec(globalPosition);
}

void WCourse::ShowFolder()
{
    // A folder that is gone cannot be shown; its path can still be copied.
    if (QFileInfo(path).isDir() && QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return;
    // On failure, a dialog shows the escaped path with a Copy button that puts the unescaped path
    // on the clipboard.
    const QString folder = path;
    (new WDialog(this))
        ->Button(tr("Copy"), [folder] { QApplication::clipboard()->setText(folder); })
        ->Message(folder.toHtmlEscaped());
}

void WCourse::ChangeFolder()
{
    // The dialog starts at the current path. Cancelling returns an empty string and leaves the row
    // and the store unchanged.
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("Choose New Location"), path,
                                                             QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return;
    path = chosen;
    size->setToolTip(path); // the size itself is measured again at the next rebuild
    // The new path is handed to Store::Courses::Move together with the ids, after the row has
    // already taken it.
    Store::Courses::Move(lid, cid, path);
}
