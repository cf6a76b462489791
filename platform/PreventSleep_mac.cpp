/*
 * Builds the IOKit pair: create takes a no-display-sleep assertion named by the reason, and
 * release drops it by its id.
 */
#include "platform/PreventSleep.h"

#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/pwr_mgt/IOPMLib.h>

Platform::SleepAssertion Platform::NativeSleepAssertion()
{
    SleepAssertion api;
    api.create = [](const QString &reason, uint32_t *id) {
        CFStringRef text = reason.toCFString();
        IOPMAssertionID aid = 0;
        const IOReturn result =
            IOPMAssertionCreateWithName(kIOPMAssertionTypeNoDisplaySleep, kIOPMAssertionLevelOn, text, &aid);
        CFRelease(text);
        *id = aid;
        // A failing IOKit code passes through as a nonzero result, so the guard counts the
        // assertion as not held.
        return result == kIOReturnSuccess ? 0 : int(result);
    };
    api.release = [](uint32_t id) { IOPMAssertionRelease(IOPMAssertionID(id)); };
    return api;
}
