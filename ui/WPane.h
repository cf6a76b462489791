#pragma once
#include "ui/LElide.h"

#include <QWidget>

class BButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class WLoad;

// The frame every side-bar pane shares: a coloured header with a back button and a title
// over a scrolling content area. A pane that rebuilds its contents replaces `content`.
class WPane : public QWidget
{
    Q_OBJECT
public:
    WPane();

    // Puts `fresh` (or a new plain widget) into the scroll area as the content widget; the
    // old one is deleted later, as a click on one of its rows may still be on the stack.
    QWidget *Renew(QWidget *fresh = nullptr);

    QWidget *head;    // the title row
    QWidget *content; // inside the scroll area
    QVBoxLayout *root;
    QVBoxLayout *header;
    QHBoxLayout *titleRow;
    LElide *title; // elided to 220 pixels
    BButton *back;
    QScrollArea *scroll;
    QWidget *headFrame; // "SHead": holds the title row and, in a searchable pane, the search row
};

// A pane with a search box. The search runs 1.5 s after the last keystroke; meanwhile a
// spinner stands in for the list.
class WSPane : public WPane
{
    Q_OBJECT
public:
    WSPane();

    // Empties the box (without starting a search) and shows the title row again.
    void CloseSearch();

    // Filters the pane's rows; the query is lower case and empty shows everything.
    virtual void Search(const QString &query) = 0;

    QWidget *searchRow;
    QLineEdit *edit;
    WLoad *spinner;
    QTimer *timer;
    BButton *searchButton;
    BButton *closeButton;

private:
    void Edited();
    void Run();
};
