#pragma once
#include <QIcon>
#include <QRect>
#include <QWidget>

class BButton;
class MError;
class MImage;
class MLoad;
class MText;
class MVideo;
class QDir;
class QLabel;
class QTimer;
class MCaption;
class MExam;
class WExam;
class WMedia;
class WText;
class WFoot;
class WHead;
class WLogo;
struct AVFrame;

// The player area. It stacks, bottom to top: the video surface, the still image, the loading
// overlay, the exam view, the text view, the side-bar toggle, the error overlay, the control
// bar, the start screen and the title bar; decides which of them show, lays them out, fits the
// surface to the picture and hides the bars while media plays untouched. Interface thread only.
class WMain : public QWidget
{
    Q_OBJECT
public:
    WMain();
    // Builds everything below the start screen and the title bar; once, after the side bar's Init.
    void Init();

    // A course was opened: its picture shows, and the surface is rebuilt if its settings changed.
    void Open(const QString &imageName, const QDir &dataFolder);
    void Started(WMedia *media, int width, int height);
    void Error(int code, int sub, const QString &text);
    void Text(WText *text);
    void Exam(WExam *exam);
    void HideAll();
    void Stop();
    void Logo();
    // Takes ownership of the picture.
    void Paint(AVFrame *frame);
    // How long the surface takes to draw a picture handed to it (seconds).
    double Lag() const;
    void Loading(double fraction, const QString &text);
    // The lesson plays without sound: a short note at the top of the player area.
    void Silent();
    // User activity (true) or a second without it while media plays (false).
    void Controls(bool active);
    void Side(bool open);
    void Vertical(bool vertical);

    MVideo *Surface() const { return video; }
    // The course picture given to the last Open.
    const QString &Cover() const { return defaultImage; }
    WLogo *StartScreen() const { return logo; }

    WHead *head;
    WFoot *foot = nullptr;
    BButton *side = nullptr;
    MLoad *load = nullptr;
    MImage *image = nullptr;
    MText *text = nullptr;
    MError *error = nullptr;
    MExam *exam = nullptr;
    MCaption *caption = nullptr; // over the picture, below the overlays and the bars

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void SideIcon();
    // The captions keep to the picture, above the control bar while it shows.
    void PlaceCaption();

    bool initialised = false;
    bool vertical = false;
    bool sideOpen = true;
    bool controls = false; // between Started and the next HideAll
    bool gpu = false;      // the kind of the current surface
    bool hardware = false; // vhwd when the surface was made
    int pictureWidth = 1280;
    int pictureHeight = 720;
    QRect picture; // where the surface shows the picture (the whole view for audio)
    int quality = 0;       // vquality when the surface was made
    int idle = 0;          // idle ticks since the last activity
    QString defaultImage;  // the course picture
    // An error that came while an exam attempt ran: shown when the attempt ends.
    struct Held { int code = 0, sub = 0; QString text; } held;
    MVideo *video = nullptr;
    QLabel *notice = nullptr;   // the note of Silent
    QTimer *noticeEnd = nullptr;
    WLogo *logo;
    QIcon sideClosedIcon{QStringLiteral(":/img/side.svg")};
    QIcon sideOnIcon{QStringLiteral(":/img/side_on.svg")};
    QIcon sideOnVIcon{QStringLiteral(":/img/side_on_v.svg")};
};
