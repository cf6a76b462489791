#pragma once
#include <QTextBrowser>
#include <QVector>

class QResizeEvent;
class WText;

// The text view: a text item's HTML page, right to left, over the player area, with its
// pictures shrunk to the view's width. Interface thread only.
class MText : public QTextBrowser
{
    Q_OBJECT
public:
    explicit MText(QWidget *parent);

    void Show(WText *text);

    // The format property that caches a picture's natural width in pixels (0: not read yet).
    static constexpr int NaturalWidth = 0x100000;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Only files inside the page's own folder: nothing else is read for a page.
    QVariant loadResource(int type, const QUrl &name) override;

private:
    void Fit();
    // The local file a resource name stands for, when it lies inside `folder` (links
    // resolved); empty otherwise.
    QString Inside(const QUrl &name) const;

    QString folder; // canonical; empty while no page with a folder is shown

    // Image fragments of the current document, by range: applying a format may merge or
    // split fragments, while the characters themselves stay where they are.
    struct Picture
    {
        int position;
        int length;
    };
    QVector<Picture> pictures;
};
