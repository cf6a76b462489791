#pragma once
#include <QByteArray>
#include <QWidget>

class BButton;
class LElide;
class QHBoxLayout;
class QLabel;
class SDownloads;
class WLoad;

// One queued file in the download list: its name, its progress in percent, a spinner while
// it downloads, an error icon that explains the last failure, and a delete button.
class WDownload : public QWidget
{
    Q_OBJECT
public:
    WDownload(SDownloads *owner, qint64 id, const QByteArray &lid, const QByteArray &cid, const QByteArray &mid,
              int low, qint64 size, const QString &name);

    // A report of the worker: the percentage, and the error when `code` is not 0.
    void Update(double progress, int code, int sub);
    // -1: interrupted (eligible again); positive: failed until the errors are reset.
    void Error(int code, int sub);
    // Spinner turning while downloading, hidden while not.
    void Pause(bool paused);
    // Back to eligible, without the icon.
    void Clear();

    SDownloads *owner;
    const qint64 id;
    const QByteArray lid;
    const QByteArray cid;
    const QByteArray mid;
    const int low;
    const qint64 size;
    int error = 0; // 0 none, -1 interrupted, else the code of the last failure
    int errorSub = 0;

    BButton *remove;
    LElide *name;
    QLabel *percent;
    QLabel *icon = nullptr; // created on first use
    WLoad *spinner = nullptr; // created on first use

private:
    // The words of a failure's code, for the error icon's tooltip.
    static QString Tip(int code, int sub);
    QHBoxLayout *box;
};
