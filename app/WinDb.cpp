/*
 * Sets up the window's database at start-up and reports its faults. InitDb opens the file in the
 * app-data folder, reads its layout version, and then creates the layout, imports into it, or, for
 * a version it does not know, keeps progress, notes and captions in session-only tables. DbError
 * stores the fault and shows one reset dialog at a time.
 */
#include "app/Win.h"
#include "store/Configs.h"
#include "store/Schema.h"
#include "ui/WDialog.h"

#include <QDir>
#include <QStandardPaths>

bool Win::InitDb()
{
    QDir dir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // The folder may not exist on a first run, and the database file cannot be opened in a missing
    // folder.
    dir.mkpath(QStringLiteral("."));
    QSqlError error;
    if (!Store::Schema::Open(dir.absoluteFilePath(QStringLiteral("dv5.db")), &error))
        return DbError(error);

    int version = 0;
    if (!Store::Schema::Version(&version, &error))
        return DbError(error);
    // Version 0 marks a file with no layout yet, so it is created here and then takes the same
    // import as version 1.
    if (version == 0) {
        created = true;
        Store::Schema::Create();
    } else if (version != 1) {
        otherVersion = true;
        Store::Schema::Extras(true); // another layout: its file stays unchanged, and no import
        Store::Schema::SessionProgress();
        Store::Schema::SessionNotes();
        Store::Schema::SessionCaptions();
        return true;
    }
    Store::Schema::Import(dir);
    Store::Schema::Extras(false);
    return true;
}

bool Win::SessionOnly(const QString &table)
{
    return Store::Schema::SessionOnly(table);
}

bool Win::DbError(const QSqlError &error)
{
    // With no fault it returns false and shows nothing, so callers can return its result directly.
    if (error.type() == QSqlError::NoError)
        return false;
    dbError = error;
    // One dialog says it: at start-up the set-up and the course list meet the same fault.
    const WDialog *shown = findChild<WDialog *>(QStringLiteral("DbError"), Qt::FindDirectChildrenOnly);
    if (shown && shown->isVisible())
        return true;
    auto *dialog = new WDialog(this);
    dialog->setObjectName(QStringLiteral("DbError"));
    dialog->Button(tr("Reset APP"), &Configs::Reset)
        ->Message(QStringLiteral("<div>") + tr("DB %1 Error.").arg(int(error.type())) + QStringLiteral("</div></div>") +
                  error.text() + QStringLiteral("</div>"));
    return true;
}
