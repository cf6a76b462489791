// The body of a course-refresh reply from the course server.
#include "server/CourseServer.h"
#include "tests/fuzz/Fuzz.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const CourseServer::RefreshReply reply = CourseServer::ParseRefresh(Fuzz::Bytes(data, size));
    if (!reply.ok)
        return 0;
    // What the session controller keeps of a reply: the stamp's halves and the three pieces.
    CourseServer::StampEcho(reply.stamp);
    CourseServer::DocumentStamp(reply.stamp);
    QJsonDocument(reply.info).toJson();
    QJsonDocument(reply.data).toJson();
    QJsonDocument(reply.learner).toJson();
    return 0;
}
