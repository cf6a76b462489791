// A course built from its three pieces as the contents pane builds it: the input is a JSON
// array [course document, item list, learner record]; a piece of the wrong kind is empty.
#include "course/SCourse.h"
#include "course/WContent.h"
#include "tests/fuzz/Fuzz.h"

#include <QEvent>
#include <QJsonDocument>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::App();
    static QTemporaryDir storage;
    static SCourse *pane = new SCourse;

    const QJsonArray pieces = QJsonDocument::fromJson(Fuzz::Bytes(data, size)).array();
    pane->Course(QDir(storage.path()), pieces.at(0).toObject(), pieces.at(1).toArray(), pieces.at(2).toObject());
    // What a learner does with a built course: search it, then clear the search.
    for (WContent *content : pane->Contents())
        if (!content->name.isEmpty()) {
            pane->Search(content->name.left(3).toLower());
            break;
        }
    pane->Search(QString());
    // The previous course's rows are deleted later; do it now so inputs do not pile up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
