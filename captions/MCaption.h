#pragma once
#include "captions/Captions.h"

#include <QFont>
#include <QRect>
#include <QWidget>

class QLabel;
class QTextLayout;
class QTimer;

// The captions over the player view: the cues of the moment at the bottom of the picture,
// above the control bar while it shows, each visual line on a translucent box so that it
// reads on any picture. Every line of a cue is laid out with its own base direction, taken
// from its first strong character (as dir="auto" does), never from the widget's. It takes
// no clicks. Interface thread only.
class MCaption : public QWidget
{
    Q_OBJECT
public:
    enum Size { Small = 0, Medium = 1, Large = 2 };

    explicit MCaption(QWidget *parent);

    // The cues showing now, in order of start; none hides the captions.
    void Show(const QVector<Cue> &shown);
    const QVector<Cue> &Showing() const { return cues; }
    void Scale(int size);
    int Scale() const { return size; }
    // The picture's place in the player view, and the height the captions stay above (the
    // control bar's top while it shows).
    void Place(const QRect &picture, int clear);
    // Where the boxes of the last paint were, in this widget's coordinates (for tests).
    const QVector<QRect> &Boxes() const { return boxes; }
    // A short message about the captions at the top of the player view (a file that could
    // not be read, a file added); it goes by itself, and shows also while the captions do not.
    void Notice(const QString &text);
    QLabel *NoticeLabel() const { return notice; }

    // What the learner is told when a track could not be read (CaptionRead::Fault), or
    // when a chosen caption file was copied or not (CaptionFiles::Copied).
    static QString Fault(int fault);
    static QString Copy(int result);

    // The caption font for a picture `height` pixels high.
    QFont Font(int height) const;

    // Lays out one line of a caption: its base direction from its first strong character,
    // centred, wrapped at `width`; `styles` are the cue's, in the line's positions.
    static void Lay(QTextLayout *layout, const QString &line, const QVector<CueStyle> &styles, const QFont &font,
                    qreal width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVector<Cue> cues;
    int size = Medium;
    QRect picture;
    int clear = 0;
    QVector<QRect> boxes;
    QLabel *notice;
    QTimer *noticeEnd;
};
