#pragma once
#include <QChar>
#include <QObject>
#include <QString>
#include <Qt>
#include <functional>

class QTranslator;
class QWidget;

// The interface language: its catalogue, its direction and the marks that keep a label of
// digits or Latin letters in that direction. Course content is not the interface: it keeps
// the direction of its own text whatever the language.
namespace Language {
enum Lang { Persian = 0, English = 1 };

Lang Current();
// Right to left for Persian, left to right for English.
Qt::LayoutDirection Direction();
// The right-to-left mark in Persian, the left-to-right mark in English.
QChar Mark();

// Loads the language's catalogue into the application's one translator (made on the first
// call) and installs it again, so that Qt sends LanguageChange to every widget: each one that
// shows texts sets them again, and every widget given to Follow takes the new direction at
// once. Nothing happens when `lang` is already in use and installed.
QTranslator *Set(Lang lang);

// The widget's layout direction is the interface's, now and after every switch.
void Follow(QWidget *widget);

// Runs `set` now and again right after every switch, for as long as `owner` lives: the place
// for a widget's texts that are set once (captions, tooltips, accessible names).
void Texts(QObject *owner, const std::function<void()> &set);
// Runs `then` right after every switch, for as long as `owner` lives: a list rebuilt when shown
// is rebuilt if it is on screen.
void Switched(QObject *owner, const std::function<void()> &then);
}

// Emits Changed once the new catalogue is installed and the followers are turned.
class LanguageSignal : public QObject
{
    Q_OBJECT
public:
    static LanguageSignal *Instance();
signals:
    void Changed();
};

// A label that starts with digits or Latin letters (a share, a size, a numbered question) is laid
// out in the interface's direction only when it starts with that direction's mark.
inline QString DirMarked(const QString &text)
{
    return Language::Mark() + text;
}

// Course content (a question, its options) that starts with digits or Latin letters: in Persian
// it is marked right to left as the pages around it are; in English it keeps the direction of
// its first letter.
inline QString ContentMarked(const QString &text)
{
    return Language::Current() == Language::Persian ? QChar(0x200F) + text : text;
}
