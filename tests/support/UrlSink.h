#pragma once
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace Test {

// Stands in for the system browser and file manager: register it with
// QDesktopServices::setUrlHandler(scheme, &sink, "Open") and it records every address the
// program asks the desktop to open, instead of starting anything.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;

    // The addresses as text, in the order they were opened.
    QStringList Texts() const
    {
        QStringList texts;
        for (const QUrl &url : opened)
            texts << url.toString();
        return texts;
    }

public slots:
    void Open(const QUrl &url) { opened << url; }
};

}
