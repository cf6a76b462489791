#include "app/Win.h"

#include "app/WSide.h"
#include "captions/CaptionSession.h"
#include "course/WExam.h"
#include "course/WMedia.h"
#include "library/CoursePackage.h"
#include "overlays/MError.h"
#include "platform/PreventSleep.h"
#include "player/Decoder.h"
#include "store/Configs.h"
#include "ui/BButton.h"
#include "ui/Icon.h"
#include "ui/Language.h"
#include "ui/Style.h"
#include "ui/WDialog.h"
#include "view/WFoot.h"
#include "view/WHead.h"
#include "view/WMain.h"
#include "view/WSlider.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QScreen>
#include <QSizeGrip>
#include <QThread>

QString Win::SampleCourse;

Win::Win(Decoder *engine) : network(new QNetworkAccessManager)
{
    hide();
    InitDb();
    setStyleSheet(StyleSheet());

    setWindowModality(Qt::NonModal);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(352, 199);
    resize(900, 600);
    // A small screen at a large text scale (a 1280 × 800 laptop at 200 % leaves 640 × 400):
    // the window starts inside it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        resize(size().boundedTo(screen->availableGeometry().size()));

    grid = new QGridLayout(this);
    grid->setSpacing(1);
    grid->setContentsMargins(0, 0, 0, 0);
    main = new WMain;
    grid->addWidget(main, 0, 0);
    side = new WSide(this);
    Orient();
    grip = new QSizeGrip(this);
    grip->setFixedSize(16, 16);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    show();
    QCoreApplication::processEvents();

    QPalette palette = QApplication::palette();
    palette.setBrush(QPalette::Disabled, QPalette::Light, QBrush(QColor(0, 0, 0, 0)));
    QApplication::setPalette(palette);

    Icon::Init();
    side->Init();
    main->Init();
    // The learner's interface language, from the settings the side bar has just loaded.
    Language::Switched(this, [this] { Place(); });
    Language::Set(Language::Lang(CONFS->lang.load()));

    decoder = engine ? engine : new Decoder;
    decoder->Init();
    qRegisterMetaType<WMedia *>();
    qRegisterMetaType<AVFrame *>();

    connect(decoder, &Decoder::Paint, main, [this](AVFrame *frame) {
        main->Paint(frame);
        // The surface draws a picture a while after it is handed over: the next ones go sooner.
        // The last pictures reach the view after the engine is gone (see ~Win).
        if (decoder) {
            decoder->Lead(main->Lag());
            // The caption of the picture's moment shows with it.
            captions->Tick(decoder->Clock());
        }
    });
    connect(decoder, &Decoder::Loading, main, &WMain::Loading);
    connect(decoder, &Decoder::Silent, main, &WMain::Silent);
    // Tagged on the thread that raises it, while its session is still the one in use; the
    // window acts on it in its own thread.
    connect(
        decoder, &Decoder::Error, this,
        [this](int code, int sub, const QString &text) {
            const quint64 of = stops;
            if (QThread::currentThread() == thread())
                EngineError(of, code, sub, text);
            else
                QMetaObject::invokeMethod(
                    this, [this, of, code, sub, text] { EngineError(of, code, sub, text); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    connect(decoder, &Decoder::Started, this, &Win::Started);
    connect(decoder, &Decoder::Downloading, this, &Win::Downloading);
    connect(decoder, &Decoder::Playing, this, &Win::Playing);

    decoder->Resize(DrawingSize());
    main->installEventFilter(this);
    CaptionsWire();

    WHead *head = main->head;
    connect(head->pin, &QPushButton::clicked, this, &Win::TogglePin);
    connect(head->min, &QPushButton::clicked, this, &Win::Minimise);
    connect(head->max, &QPushButton::clicked, this, &QWidget::showMaximized);
    connect(head->norm, &QPushButton::clicked, this, &QWidget::showNormal);
    connect(head->full, &QPushButton::clicked, this, &QWidget::showFullScreen);
    connect(head->close, &QPushButton::clicked, this, &QWidget::close);
    WFoot *foot = main->foot;
    connect(foot->play, &QPushButton::clicked, this, &Win::Toggle);
    connect(foot->repeat, &QPushButton::clicked, this, &Win::Repeat);
    connect(foot->seek, &QSlider::valueChanged, this, &Win::Jump);
    connect(foot->gain->slider, &QSlider::valueChanged, this, &Win::Gain);
    connect(foot->rate->slider, &QSlider::valueChanged, this, &Win::Rate);
    connect(foot->side, &QPushButton::clicked, this, &Win::SideTog);
    connect(foot->note, &QPushButton::clicked, this, &Win::AddNote);
    // A note mark lands on the note's moment, as the notes pane does.
    connect(foot->seek, &WSlider::NoteClicked, this, [this](int second) { JumpExact(second); });
    connect(main->side, &QPushButton::clicked, this, &Win::SideTog);
    MError *error = main->error;
    connect(error->retry, &QPushButton::clicked, this, [this] { Start(lastMedia); });
    connect(error->redownload, &QPushButton::clicked, this, [this] {
        WMedia *media = lastMedia;
        Remove(media);
        Start(media);
    });
    connect(error->exam, &QPushButton::clicked, this, [this] { Start(exam); });
    connect(error->support, &QPushButton::clicked, this, &Win::Support);
    foot->gain->Set(CONFS->gain, false);
    foot->rate->Set(CONFS->rate, false);

    // A new library starts with the build's sample course, when it has one.
    if (created && !SampleCourse.isEmpty()) {
        CoursePackage sample;
        if (CoursePackage::Read(QDir(SampleCourse), &sample) == CoursePackage::None)
            StoreCourse(sample, QDir(SampleCourse).absolutePath());
    }

    network->setTransferTimeout(60000);
    network->setAutoDeleteReplies(true);
    Recover();
    Uploads();
    CheckUpdate();

    startTimer(1000, Qt::CoarseTimer);
    QApplication::restoreOverrideCursor();
}

Win::~Win()
{
    // Events of the view still to come (the queued calls sent below among them) find a window
    // half taken apart: they are the view's own from here on.
    main->removeEventFilter(this);
    if (decoder->isRunning())
        decoder->Stop(true);
    delete decoder;
    decoder = nullptr;
    // Pictures shown last may still be on their way to the view: handed over, they are freed
    // with it; left in the queue, they would be lost with the events of a deleted receiver.
    QCoreApplication::sendPostedEvents(main, QEvent::MetaCall);
    delete network;
}

QSize Win::DrawingSize() const
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    return QSize(qRound(main->width() * ratio), qRound(main->height() * ratio));
}

void Win::Orient()
{
    const int vertical = width() < 651 ? 1 : 0;
    if (vertical == orientation)
        return;
    orientation = vertical;
    main->Vertical(vertical);
    side->setFixedWidth(vertical ? QWIDGETSIZE_MAX : 350);
    Place();
}

void Win::Place()
{
    grid->removeWidget(side);
    grid->removeWidget(main);
    // Beside the player, the side bar stands where the interface's lines begin: on the right
    // in Persian, on the left in English. The player view itself reads left to right in both,
    // as the time on its seek bar runs.
    const bool leading = orientation == 0 && Language::Direction() == Qt::LeftToRight;
    grid->addWidget(main, 0, leading ? 1 : 0);
    if (orientation)
        grid->addWidget(side, 1, 0);
    else
        grid->addWidget(side, 0, leading ? 0 : 1);
}

void Win::SideTog()
{
    side->setVisible(side->isHidden());
    main->Side(!side->isHidden());
}

void Win::Logo()
{
    main->Logo();
}

void Win::Toggle()
{
    main->Controls(true);
    playing = decoder->Play(-1);
    main->foot->Play(playing);
    PreventSleep(playing);
}

void Win::TogglePin()
{
    pinned = !pinned;
    setWindowFlag(Qt::WindowStaysOnTopHint, pinned);
    show();
    main->head->Pin(pinned);
}

void Win::Minimise()
{
    setWindowFlag(Qt::FramelessWindowHint, false);
    show();
    showMinimized();
    setWindowFlag(Qt::FramelessWindowHint, true);
    show();
}

void Win::Exit()
{
    if (ExamActive())
        return;
    hide();
    QCoreApplication::processEvents();
    Stop(true);
    CONFS->Rate(CONFS->rate);
    CONFS->Gain(CONFS->gain);
    QCoreApplication::quit();
}

bool Win::KeyPress(QKeyEvent *key)
{
    main->Controls(true);
    WFoot *foot = main->foot;
    switch (key->key()) {
    case Qt::Key_Escape:
        if (passageFrom >= 0)
            Passage(-1, -1);
        if (isFullScreen())
            showNormal();
        return true;
    case Qt::Key_L:
        // Ctrl+Shift+L: the other interface language, reachable while a lesson plays (the
        // settings pane is not).
        if ((key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) == (Qt::ControlModifier | Qt::ShiftModifier)) {
            const auto other = Language::Current() == Language::Persian ? Language::English : Language::Persian;
            CONFS->Lang(other);
            Language::Set(other);
            return true;
        }
        Repeat();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (isFullScreen())
            showNormal();
        else
            showFullScreen();
        return true;
    case Qt::Key_Left:
        decoder->Jump(decoder->position - 10, Decoder::JBACK);
        return true;
    case Qt::Key_Right:
        decoder->Jump(decoder->position + 10, Decoder::JFORE);
        return true;
    case Qt::Key_Up:
        foot->gain->Set(1, true);
        return true;
    case Qt::Key_Down:
        foot->gain->Set(-1, true);
        return true;
    case Qt::Key_Space:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause:
        Toggle();
        return true;
    case Qt::Key_BracketLeft:
        foot->rate->Set(-1, true);
        return true;
    case Qt::Key_BracketRight:
        foot->rate->Set(1, true);
        return true;
    case Qt::Key_N:
        AddNote();
        return true;
    case Qt::Key_Question:
        Shortcuts();
        return true;
    case Qt::Key_C:
        captions->Toggle();
        return true;
    default:
        // "؟" on a Persian keyboard.
        if (key->text() == QStringLiteral("\u061F")) {
            Shortcuts();
            return true;
        }
        return false;
    }
}

void Win::Shortcuts()
{
    const QList<QPair<QString, QString>> keys{
        {tr("Space"), tr("Play or pause")},
        {QStringLiteral("← →"), tr("Ten seconds back or ahead")},
        {QStringLiteral("↑ ↓"), tr("Volume up or down")},
        {QStringLiteral("[ ]"), tr("Slower or faster")},
        {QStringLiteral("L"), tr("Repeat a passage: its start, its end, stop")},
        {QStringLiteral("N"), tr("Add a note at this moment")},
        {QStringLiteral("C"), tr("Captions on or off")},
        {tr("Enter"), tr("Full screen")},
        {tr("Escape"), tr("Leave full screen, stop repeating, close a dialog")},
        {QStringLiteral("Tab"), tr("The next control; Shift+Tab the one before")},
        {QStringLiteral("Ctrl+Shift+L"), tr("The other interface language")},
        {QStringLiteral("?"), tr("This list")},
    };
    QString rows;
    for (const auto &key : keys)
        rows += QStringLiteral("<tr><td style='padding-left: 20px'><b>%1</b></td><td>%2</td></tr>")
                    .arg(key.first.toHtmlEscaped(), key.second.toHtmlEscaped());
    (new WDialog(this))->Button(tr("Close"))->Message(QStringLiteral("<b>") + tr("Keyboard Shortcuts") +
                                                     QStringLiteral("</b><table>") + rows + QStringLiteral("</table>"));
}

bool Win::event(QEvent *event)
{
    // The window shows itself halfway through its construction; until the player parts exist,
    // events that would reach them are left alone.
    if (!decoder) {
        switch (event->type()) {
        case QEvent::Timer:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::WindowStateChange:
            return QFrame::event(event);
        default:
            break;
        }
    }
    switch (event->type()) {
    case QEvent::Timer:
        setAttribute(Qt::WA_Mapped);
        if (playing)
            main->Controls(false);
        return true;
    case QEvent::MouseButtonRelease: {
        const auto button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::BackButton) {
            decoder->Jump(decoder->position - 10, Decoder::JBACK);
            return true;
        }
        if (button == Qt::ForwardButton) {
            decoder->Jump(decoder->position + 10, Decoder::JFORE);
            return true;
        }
        return false;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Tab and Shift+Tab move the focus through the controls, as in any window.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            return QFrame::event(event);
        return KeyPress(key);
    }
    case QEvent::Resize:
        grip->move(width() - grip->width(), height() - grip->height());
        Orient();
        return true;
    case QEvent::Close:
        event->ignore();
        Exit();
        return true;
    case QEvent::WindowActivate:
        main->Controls(true);
        if (CONFS->pause)
            decoder->Play(1);
        return true;
    case QEvent::WindowDeactivate:
        if (CONFS->pause)
            decoder->Play(0);
        return true;
    case QEvent::WindowStateChange:
        main->head->State(isMaximized(), isFullScreen());
        main->Controls(true);
        return true;
    default:
        return QFrame::event(event);
    }
}

bool Win::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != main)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (!isFullScreen()) {
                origin = GlobalPos(mouse);
                dragging = true;
            }
        } else {
            dragging = false;
        }
        return true;
    }
    case QEvent::MouseMove: {
        if (dragging) {
            const QPoint now = GlobalPos(static_cast<QMouseEvent *>(event));
            move(pos() + now - origin);
            origin = now;
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        dragging = false;
        if (static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton) {
            if (isFullScreen())
                showNormal();
            else
                showFullScreen();
        }
        return true;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            Toggle();
        return true;
    case QEvent::Wheel:
        main->foot->gain->Set(static_cast<QWheelEvent *>(event)->angleDelta().y() > 0 ? 1 : -1, true);
        return true;
    case QEvent::HoverMove:
        main->Controls(true);
        return true;
    case QEvent::Resize:
        decoder->Resize(DrawingSize());
        return false;
    default:
        return false;
    }
}

bool Win::nativeEvent(const QByteArray &eventType, void *message, NativeResult *result)
{
    return QFrame::nativeEvent(eventType, message, result);
}
