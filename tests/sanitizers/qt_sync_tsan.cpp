// ThreadSanitizer builds only: tells TSan about the synchronisation that Qt 5 does inside its
// own uninstrumented library, which TSan cannot see by itself.
//
// - QMutex locks with a futex inside libQt5Core, and QWaitCondition::wait unlocks and relocks
//   the caller's mutex there. The definitions below take the place of Qt's for every caller
//   outside libQt5Core (this program and Qt's other libraries), call Qt's own through the
//   dynamic linker, and annotate the mutex.
// - A queued signal, an invokeMethod or a posted event hands its data to another thread
//   through Qt's event queue, again locked inside libQt5Core. Every hand-off below releases
//   one shared mark, and every event delivered acquires it. That orders more than Qt does
//   (any two events, not only a post and its own delivery), so it can hide a race between two
//   hand-offs, but it never reports one that is not there.
// - QSemaphore counts with a futex there too: a release releases the semaphore's mark, and
//   an acquire that got its count acquires it.
// - QThread::wait returns once the thread has said it finished, again through a lock inside
//   libQt5Core: each thread started from outside releases its own mark as it finishes, and a
//   wait that saw it finish acquires it.
// Qt's calls to itself inside libQt5Core are bound within the library and stay invisible.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QVariant>
#include <QWaitCondition>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>

namespace {

template <typename F>
F Real(const char *symbol)
{
    void *address = dlsym(RTLD_NEXT, symbol);
    if (!address) {
        std::fprintf(stderr, "qt_sync_tsan: %s not found\n", symbol);
        std::abort();
    }
    return reinterpret_cast<F>(address);
}

char handOff; // the mark every hand-off through Qt's event queue releases

void Released() { __tsan_release(&handOff); }

bool Delivered(void **)
{
    __tsan_acquire(&handOff);
    return false; // the event goes on to its receiver
}

[[maybe_unused]] const bool hooked = QInternal::registerCallback(QInternal::EventNotifyCallback, &Delivered);

// A recursive QMutex may be locked again by the thread that holds it.
unsigned Kind(const QMutex *mutex) { return mutex->isRecursive() ? __tsan_mutex_write_reentrant : 0; }

void Unlocked(QMutex *mutex)
{
    __tsan_mutex_pre_unlock(mutex, 0);
    __tsan_mutex_post_unlock(mutex, 0);
}

void Locked(QMutex *mutex)
{
    __tsan_mutex_pre_lock(mutex, Kind(mutex));
    __tsan_mutex_post_lock(mutex, Kind(mutex), 0);
}

} // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = Real<void (*)(QMutex *)>("_ZN6QMutex4lockEv");
    __tsan_mutex_pre_lock(this, Kind(this));
    real(this);
    __tsan_mutex_post_lock(this, Kind(this), 0);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = Real<bool (*)(QMutex *, int)>("_ZN6QMutex7tryLockEi");
    const unsigned kind = Kind(this);
    __tsan_mutex_pre_lock(this, kind | __tsan_mutex_try_lock);
    const bool taken = real(this, timeout);
    __tsan_mutex_post_lock(this, kind | __tsan_mutex_try_lock | (taken ? 0 : __tsan_mutex_try_lock_failed), 0);
    return taken;
}

void QMutex::unlock() noexcept
{
    static const auto real = Real<void (*)(QMutex *)>("_ZN6QMutex6unlockEv");
    __tsan_mutex_pre_unlock(this, 0);
    real(this);
    __tsan_mutex_post_unlock(this, 0);
}

bool QWaitCondition::wait(QMutex *mutex, QDeadlineTimer deadline)
{
    static const auto real = Real<bool (*)(QWaitCondition *, QMutex *, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    if (!mutex)
        return real(this, mutex, deadline);
    Unlocked(mutex);
    const bool woken = real(this, mutex, deadline);
    Locked(mutex);
    return woken;
}

bool QWaitCondition::wait(QMutex *mutex, unsigned long time)
{
    static const auto real =
        Real<bool (*)(QWaitCondition *, QMutex *, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
    if (!mutex)
        return real(this, mutex, time);
    Unlocked(mutex);
    const bool woken = real(this, mutex, time);
    Locked(mutex);
    return woken;
}

void QMetaObject::activate(QObject *sender, const QMetaObject *meta, int index, void **arguments)
{
    static const auto real = Real<void (*)(QObject *, const QMetaObject *, int, void **)>(
        "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    Released();
    real(sender, meta, index, arguments);
}

void QMetaObject::activate(QObject *sender, int index, void **arguments)
{
    static const auto real = Real<void (*)(QObject *, int, void **)>("_ZN11QMetaObject8activateEP7QObjectiPPv");
    Released();
    real(sender, index, arguments);
}

void QMetaObject::activate(QObject *sender, int offset, int index, void **arguments)
{
    static const auto real = Real<void (*)(QObject *, int, int, void **)>("_ZN11QMetaObject8activateEP7QObjectiiPPv");
    Released();
    real(sender, offset, index, arguments);
}

bool QMetaObject::invokeMethodImpl(QObject *object, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type,
                                   void *result)
{
    static const auto real = Real<bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *)>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    Released();
    return real(object, slot, type, result);
}

void QCoreApplication::postEvent(QObject *receiver, QEvent *event, int priority)
{
    static const auto real =
        Real<void (*)(QObject *, QEvent *, int)>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    Released();
    real(receiver, event, priority);
}

void QThread::start(Priority priority)
{
    static const auto real = Real<void (*)(QThread *, Priority)>("_ZN7QThread5startENS_8PriorityE");
    // `finished` is emitted on the thread itself, after run() and before any wait returns.
    static const char *const hookedName = "osmiraTsanFinish";
    if (!property(hookedName).toBool()) {
        setProperty(hookedName, true);
        connect(this, &QThread::finished, this, [this] { __tsan_release(this); }, Qt::DirectConnection);
    }
    real(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto real = Real<bool (*)(QThread *, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool finished = real(this, deadline);
    if (finished)
        __tsan_acquire(this);
    return finished;
}

bool QThread::wait(unsigned long time)
{
    static const auto real = Real<bool (*)(QThread *, unsigned long)>("_ZN7QThread4waitEm");
    const bool finished = real(this, time);
    if (finished)
        __tsan_acquire(this);
    return finished;
}

void QSemaphore::release(int n)
{
    static const auto real = Real<void (*)(QSemaphore *, int)>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    real(this, n);
}

void QSemaphore::acquire(int n)
{
    static const auto real = Real<void (*)(QSemaphore *, int)>("_ZN10QSemaphore7acquireEi");
    real(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    static const auto real = Real<bool (*)(QSemaphore *, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool taken = real(this, n);
    if (taken)
        __tsan_acquire(this);
    return taken;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    static const auto real = Real<bool (*)(QSemaphore *, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool taken = real(this, n, timeout);
    if (taken)
        __tsan_acquire(this);
    return taken;
}
