// The body of an update-check reply ("minimum-latest").
#include "server/CourseServer.h"
#include "tests/fuzz/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const CourseServer::Builds builds = CourseServer::ParseBuilds(Fuzz::Bytes(data, size));
    // Judge is tried three ways on the same parsed builds: without its second argument, then with
    // 0, then with 28.
    CourseServer::Judge(builds);
    CourseServer::Judge(builds, 0);
    CourseServer::Judge(builds, 28);
    return 0;
}
