/*
 * Implements the sliders of the control bar and the volume and rate controls built on them. The
 * seek slider paints its own thin bar: the track with gaps at section starts, the downloaded and
 * played fills, a line of watched runs beneath, a passage band and note ticks above, then the
 * style's handle over all of them. Tooltips and clicks go first to a note mark near the pointer,
 * then to section names, and presses and drags are held to the downloaded fraction set by Limit.
 * WGain and WRate widen on hover to show a slider, and an accessibility factory, installed once,
 * presents them to screen readers as sliders whose values are announced when they change.
 */
#include "view/WSlider.h"

#include "course/ISection.h"
#include "course/Progress.h"
#include "ui/BButton.h"
#include "ui/Language.h"
#include "view/SVGIconEngine.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QToolTip>

int SClickable::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                          QStyleHintReturn *returnData) const
{
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
        return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

// The proxy style is parented to the slider because setStyle does not take ownership; it is freed
// with the slider.
WSlider::WSlider(int minimum, int maximum, int value) : QSlider(Qt::Horizontal)
{
    setFocusPolicy(Qt::NoFocus);
    setRange(minimum, maximum);
    setValue(value);
    auto *style = new SClickable;
    style->setParent(this);
    setStyle(style);
}

void WSlider::Limit(int seconds)
{
    // Stored as a fraction of the range, for example 300 downloaded seconds of a 600-second range
    // gives 0.5; a zero maximum gives 0 instead of dividing by zero.
    limit = maximum() ? double(seconds) / maximum() : 0;
    update();
}

void WSlider::Sections(QList<ISection *> *list)
{
    sections = list;
    update();
}

bool WSlider::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // A note mark near the pointer wins over the section name under it.
        const int mark = NoteNear(help->x());
        if (mark >= 0) {
            // Escaped inside rich text, so markup in a note shows as typed and is never taken
            // for rich text itself; a long note is cut, the pane shows it whole.
            QString text = noteMarks[mark].second;
            if (text.isEmpty())
                text = tr("Bookmark");
            else if (text.size() > 400)
                text = text.left(text.at(399).isHighSurrogate() ? 399 : 400) + QChar(0x2026);
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("<p dir=\"auto\" style=\"white-space: pre-wrap\">") + text.toHtmlEscaped() +
                                   QStringLiteral("</p>"),
                               this);
            return true;
        }
    }
    if (event->type() != QEvent::ToolTip || !sections || sections->isEmpty())
        return QSlider::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    QToolTip::showText(help->globalPos(), QStringLiteral(" ")); // drops a stale name at once
    // Finds the last section starting at or left of the pointer; the loop stops at the first later
    // start, so sections are expected in time order. With span 200, range 100 and starts at 0 and
    // 50, x = 120 passes 50 * 200 / 100 = 100 and names the second section.
    const int span = width() - 2;
    const int range = qMax(maximum(), 1);
    const ISection *candidate = nullptr;
    for (const ISection *section : *sections) {
        if (section->time * span / range > help->x())
            break;
        candidate = section;
    }
    // Left of the first section nothing is named and the blank tip shown above stands.
    if (candidate)
        QToolTip::showText(help->globalPos(), candidate->name, this);
    return true;
}

void WSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    // The bar is two pixels high, centred vertically; the other layers are placed relative to it.
    const int top = h / 2 - 1;
    const double scale = double(w) / qMax(maximum(), 1);
    const int downX = qRound(limit * w);
    const int playX = qRound(value() * scale);

    // One segment: the track up to `last` (inclusive), the downloaded and played parts up to
    // `end` (exclusive).
    const auto segment = [&](int left, int last, int end) {
        if (last >= left)
            painter.fillRect(left, top, last - left + 1, 2, track);
        if (qMin(downX, end) > left)
            painter.fillRect(left, top, qMin(downX, end) - left, 2, downloaded);
        if (qMin(playX, end) > left)
            painter.fillRect(left, top, qMin(playX, end) - left, 2, played);
    };
    int left = 0;
    if (sections)
        for (const ISection *section : *sections) {
            // A section at x = 100 ends the previous track at 98 and its fills before 99, and the
            // next segment starts at 101, so columns 99 and 100 stay blank.
            const int x = qRound(section->time * scale);
            segment(left, x - 2, x - 1);
            left = x + 1; // the two columns before a section start stay empty
        }
    // The last segment reaches the right edge, with fills limited to w.
    segment(left, w - 1, w);

    // Watched runs under the bar, whole units at a time.
    const int units = Progress::Units(maximum());
    const QByteArray map = Progress::Fit(watchedMap, units);
    for (int i = 0; i < units;) {
        // Bit i of the map lives in byte i / 8, lowest bit first.
        if (!(uchar(map[i / 8]) & (1u << (i % 8)))) {
            ++i;
            continue;
        }
        int j = i;
        while (j < units && (uchar(map[j / 8]) & (1u << (j % 8))))
            ++j;
        const int x0 = qRound(i * Progress::Unit * scale);
        // The end is held to the range maximum so a last partial unit does not run past the bar;
        // with 5-second units, bits 2 and 3 set draw from 10 s to 20 s.
        const int x1 = qRound(qMin(j * Progress::Unit, maximum()) * scale);
        painter.fillRect(x0, top + 3, qMax(1, x1 - x0), 1, watched);
        i = j;
    }
    PaintPassage(painter, scale, top);

    PaintNotes(painter, top);

    // The handle is drawn last, over the bar, passage and marks.
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

void WSlider::NoteMarks(const QList<QPair<int, QString>> &marks)
{
    noteMarks = marks;
    update();
}

int WSlider::NoteX(int second) const
{
    // Uses the full width and the same scale as paintEvent, so hit tests match the drawn ticks.
    return qRound(second * double(width()) / qMax(maximum(), 1));
}

int WSlider::NoteNear(int x) const
{
    // Picks the closest mark within 3 pixels; on a tie the earlier mark in the list is kept.
    int best = -1;
    for (int i = 0; i < noteMarks.size(); ++i) {
        const int distance = qAbs(NoteX(noteMarks[i].first) - x);
        if (distance <= 3 && (best < 0 || distance < qAbs(NoteX(noteMarks[best].first) - x)))
            best = i;
    }
    return best;
}

void WSlider::PaintNotes(QPainter &painter, int top)
{
    // A short tick just above the bar, clear of the watched line under it.
    for (const auto &mark : std::as_const(noteMarks)) {
        // A mark at the very end is pulled in so its three-pixel tick stays inside the widget.
        const int x = qMin(NoteX(mark.first), width() - 2);
        painter.fillRect(qMax(0, x - 1), qMax(0, top - 7), 3, 6, noteColor);
    }
}

void WSlider::Passage(double from, double to)
{
    passageFrom = from;
    // An end not after a valid start is dropped: Passage(10, 5) stores -1 and draws only the start
    // mark at 10.
    passageTo = from >= 0 && to > from ? to : -1;
    update();
}

void WSlider::PaintPassage(QPainter &painter, double scale, int top)
{
    if (passageFrom < 0)
        return;
    const int x0 = qRound(passageFrom * scale);
    if (passageTo < 0) {
        // Its start alone: a mark across the bar.
        painter.fillRect(x0 - 1, top - 4, 2, 10, passage);
        return;
    }
    // A band over the bar, taller than it, with its two ends marked.
    const int x1 = qRound(passageTo * scale);
    QColor band = passage;
    // Half transparent so the bar and its fills show through the band.
    band.setAlpha(110);
    painter.fillRect(x0, top - 2, qMax(1, x1 - x0), 6, band);
    painter.fillRect(x0 - 1, top - 4, 2, 10, passage);
    painter.fillRect(x1 - 1, top - 4, 2, 10, passage);
}

void WSlider::Watched(const QByteArray &map)
{
    // An unchanged map skips the repaint.
    if (map == watchedMap)
        return;
    watchedMap = map;
    update();
}

void WSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int mark = NoteNear(event->pos().x());
        if (mark >= 0) {
            // Accepted so the click neither seeks nor reaches the parent.
            event->accept();
            emit NoteClicked(noteMarks[mark].first);
            return;
        }
    }
    // Compares the pointer against the downloaded fraction of the width, so with limit 0.5 on a
    // 400-pixel slider only presses left of 200 seek.
    if (event->pos().x() < width() * limit)
        QSlider::mousePressEvent(event);
    else
        event->accept(); // beyond the downloaded part: nothing to seek to, and no window drag either
}

void WSlider::mouseMoveEvent(QMouseEvent *event)
{
    const double edge = width() * limit;
    if (event->pos().x() <= edge) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    // A drag past the downloaded edge is replayed as a move at the edge, so the handle stops
    // there; only x matters to a horizontal slider.
    QMouseEvent held(event->type(), QPointF(edge, 0), mapToGlobal(QPointF(edge, 0).toPoint()),
                     event->button(), event->buttons(), event->modifiers());
    QSlider::mouseMoveEvent(&held);
    // The caller sees whether the slider took the substitute event.
    event->setAccepted(held.isAccepted());
}

namespace {
// The volume and rate controls as a screen reader meets them: a slider with its value, even
// while the slider itself hides until the pointer comes.
class ControlAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    // The name is asked for each time: the interface language may have changed since.
    ControlAccessible(QWidget *control, WSlider *slider, std::function<QString()> name, std::function<QString()> spoken)
        : QAccessibleWidget(control, QAccessible::Slider), slider(slider), name(std::move(name)),
          spoken(std::move(spoken))
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Hands out the value interface so assistive tools can read and set the slider's value.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        // Both texts come from callbacks at each query, so they follow the current language and
        // value.
        if (kind == QAccessible::Name)
            return name();
        if (kind == QAccessible::Value || kind == QAccessible::Description)
            return spoken();
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return slider->value(); }
    // Setting the value from assistive tools moves the slider, which sends valueChanged like any
    // other move.
    void setCurrentValue(const QVariant &value) override { slider->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider->maximum(); }
    QVariant minimumValue() const override { return slider->minimum(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    WSlider *slider;
    std::function<QString()> name;
    std::function<QString()> spoken;
};

QAccessibleInterface *ControlFactory(const QString &className, QObject *object)
{
    // Qt asks the factory by class name; any other class gets null and falls back to the default
    // interfaces.
    if (className == QLatin1String("WGain")) {
        auto *gain = static_cast<WGain *>(object);
        return new ControlAccessible(gain, gain->slider, [] { return WGain::tr("Volume"); },
                                     [gain] { return QString::number(gain->slider->value()) + QLatin1Char('%'); });
    }
    if (className == QLatin1String("WRate")) {
        auto *rate = static_cast<WRate *>(object);
        return new ControlAccessible(rate, rate->slider, [] { return WRate::tr("Playback Rate"); }, [rate] { return rate->label->text(); });
    }
    return nullptr;
}

// Tells a screen reader of a new value, once the label shows it (the window writes the
// rate's label from the same signal).
void Announce(QWidget *control, WSlider *slider)
{
    QObject::connect(
        slider, &QSlider::valueChanged, control,
        [control](int value) {
            // Reported against the control, the object assistive tools see as the slider, not the
            // hidden inner slider.
            QAccessibleValueChangeEvent changed(control, value);
            QAccessible::updateAccessibility(&changed);
        },
        Qt::QueuedConnection);
}

void InstallFactory()
{
    // The static is initialised once, so many controls install the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(ControlFactory);
        return true;
    }();
    Q_UNUSED(installed)
}
}

WGain::WGain()
{
    InstallFactory();
    setFixedSize(42, 42);
    QFile file(QStringLiteral(":/img/volume.svg"));
    if (file.open(QIODevice::ReadOnly))
        svg = file.readAll();
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    button = new BButton(QStringLiteral("volume"), QString(), 24, 42, 0, 14);
    // Language::Texts sets the tooltip now and again when the language changes, judging by how it
    // is used here.
    Language::Texts(this, [this] { button->setToolTip(tr("Mute/Unmute")); });
    slider = new WSlider(0, 100, 50);
    slider->setFixedHeight(28);
    slider->hide();
    box->addWidget(button);
    box->addWidget(slider);
    connect(button, &QPushButton::clicked, this, &WGain::Toggle);
    // Each value change redraws the speaker icon, including the first move away from the initial
    // 50.
    connect(slider, &QSlider::valueChanged, this, &WGain::Change);
    Announce(this, slider);
}

void WGain::Toggle()
{
    // For example a level of 30 mutes to 0, and 0 unmutes to 50.
    slider->setValue(slider->value() <= 0 ? 50 : 0); // unmuting returns to the middle, not to the old level
}

void WGain::Change(int value)
{
    // The inner wave carries "opacity: 1;" and the outer one "opacity: 0;". Each is replaced
    // where it stands, so a new value that reads like the other marker is never replaced again.
    static const QByteArray marker[2] = {"opacity: 1;", "opacity: 0;"};
    const auto style = [](double opacity) {
        return QByteArrayLiteral("opacity: ") + QByteArray::number(opacity, 'g', 6) + ';';
    };
    // The inner wave reaches full opacity at 50, where the outer starts to fade in: 75 gives 1.5
    // and 0.5, 25 gives 0.5 and -0.5.
    const QByteArray with[2] = {style(value / 50.0), style((value - 50) / 50.0)};
    QByteArray edited = svg;
    const int at[2] = {int(edited.indexOf(marker[0])), int(edited.indexOf(marker[1]))};
    // With markers at 120 and 80, marker 0 is replaced first; if both are missing nothing changes.
    const int first = at[0] > at[1] ? 0 : 1; // the later one first keeps the other's index valid
    for (int i : {first, 1 - first})
        if (at[i] >= 0)
            edited.replace(at[i], marker[i].size(), with[i]);
    // Edits work on a copy, so the loaded svg keeps both markers for the next change.
    button->setIcon(QIcon(new SVGIconEngine(edited)));
}

void WGain::Set(int value, bool relative)
{
    // A relative step adds to the current value and the slider clamps the result, so 95 plus 10
    // gives 100.
    slider->setValue(relative ? slider->value() + value : value);
}

void WGain::enterEvent(EnterEvent *)
{
    // Wide enough to show the button and the revealed slider side by side.
    setFixedWidth(170);
    slider->show();
}

void WGain::leaveEvent(QEvent *)
{
    slider->hide();
    setFixedWidth(42);
    QCoreApplication::processEvents();
}

WRate::WRate(int bottomMargin)
{
    InstallFactory();
    setFixedSize(36, 40);
    auto *box = new QHBoxLayout(this);
    // The bottom margin raises the label within its fixed 40-pixel height.
    box->setContentsMargins(0, 0, 0, bottomMargin);
    slider = new WSlider(0, 35, 5);
    slider->hide();
    label = new QLabel(QStringLiteral("1.0x"));
    label->setStyleSheet(QStringLiteral(
        "background: #DDD; color: #111; border-radius: 3px; font-size: 12px; padding: 2px 3px; font-weight: bold"));
    label->setFixedSize(36, 16);
    box->addWidget(slider);
    box->addWidget(label);
    Announce(this, slider);
}

void WRate::Set(int value, bool relative)
{
    // The slider clamps the result to 0 to 35, so relative steps stop at either end.
    slider->setValue(relative ? slider->value() + value : value);
}

void WRate::enterEvent(EnterEvent *)
{
    // Widens like the volume control so the slider shows beside the label.
    setFixedWidth(170);
    slider->show();
}

void WRate::leaveEvent(QEvent *)
{
    slider->hide();
    setFixedWidth(36);
    QCoreApplication::processEvents();
}
