#pragma once
#include "ui/Language.h"

#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;
class Win;

namespace Test {

// What a learner reads on screen: every visible widget's text, tooltip, accessible name and
// description, window title, placeholder, and the texts of its actions; a label that elides
// gives its whole text.
struct Shown
{
    QString where; // class and object name, for the failure message
    QString text;
};
QList<Shown> VisibleTexts(const QWidget *root);

// The texts a course brings (names, descriptions, questions, caption lines), read from the
// package folder's course.json and caption files; they keep their own language.
QSet<QString> CourseTexts(const QString &folder);

// The texts on screen that belong to the other interface language: Persian letters outside
// the course's texts in English; in Persian, an English text of the catalogue (or a key left
// untranslated) where the Persian catalogue has another text. Empty when all is well.
QStringList OtherLanguage(const QWidget *root, Language::Lang lang, const QSet<QString> &course);

// Chooses the language with the settings pane's control, as a learner does.
void ChooseLanguage(Win *win, Language::Lang lang);

}
