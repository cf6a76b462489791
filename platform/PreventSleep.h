#pragma once
#include <QString>
#include <cstdint>
#include <functional>

// Keeps the display awake while media plays. At most one assertion is held at a time.
void PreventSleep(bool playing);

namespace Platform {

// The system call pair behind PreventSleep: create returns 0 on success and fills the id.
struct SleepAssertion
{
    std::function<int(const QString &reason, uint32_t *id)> create;
    std::function<void(uint32_t id)> release;
};

// This platform's implementation (IOKit on macOS, the freedesktop screen saver elsewhere).
SleepAssertion NativeSleepAssertion();

// The state behind PreventSleep: the last assertion's id and its creation result.
class SleepGuard
{
public:
    explicit SleepGuard(SleepAssertion assertion) : api(std::move(assertion)) {}
    void Set(bool playing);
    bool Held() const { return result == 0; }

private:
    SleepAssertion api;
    uint32_t aid = 0;
    int result = -1; // -1: nothing created yet or released
};

// Replaces the guard PreventSleep uses (tests); null restores the native one.
void SetSleepGuard(SleepGuard *guard);

}
