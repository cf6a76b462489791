#pragma once
#include <QPoint>
#include <QSize>
#include <QtGlobal>

#include <functional>

struct AVFrame;
struct SwsContext;

// A video surface of the player view. The view places it (Size), shows or hides it for a
// picture size (Show) and hands it the pictures of the playing item (Paint). The surface owns
// the picture it holds from the moment Paint receives it and releases it exactly once: when
// the next picture arrives, when Show clears it, or when the surface is destroyed.
// Interface thread only.
class MVideo
{
public:
    virtual ~MVideo();

    virtual void Size(const QPoint &topLeft, const QSize &size) = 0;
    // Shows the surface, cleared, for pictures of width x height; a width of 0 only hides it.
    virtual void Show(int width, int height) = 0;
    // Takes ownership of `frame` (may be null: the surface is cleared) and repaints.
    virtual void Paint(AVFrame *frame) = 0;

    const AVFrame *Frame() const { return frame; }
    // How long after Paint a picture is drawn, as a running average (seconds): the engine
    // hands pictures over that much before their moment.
    double Lag() const { return lag; }
    // Called with each picture once it is drawn: for measuring what reaches the screen.
    void Watch(std::function<void(const AVFrame *)> drawn) { watcher = std::move(drawn); }

protected:
    // Releases the current picture and keeps `next` converted to one of `formats` (ending
    // with -1; the first is the conversion target). The video path hands over pictures in
    // the format of the surface it was set up for; a setting changed since then can still
    // send the other kind, and reading those planes as this surface's layout would overrun
    // them.
    void Keep(AVFrame *next, const int *formats);
    // Paint handed a picture over; a paint that drew it ends.
    void Handed();
    void Drawn();

    AVFrame *frame = nullptr;
    int pictureWidth = 0; // stored by Show
    int pictureHeight = 0;

private:
    std::function<void(const AVFrame *)> watcher;
    qint64 handedAt = -1; // ns, of the picture not yet drawn
    double lag = 0;
    SwsContext *scaler = nullptr; // kept between pictures for the rare converted stream
};
