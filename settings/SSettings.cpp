/*
 * Builds the settings pane: a form of sections for general, night download, network, video and
 * audio settings, ending with a database reset button. Each control starts from the value stored
 * in the global CONFS and writes changes back through a CONFS setter. All visible text is set
 * inside Language::Texts callbacks rather than at construction. The night-download hours also go
 * to the SDownloads list through Set(start, end), and the pane keeps the chosen start hour so that
 * a later change of the end hour can send both. The constructor creates CONFS before any section
 * reads it, and the sections appear in the order their Init methods run.
 */
#include "settings/SSettings.h"

#include "downloads/SDownloads.h"
#include "player/SoundOutput.h"
#include "store/Configs.h"
#include "ui/BButton.h"
#include "ui/LElide.h"
#include "ui/Language.h"
#include "ui/WDialog.h"
#include "view/WSlider.h"

#include <BuildConfig.h>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QUrl>

namespace {
QLabel *Heading(bool first)
{
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("sect"));
    // Every heading after the first gets 15 pixels above it, which separates the sections.
    label->setContentsMargins(0, first ? 0 : 15, 0, 5);
    return label;
}

QLabel *Warning()
{
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("error"));
    // Word wrap lets a long warning break over several lines within the pane's width.
    label->setWordWrap(true);
    return label;
}

QComboBox *Combo(const QStringList &items)
{
    auto *box = new QComboBox;
    box->addItems(items);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The list is laid out left to right whatever the application's direction is.
    box->setLayoutDirection(Qt::LeftToRight);
    return box;
}
}

SSettings::SSettings(SDownloads *list) : downloads(list)
{
    // Every other component reads the settings through CONFS; it must exist before anything here.
    if (!CONFS)
        CONFS = new Configs; // lives for the whole process
    help = new BButton(QStringLiteral("help"), QString(), 18, 30);
    // The title and the help tooltip are set here; every later text in this pane is set the same
    // way.
    Language::Texts(this, [this] {
        title->SetText(tr("Settings"));
        help->setToolTip(tr("Settings Help"));
    });
    titleRow->addWidget(help);
    connect(help, &QPushButton::clicked, this, [] {
        // The help page's path is appended to the build's help site.
        QDesktopServices::openUrl(QUrl(QLatin1String(Build::HelpSite) + QLatin1String("player/help/setting")));
    });

    auto *form = new QFormLayout(content);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setContentsMargins(15, 15, 15, 15);
    form->setHorizontalSpacing(20);
    form->setVerticalSpacing(10);
    form->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);

    InitGeneral(form);
    InitDownload(form);
    InitNetwork(form);
    InitVideo(form);
    InitAudio(form);
    InitActions(form);
    // The empty spacer is the form's last item.
    form->addItem(new QSpacerItem(0, 0));
}

void SSettings::InitGeneral(QFormLayout *form)
{
    QLabel *heading = Heading(true);
    form->addRow(heading);
    language = Combo({});
    // Each language is named in its own script, so a learner who cannot read the other finds it.
    language->addItem(QStringLiteral("فارسی"), int(Language::Persian));
    language->addItem(QStringLiteral("English"), int(Language::English));
    // English shows at index 1, and any other stored language shows Persian at index 0.
    language->setCurrentIndex(CONFS->lang == Language::English ? 1 : 0);
    auto *languageLabel = new QLabel;
    languageLabel->setBuddy(language);
    // activated fires only on a user's choice, not on the setCurrentIndex calls, so the stored
    // language is written only when the user picks one. It is stored first and then applied.
    connect(language, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        const auto chosen = Language::Lang(language->itemData(index).toInt());
        CONFS->Lang(chosen);
        Language::Set(chosen);
    });
    form->addRow(languageLabel, language);
    cont = new QCheckBox;
    cont->setChecked(CONFS->cont);
    connect(cont, &QCheckBox::toggled, this, [](bool on) { CONFS->Cont(on); });
    form->addRow(cont);
    focus = new QCheckBox;
    focus->setChecked(CONFS->pause);
    connect(focus, &QCheckBox::toggled, this, [](bool on) { CONFS->Pause(on); });
    form->addRow(focus);
    notePause = new QCheckBox;
    notePause->setChecked(CONFS->notePause);
    connect(notePause, &QCheckBox::toggled, this, [](bool on) { CONFS->NotePause(on); });
    form->addRow(notePause);
    noteCaptions = new QCheckBox;
    noteCaptions->setChecked(CONFS->noteCaptions);
    connect(noteCaptions, &QCheckBox::toggled, this, [](bool on) { CONFS->NoteCaptions(on); });
    form->addRow(noteCaptions);
    // Older Persian caption files are written in the Arabic Windows code page and say nothing
    // of it; a file that is not UTF-8 is read as that anyway, unless the learner says otherwise.
    charset = Combo({});
    // The automatic entry starts with no text, which the texts callback below fills in; its data
    // "Auto" is what gets stored.
    charset->addItem(QString(), QStringLiteral("Auto"));
    charset->addItem(QStringLiteral("UTF-8"), QStringLiteral("UTF-8"));
    charset->addItem(QStringLiteral("Windows-1256"), QStringLiteral("WINDOWS-1256"));
    // A code page set outside this list stays in effect, and shows.
    const QString stored = CONFS->CaptionCharset();
    // MatchFixedString compares without regard to case, so a stored "windows-1256" finds the
    // listed entry. A stored "ISO-8859-6" is not found, so it is added as a fourth entry and
    // selected.
    if (!stored.isEmpty() && charset->findData(stored, Qt::UserRole, Qt::MatchFixedString) < 0)
        charset->addItem(stored, stored);
    // An empty stored value matches nothing and falls back to index 0, the automatic entry.
    charset->setCurrentIndex(qMax(0, charset->findData(stored, Qt::UserRole, Qt::MatchFixedString)));
    auto *charsetLabel = new QLabel;
    charsetLabel->setBuddy(charset);
    // activated again, so setting the index during construction writes nothing.
    connect(charset, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { CONFS->CaptionCharset(charset->itemData(index).toString()); });
    // The name above the list: beside it, the longest name of a code page would not fit the pane.
    form->addRow(charsetLabel);
    form->addRow(charset);
    Language::Texts(this, [=] {
        charset->setItemText(0, tr("Automatic"));
        charsetLabel->setText(tr("Caption Encoding"));
        charset->setAccessibleName(tr("Caption Encoding"));
        heading->setText(tr("General Settings"));
        languageLabel->setText(tr("Interface Language"));
        // A switch by key shows here too.
        language->setCurrentIndex(language->findData(int(Language::Current())));
        language->setAccessibleName(tr("Interface Language"));
        cont->setText(tr("Continue Playback"));
        focus->setText(tr("Pause on Focus Lost"));
        notePause->setText(tr("Pause While Typing a Note"));
        noteCaptions->setText(tr("Captions in Notes Export"));
    });
}

void SSettings::InitDownload(QFormLayout *form)
{
    QLabel *heading = Heading(false);
    form->addRow(heading);
    // "Off" followed by the hours 0 through 23 makes 25 entries.
    QStringList hours{QStringLiteral("Off")};
    for (int hour = 0; hour < 24; ++hour)
        hours << QString::number(hour);
    from = Combo(hours);
    auto *fromLabel = new QLabel;
    form->addRow(fromLabel, from);

    tillForm = new QWidget;
    auto *sub = new QFormLayout(tillForm);
    sub->setContentsMargins(0, 0, 0, 0);
    sub->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    sub->setHorizontalSpacing(20);
    sub->setVerticalSpacing(10);
    sub->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    auto *tillLabel = new QLabel;
    tillLabel->setFixedWidth(70);
    till = Combo({});
    sub->addRow(tillLabel, till);
    dlWarn = Warning();
    sub->addRow(dlWarn);
    tillForm->hide();
    form->addRow(tillForm);
    Language::Texts(this, [=] {
        heading->setText(tr("Night Download"));
        fromLabel->setText(tr("From"));
        tillLabel->setText(tr("Till"));
        dlWarn->setText(QStringLiteral("<div>") + tr("Dl Warn.") + QStringLiteral("</div>"));
    });

    // Filled first, so that the filling itself changes nothing; the stored hour then goes
    // through the same handler as a choice of the user.
    connect(from, &QComboBox::currentTextChanged, this, &SSettings::From);
    const int stored = CONFS->dlfrom;
    // A stored value outside 0..23 (for example -1, meaning off) leaves "Off" current and only
    // tells the download list that it is off. A valid hour goes through From because the signal is
    // already connected.
    if (stored < 0 || stored > 23)
        downloads->Set(-1, 0);
    else
        from->setCurrentText(QString::number(stored));
    // Connected only after the stored hour is loaded, so the loading does not reach Till.
    connect(till, &QComboBox::currentTextChanged, this, &SSettings::Till);
}

void SSettings::From(const QString &text)
{
    // Switching off stores -1, hides the end-hour row, forgets the start and tells the download
    // list to stop.
    if (text == QLatin1String("Off")) {
        CONFS->DlFrom(-1);
        tillForm->hide();
        start = -1;
        downloads->Set(-1, 0);
        return;
    }
    const int hour = text.toInt();
    CONFS->DlFrom(hour);
    tillForm->show();
    // Blocks Till while the list is cleared and refilled, so it cannot store a half-built choice.
    const QSignalBlocker quiet(till);
    till->clear();
    // For a start of 22 the end hours offered are 23 and 24.
    for (int end = hour + 1; end <= 24; ++end)
        till->addItem(QString::number(end));
    // The window ends after it starts, on the same day.
    const int end = qBound(hour + 1, int(CONFS->dltill), 24);
    // A stored end of 5 with a start of 22 becomes qBound(23, 5, 24) = 23, and that value is
    // written back.
    CONFS->DlTill(end);
    till->setCurrentText(QString::number(end));
    // Kept for Till, which receives only the end hour.
    start = hour;
    downloads->Set(start, end);
}

void SSettings::Till(const QString &text)
{
    // An empty text means the list has just been cleared.
    if (text.isEmpty())
        return;
    const int end = text.toInt();
    CONFS->DlTill(end);
    downloads->Set(start, end);
}

void SSettings::InitNetwork(QFormLayout *form)
{
    QLabel *heading = Heading(false);
    form->addRow(heading);
    bufferLabel = new QLabel;
    low = new QCheckBox;
    bufferLabel->setFixedWidth(70);
    buffer = new WSlider(1, 99, CONFS->cache);
    buffer->setLayoutDirection(Qt::LeftToRight);
    Language::Texts(this, [=] {
        heading->setText(tr("Network Settings"));
        buffer->setAccessibleName(tr("Buffer"));
        // Rebuilding the label here puts the current value into the new language.
        Buffer(buffer->value());
        low->setText(tr("Download Low Complexity File"));
    });
    // valueChanged updates the label at every step of a drag, while the value is stored only when
    // the slider is released.
    connect(buffer, &QSlider::valueChanged, this, &SSettings::Buffer);
    // Stored once the user lets go, not at every step of a drag.
    connect(buffer, &QSlider::sliderReleased, this, [this] { CONFS->Cache(buffer->value()); });
    form->addRow(bufferLabel, buffer);

    low->setChecked(CONFS->low);
    connect(low, &QCheckBox::toggled, this, [](bool on) { CONFS->Low(on); });
    form->addRow(low);
}

void SSettings::Buffer(int value)
{
    // A value of 40 shows as "Buffer 40MB" in English.
    bufferLabel->setText(tr("Buffer") + QLatin1Char(' ') + QString::number(value) + QStringLiteral("MB"));
}

void SSettings::InitVideo(QFormLayout *form)
{
    QLabel *heading = Heading(false);
    form->addRow(heading);
    gpu = new QCheckBox;
    gpu->setChecked(CONFS->gpu);
    form->addRow(gpu);
    gpuWarn = Warning();
    // The warning is visible only while GPU rendering is checked.
    gpuWarn->setVisible(gpu->isChecked());
    form->addRow(gpuWarn);
    connect(gpu, &QCheckBox::toggled, this, [this](bool on) {
        CONFS->Gpu(on);
        gpuWarn->setVisible(on);
    });

    auto *group = new QGroupBox;
    group->setFlat(true);
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(25);
    // The three buttons store qualities 1, 2 and 3, which are High, Medium and Low.
    for (int i = 0; i < 3; ++i) {
        quality[i] = new QRadioButton;
        row->addWidget(quality[i]);
        // clicked, not toggled: a click on the checked button writes its number again.
        connect(quality[i], &QRadioButton::clicked, this, [i] { CONFS->Quality(i + 1); });
    }
    row->addStretch();
    // A stored value outside 1..3 is clamped for display only (0 shows High, 7 shows Low) and is
    // not written back.
    quality[qBound(1, int(CONFS->quality), 3) - 1]->setChecked(true);
    auto *qualityLabel = new QLabel;
    form->addRow(qualityLabel, group);
    Language::Texts(this, [=] {
        heading->setText(tr("Video Settings"));
        gpu->setText(tr("Render Video Using GPU"));
        gpuWarn->setText(QStringLiteral("<div>") + tr("Gpu Warn.") + QStringLiteral("</div>"));
        quality[0]->setText(tr("High"));
        quality[1]->setText(tr("Medium"));
        quality[2]->setText(tr("Low"));
        qualityLabel->setText(tr("Quality"));
    });
}

void SSettings::InitAudio(QFormLayout *form)
{
    QLabel *heading = Heading(false);
    form->addRow(heading);

    // The first entry is Configs' name for the default device, followed by the name of each
    // output.
    QStringList devices{Configs::DefaultDevice()};
    for (const SoundDevice &output : SoundDevice::Outputs())
        devices << output.name();
    device = Combo(devices);
    device->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // A device that is gone leaves the first entry, and nothing is written for it.
    device->setCurrentIndex(qMax(device->findText(CONFS->ADevice()), 0));
    // Connected after the initial index is set, so that selection is not written back.
    connect(device, &QComboBox::currentTextChanged, this, [](const QString &text) { CONFS->ADevice(text); });
    auto *deviceLabel = new QLabel;
    form->addRow(deviceLabel, device);

    sample = Combo({QStringLiteral("Auto"), QStringLiteral("Float"), QStringLiteral("Int16"), QStringLiteral("Int32"),
                    QStringLiteral("UInt8")});
    // A stored sample type that is not listed shows as "Auto".
    sample->setCurrentIndex(qMax(sample->findText(CONFS->ASample()), 0));
    connect(sample, &QComboBox::currentTextChanged, this, [](const QString &text) { CONFS->ASample(text); });
    auto *sampleLabel = new QLabel;
    form->addRow(sampleLabel, sample);

    rate = Combo({QStringLiteral("Auto"), QStringLiteral("48000"), QStringLiteral("44100"), QStringLiteral("32000"),
                  QStringLiteral("24000"), QStringLiteral("22050"), QStringLiteral("16000"), QStringLiteral("12000"),
                  QStringLiteral("11025"), QStringLiteral("8000")});
    const int stored = CONFS->arate;
    // 0 means automatic. A stored rate that is not listed, such as 96000, shows "Auto" but stays
    // stored until the user picks another rate.
    rate->setCurrentIndex(stored == 0 ? 0 : qMax(rate->findText(QString::number(stored)), 0));
    connect(rate, &QComboBox::currentTextChanged, this, [](const QString &text) {
        // "Auto" is stored as 0, and every other entry as its number.
        CONFS->ARate(text == QLatin1String("Auto") ? 0 : text.toInt());
    });
    auto *rateLabel = new QLabel;
    form->addRow(rateLabel, rate);

    mono = new QCheckBox;
    // The stored value is an int, and any nonzero value counts as mono.
    mono->setChecked(CONFS->amono != 0);
    connect(mono, &QCheckBox::toggled, this, [](bool on) { CONFS->AMono(on ? 1 : 0); });
    form->addRow(mono);
    Language::Texts(this, [=] {
        heading->setText(tr("Audio Settings"));
        deviceLabel->setText(tr("Device"));
        sampleLabel->setText(tr("Sample Type"));
        rateLabel->setText(tr("Sample Rate"));
        mono->setText(tr("Mono Audio"));
    });
}

void SSettings::InitActions(QFormLayout *form)
{
    reset = new QPushButton;
    Language::Texts(reset, [this] { reset->setText(tr("Reset Database")); });
    reset->setObjectName(QStringLiteral("reset"));
    reset->setFlat(true);
    reset->setCursor(Qt::PointingHandCursor);
    // The dialog is given this pane as its parent. Its "Reset DB" button is bound to
    // Configs::Reset, and "Cancel" is bound to nothing.
    connect(reset, &QPushButton::clicked, this, [this] {
        (new WDialog(this))
            ->Button(tr("Cancel"))
            ->Button(QStringLiteral("Reset DB"), &Configs::Reset)
            ->Message(tr("Reset Database?"));
    });
    form->addRow(reset);
}
