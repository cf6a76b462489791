#pragma once
#include "ui/WPane.h"

class BButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class SDownloads;
class WSlider;

// The settings pane. It owns the creation of the settings store: CONFS exists once it is
// built. Each control shows a stored value and writes it back when the user changes it;
// only the download window acts at once, on the download list.
class SSettings : public WPane
{
    Q_OBJECT
public:
    // The downloads pane hears about a changed download window.
    explicit SSettings(SDownloads *downloads);

    BButton *help;
    QComboBox *language; // the interface language, switched at once
    QCheckBox *cont;
    QCheckBox *focus;
    QCheckBox *notePause = nullptr;
    QCheckBox *noteCaptions = nullptr;
    QComboBox *charset = nullptr; // the text encoding of caption files
    QComboBox *from;
    QWidget *tillForm; // "Till" and its warning, shown while a start hour is chosen
    QComboBox *till;
    QLabel *dlWarn;
    QLabel *bufferLabel;
    WSlider *buffer;
    QCheckBox *low;
    QCheckBox *gpu;
    QLabel *gpuWarn;
    QRadioButton *quality[3]; // high, medium, low
    QComboBox *device;
    QComboBox *sample;
    QComboBox *rate;
    QCheckBox *mono;
    QPushButton *reset;

private:
    void InitGeneral(QFormLayout *form);
    void InitDownload(QFormLayout *form);
    void InitNetwork(QFormLayout *form);
    void InitVideo(QFormLayout *form);
    void InitAudio(QFormLayout *form);
    void InitActions(QFormLayout *form);

    void From(const QString &text);
    void Till(const QString &text);
    void Buffer(int value);

    SDownloads *downloads;
    int start = -1; // the chosen start hour of the download window
};
