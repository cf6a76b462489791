#include "exam/WQuestion.h"

#include "exam/LImage.h"
#include "ui/Language.h"
#include "ui/Style.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFileInfo>
#include <QGridLayout>
#include <QJsonArray>
#include <QLabel>
#include <QRadioButton>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <cstdlib>

namespace {
// The picture named by a question, read only from inside the course's data folder.
QPixmap Picture(const QDir &folder, const QString &name)
{
    const QString root = QDir::cleanPath(folder.absolutePath());
    const QString path = QDir::cleanPath(folder.absoluteFilePath(name));
    if (name.isEmpty() || !path.startsWith(root + QLatin1Char('/')))
        return {};
    return QPixmap(path);
}
}

WQuestion::WQuestion(int number, const QJsonObject &question, const QDir &dataFolder)
    : id(QByteArray::fromHex(question.value(QLatin1String("_id")).toString().toLatin1())),
      group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("question"));
    // The dotted rule between questions is drawn from the style sheet.
    setAttribute(Qt::WA_StyledBackground);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 20, 0, 20);
    box->setSpacing(15);

    text = new QLabel(QStringLiteral("<div>") + ContentMarked(QString::number(number) + QStringLiteral(". ") +
                      question.value(QLatin1String("desc")).toString()) + QStringLiteral("</div>"));
    text->setWordWrap(true);
    box->addWidget(text);

    if (question.contains(QLatin1String("img")))
        box->addWidget(new LImage(Picture(dataFolder, question.value(QLatin1String("img")).toString())), 0,
                       Qt::AlignHCenter);

    auto *answers = new QWidget;
    answers->setObjectName(QStringLiteral("answers"));
    grid = new QGridLayout(answers);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    const QJsonArray opts = question.value(QLatin1String("opts")).toArray();
    const QList<int> cells = Arrangement(opts.size());
    for (int i = 0; i < opts.size(); ++i) {
        auto *cell = new QWidget;
        auto *row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *button = new QRadioButton;
        button->setFixedWidth(20);
        // The choice's text stands in a label of its own beside the button.
        button->setAccessibleName(QTextDocumentFragment::fromHtml(opts.at(i).toString()).toPlainText());
        group->addButton(button, i);
        auto *label = new QLabel(QStringLiteral("<div>") + ContentMarked(opts.at(i).toString()) +
                                 QStringLiteral("</div>"));
        label->setWordWrap(true);
        if (i == 0)
            label->setObjectName(QStringLiteral("answer"));
        row->addWidget(button);
        row->addWidget(label);
        grid->addWidget(cell, cells.at(i) / 2, cells.at(i) % 2);
    }
    box->addWidget(answers);

    // Course content: in Persian laid out as the page around it, as always; in English in the
    // direction of its own text, so that a Persian question keeps its choices beside their
    // buttons on the right.
    const bool rightToLeft = QTextDocumentFragment::fromHtml(question.value(QLatin1String("desc")).toString())
                                 .toPlainText()
                                 .isRightToLeft();
    Language::Texts(this, [this, rightToLeft] {
        setLayoutDirection(Language::Current() == Language::Persian || rightToLeft ? Qt::RightToLeft
                                                                                   : Qt::LeftToRight);
    });
}

QList<int> WQuestion::Arrangement(int choices)
{
    const int cells = qMax(4, choices);
    QList<int> positions;
    for (int p = 0; p < cells; ++p)
        positions.append(p);
    for (int k = 0; k < cells - 1; ++k)
        positions.swapItemsAt(k, k + std::rand() % (cells - k));
    return positions.mid(0, qMax(0, choices));
}

void WQuestion::Clear()
{
    // An exclusive group keeps one button checked; only a non-exclusive one lets go of all.
    group->setExclusive(false);
    for (QAbstractButton *button : group->buttons())
        button->setChecked(false);
    group->setExclusive(true);
}

int WQuestion::Chosen() const
{
    return group->checkedId();
}
