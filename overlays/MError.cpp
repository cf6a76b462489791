#include "overlays/MError.h"
#include "overlays/Panel.h"
#include "player/ErrorCodes.h"
#include "ui/Language.h"

#include <BuildConfig.h>
#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QVBoxLayout>

namespace {

enum Action { NoAction = 0, Redownload = 1, Retry = 2, Exam = 4, Support = 8 };
enum Fill { FillNone, FillSub, FillTextSub }; // what fills the message's placeholders

struct Row
{
    int code;
    const char *key;
    Fill fill;
    bool bar;
    int actions;
    const char *caption; // null: the row has no help link
    const char *anchor;  // "%1" takes the sub-code
};

const char UpdateCaption[] = QT_TRANSLATE_NOOP("MError", "App DL");
const char UpdateAnchor[] = "../#p%1";

// The three codes of UpdateKey take the update form and codes from PlaybackFirst on the
// playback row; codes missing here fall back to the raiser's text or to the unknown-error
// message.
const Row Rows[] = {
    {ErrorCode::Network, QT_TRANSLATE_NOOP("MError", "App Net %1."), FillSub, true, NoAction,
     QT_TRANSLATE_NOOP("MError", "Net Help"), "errors#net%1"},
    {ErrorCode::Audio, QT_TRANSLATE_NOOP("MError", "App Aduio %1."), FillSub, true, NoAction,
     QT_TRANSLATE_NOOP("MError", "Err Help"), "settings#aud-err"},
    {ErrorCode::ExamNotPassed, QT_TRANSLATE_NOOP("MError", "App Exam."), FillNone, true, Exam, nullptr, nullptr},
    {ErrorCode::FileOpen, QT_TRANSLATE_NOOP("MError", "File Open %1."), FillSub, true, Retry, "Err Help",
     "errors#fopen"},
    {ErrorCode::FileRead, QT_TRANSLATE_NOOP("MError", "File Read %1."), FillSub, true, Retry, "Err Help",
     "errors#fread"},
    {ErrorCode::FileWrite, QT_TRANSLATE_NOOP("MError", "File Write %1."), FillSub, true, Retry, "Err Help",
     "errors#fwrite"},
    {ErrorCode::FileSpace, QT_TRANSLATE_NOOP("MError", "File Space %1 < %2."), FillTextSub, true, Retry,
     "Err Help", "errors#fspace"},
    {ErrorCode::HostUnknown, QT_TRANSLATE_NOOP("MError", "DL Unknown."), FillNone, false, NoAction, nullptr,
     nullptr},
    {ErrorCode::HostIncomplete, QT_TRANSLATE_NOOP("MError", "DL Incomplete."), FillNone, false, NoAction, nullptr,
     nullptr},
    {ErrorCode::HostExpired, QT_TRANSLATE_NOOP("MError", "DL Expired."), FillNone, true, Support, nullptr, nullptr},
    {ErrorCode::HostLimited, QT_TRANSLATE_NOOP("MError", "DL Limited."), FillNone, true, Support, nullptr, nullptr},
};

const char *UpdateKey(int code)
{
    switch (code) {
    case ErrorCode::UpdateAvailable: return QT_TRANSLATE_NOOP("MError", "App UpNew.");
    case ErrorCode::UpdateRequired: return QT_TRANSLATE_NOOP("MError", "App UpReq.");
    case ErrorCode::HostUpdateRequired: return QT_TRANSLATE_NOOP("MError", "DL UpReq.");
    default: return nullptr;
    }
}

const Row *Find(int code)
{
    for (const Row &row : Rows)
        if (row.code == code)
            return &row;
    return nullptr;
}

QPushButton *Button(const QString &caption, QWidget *parent, QHBoxLayout *box)
{
    auto *button = new QPushButton(caption, parent);
    box->addWidget(button);
    return button;
}

} // namespace

namespace {
// The overlay as a screen reader meets it: an alert that says its message, so that it is read
// out when it appears.
class AlertAccessible : public QAccessibleWidget
{
public:
    explicit AlertAccessible(MError *overlay) : QAccessibleWidget(overlay, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return QTextDocumentFragment::fromHtml(static_cast<MError *>(widget())->MessageLabel()->text()).toPlainText();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *AlertFactory(const QString &className, QObject *object)
{
    return className == QLatin1String("MError") ? new AlertAccessible(static_cast<MError *>(object)) : nullptr;
}
}

MError::MError(QWidget *parent)
    : QFrame(parent),
      errorIcon(QIcon(QStringLiteral(":/img/error.svg")).pixmap(80, 80)),
      noticeIcon(QIcon(QStringLiteral(":/img/errory.svg")).pixmap(80, 80))
{
    static const bool spoken = [] {
        QAccessible::installFactory(AlertFactory);
        return true;
    }();
    Q_UNUSED(spoken)
    QVBoxLayout *box = CentredPanel(this);
    QWidget *panel = box->parentWidget();

    icon = new QLabel(panel);
    icon->setPixmap(errorIcon);
    box->addWidget(icon, 0, Qt::AlignHCenter);

    message = new QLabel(panel);
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("font-size: 14px"));
    message->setAlignment(Qt::AlignCenter);
    // A raiser's own text is shown as it stands, never read as markup.
    message->setTextFormat(Qt::PlainText);
    box->addWidget(message);

    foot = new QWidget(panel);
    foot->setObjectName(QStringLiteral("Foot"));
    auto *footBox = new QHBoxLayout(foot);
    footBox->setContentsMargins(5, 0, 5, 0);
    // The one-pixel gaps between the buttons let the black of "Btns" show as separators.
    auto *buttons = new QWidget(foot);
    buttons->setObjectName(QStringLiteral("Btns"));
    buttons->setCursor(Qt::PointingHandCursor);
    footBox->addWidget(buttons);
    auto *buttonBox = new QHBoxLayout(buttons);
    buttonBox->setContentsMargins(0, 0, 0, 0);
    buttonBox->setSpacing(1);
    redownload = Button(QString(), buttons, buttonBox);
    retry = Button(QString(), buttons, buttonBox);
    exam = Button(QString(), buttons, buttonBox);
    support = Button(QString(), buttons, buttonBox);
    link = Button(QString(), buttons, buttonBox);
    connect(link, &QPushButton::clicked, this, &MError::Link);
    box->addWidget(foot);
    box->addStretch(1);
    Language::Texts(this, [this] {
        redownload->setText(tr("Redownload"));
        retry->setText(tr("Retry"));
        exam->setText(tr("Go to Exam"));
        support->setText(tr("Support"));
        // The message on screen is said again in the new language.
        if (isVisible())
            Show(shownCode, shownSub, shownText);
    });
}

void MError::Show(int code, int sub, const QString &text)
{
    // Hiding leaves the whole last row in place, icon included.
    if (code == ErrorCode::None) {
        hide();
        return;
    }
    icon->setPixmap(code == ErrorCode::UpdateAvailable ? noticeIcon : errorIcon);
    shownCode = code;
    shownSub = sub;
    shownText = text;

    if (const char *key = UpdateKey(code)) {
        ShowUp(tr(key));
        return;
    }

    const Row *row = Find(code);
    int actions = NoAction;
    bool bar = false;
    QString shown;
    if (row) {
        bar = row->bar;
        actions = row->actions;
        // One multi-argument fill, so that a "%2" inside the drive name stays as it is.
        switch (row->fill) {
        case FillNone: shown = tr(row->key); break;
        case FillSub: shown = tr(row->key).arg(sub); break;
        case FillTextSub: shown = tr(row->key).arg(text, QString::number(sub)); break;
        }
    } else if (code >= ErrorCode::PlaybackFirst) {
        bar = true;
        actions = Redownload | Retry;
        // The engine's codes are negative library errors; widened so that INT_MIN negates.
        shown = tr("App Play %1.").arg(QString::number(code) + QLatin1Char('-')
                                       + QString::number(-static_cast<qint64>(sub)));
    } else if (!text.isEmpty()) {
        shown = text;
    } else {
        shown = tr("Unknown Error %1-%2.").arg(QString::number(code), QString::number(sub));
    }

    foot->setVisible(bar);
    message->setText(shown);
    link->hide();
    redownload->setVisible(actions & Redownload);
    retry->setVisible(actions & Retry);
    exam->setVisible(actions & Exam);
    support->setVisible(actions & Support);
    show();
    Announce();
    if (row && row->caption) {
        link->setText(tr(row->caption));
        link->show();
        anchor = QString::fromLatin1(row->anchor);
        if (anchor.contains(QLatin1String("%1")))
            anchor = anchor.arg(sub);
    }
}

void MError::ShowUp(const QString &text)
{
    foot->show();
    message->setText(text);
    redownload->hide();
    retry->hide();
    exam->hide();
    support->hide();
    link->setText(tr(UpdateCaption));
    link->show();
    anchor = QString::fromLatin1(UpdateAnchor).arg(2);
    show();
    Announce();
}

void MError::Announce()
{
    // A new message on an overlay already up is read out too.
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void MError::Link()
{
    QDesktopServices::openUrl(QUrl(QLatin1String(Build::HelpSite) + QLatin1String("player/help/")
                                   + anchor));
}
