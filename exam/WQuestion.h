#pragma once
#include <QByteArray>
#include <QDir>
#include <QJsonObject>
#include <QList>
#include <QWidget>

class QButtonGroup;
class QGridLayout;
class QLabel;

// One exam question: its text, an optional picture and its choices in random cells of a
// two-column grid. The button ids are the choices' indices in "opts"; 0 is the correct one.
class WQuestion : public QWidget
{
    Q_OBJECT
public:
    WQuestion(int number, const QJsonObject &question, const QDir &dataFolder);

    // Unchecks every choice.
    void Clear();
    // The index of the chosen choice, -1 when none is chosen.
    int Chosen() const;

    // The grid cell of every choice, by index: a random arrangement of max(4, choices) cells,
    // filled in rows of two, so that a question with more choices shows all of them.
    static QList<int> Arrangement(int choices);

    QByteArray Id() const { return id; }
    QButtonGroup *Group() const { return group; }
    QGridLayout *Grid() const { return grid; }
    QLabel *Text() const { return text; }

private:
    QByteArray id;
    QButtonGroup *group;
    QGridLayout *grid;
    QLabel *text;
};
