/*
 * PreventSleep goes to the test guard when one is set, else to a native guard built on first use.
 * Set creates an assertion only while none is held, releases a held one once, and retries creation
 * on the next play after a failure.
 */
#include "platform/PreventSleep.h"

namespace Platform {
namespace {
SleepGuard *override = nullptr;

SleepGuard &Native()
{
    static SleepGuard guard(NativeSleepAssertion());
    return guard;
}
}

void SleepGuard::Set(bool playing)
{
    if (playing) {
        if (result == 0)
            return; // one assertion is enough
        result = api.create ? api.create(QStringLiteral("Palying Video"), &aid) : -1;
    } else if (result == 0) {
        if (api.release)
            api.release(aid);
        result = -1;
    }
}

void SetSleepGuard(SleepGuard *guard)
{
    override = guard;
}

}

void PreventSleep(bool playing)
{
    (Platform::override ? *Platform::override : Platform::Native()).Set(playing);
}
