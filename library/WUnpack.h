#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class WLoad;

// The progress of a package being unpacked: the spinner with its percentage, the bytes done
// and in all, and a "Cancel" button. Modal, in the message dialog's look. Interface thread only.
class WUnpack : public QDialog
{
    Q_OBJECT
public:
    explicit WUnpack(QWidget *parent);

    WLoad *Spinner() const { return load; }
    QLabel *Bytes() const { return bytes; }
    QPushButton *CancelButton() const { return cancel; }

    // The text of the bytes line, e.g. "512 MB of 1,024 MB".
    static QString Text(qint64 done, qint64 total);

public slots:
    void Progress(qint64 done, qint64 total);

signals:
    void Cancelled();

protected:
    // Escape cancels too, and the dialog stays until the work has ended.
    void reject() override;

private:
    WLoad *load;
    QLabel *title;
    QLabel *bytes;
    QPushButton *cancel;
};
