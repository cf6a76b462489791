#pragma once
#include "ui/WPane.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSqlRecord>

class QVBoxLayout;

class BButton;
class QLabel;
class QPushButton;
class CourseHost;

// The course list: the side bar's home pane, one row per stored course, the course opened
// last on top.
class SCourses : public WSPane
{
    Q_OBJECT
public:
    explicit SCourses(CourseHost *host);

    // Rebuilds the list from the database and shows the pane; true when a course is listed.
    // An empty library still shows the pane with a short note, so its header buttons stay
    // within reach; a failed query leaves it hidden.
    bool Show();
    // Disables and hides the pane: rows ignore clicks while a course is being opened.
    void Hide();
    void Search(const QString &query) override;

    // Asks for a course package folder and adds it to the library.
    void Add();
    // Builds the rows still waiting; a long library gets its first rows at once and the rest
    // on the next turns of the event loop.
    void Rest();

    CourseHost *host;
    BButton *add;
    BButton *download;
    BButton *setting;
    QLabel *empty = nullptr; // the note shown when the library holds no course

private:
    void More(int batch);

    QVBoxLayout *rows = nullptr;
    QList<QSqlRecord> waiting; // courses listed but not built yet, in list order
    QHash<QByteArray, int> done; // completion of every course, read once per listing
    int generation = 0;        // a new Show() stops the batches of the one before
};

// One course of the list.
class WCourse : public QWidget
{
    Q_OBJECT
public:
    WCourse(CourseHost *host, const QSqlRecord &row);

    // A left click opens the course, a right click or a tap-and-hold the menu; a disabled
    // row ignores them.
    bool event(QEvent *event) override;
    void Menu(const QPoint &globalPosition);

    // Bytes held by the regular, visible files directly inside `folder`.
    static qint64 FolderSize(const QString &folder);

    CourseHost *host;
    QLabel *nameLabel;
    QString name;  // lower case: search text, tooltip and the delete confirmations
    QString title; // as the course has it: every other question that names the course
    QString desc; // lower case, markup included
    QString path;
    QByteArray lid, cid;
    QString page; // the download-page token
    QPushButton *size;
    // The learner's completion of the course, in percent; hidden until known.
    QLabel *done;
    void Done(int percent);

protected:
    // From the keyboard (rows are reached with Tab): Enter or Space opens the course, the
    // menu key its menu, the arrows move to the row above or below.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ShowFolder();
    void ChangeFolder();
};
