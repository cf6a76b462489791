/*
 * Keeps the interface language in one file-level value, starting as Persian, and derives the
 * direction and mark from it. Set swaps the catalogue inside a single translator, turns every
 * follower widget, then emits the shared signal that Texts and Switched connect their callbacks
 * to.
 */
#include "ui/Language.h"

#include <QApplication>
#include <QPointer>
#include <QTranslator>
#include <QWidget>

namespace {
Language::Lang current = Language::Persian;
QPointer<QTranslator> translator;
// The dynamic property Follow sets on a widget; Set scans all widgets for it.
const char FollowsLanguage[] = "osmiraFollowsLanguage";
}

namespace Language {

Lang Current()
{
    return current;
}

Qt::LayoutDirection Direction()
{
    return current == English ? Qt::LeftToRight : Qt::RightToLeft;
}

QChar Mark()
{
    return current == English ? QChar(0x200E) : QChar(0x200F);
}

QTranslator *Set(Lang lang)
{
    const bool changed = lang != current;
    // The first call finds no translator, so even Persian, already current, gets its catalogue
    // loaded.
    if (translator && !changed)
        return translator;
    current = lang;
    if (!translator)
        translator = new QTranslator(QCoreApplication::instance()); // freed with the application
    else
        QCoreApplication::removeTranslator(translator);
    // Compiled in: both are always there.
    static_cast<void>(translator->load(lang == English ? QStringLiteral(":/qm/en.qm") : QStringLiteral(":/qm/fa.qm")));
    QCoreApplication::installTranslator(translator);
    if (changed) {
        // Directions turn before Changed is emitted, so every callback already sees the new
        // direction.
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets)
            if (widget->property(FollowsLanguage).toBool())
                widget->setLayoutDirection(Direction());
        emit LanguageSignal::Instance()->Changed();
    }
    return translator;
}

void Texts(QObject *owner, const std::function<void()> &set)
{
    set();
    Switched(owner, set);
}

void Switched(QObject *owner, const std::function<void()> &then)
{
    QObject::connect(LanguageSignal::Instance(), &LanguageSignal::Changed, owner, then);
}

void Follow(QWidget *widget)
{
    widget->setProperty(FollowsLanguage, true);
    widget->setLayoutDirection(Direction());
}

}

LanguageSignal *LanguageSignal::Instance()
{
    static LanguageSignal *one = new LanguageSignal; // lives as long as the process
    return one;
}
