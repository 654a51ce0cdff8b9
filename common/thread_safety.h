#pragma once
// Which mutex guards which data, said so the compiler can check it: clang's thread-safety analysis
// (-Wthread-safety, run by scripts/sanitize.sh) reads these annotations; under gcc they expand to
// nothing and are documentation the code must still match.
//
//   zq::Mutex mutex;
//   int count ZQ_GUARDED_BY(mutex) = 0;
//   void bump() { zq::MutexLock lock(mutex); ++count; }
//
// std::mutex itself carries no annotation in libstdc++, hence the two small wrappers below.
#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define ZQ_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ZQ_THREAD_ANNOTATION(x)
#endif

#define ZQ_CAPABILITY(x) ZQ_THREAD_ANNOTATION(capability(x))
#define ZQ_SCOPED_CAPABILITY ZQ_THREAD_ANNOTATION(scoped_lockable)
#define ZQ_GUARDED_BY(x) ZQ_THREAD_ANNOTATION(guarded_by(x))
#define ZQ_REQUIRES(...) ZQ_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ZQ_EXCLUDES(...) ZQ_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ZQ_ACQUIRE(...) ZQ_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ZQ_RELEASE(...) ZQ_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

namespace zq {

// A std::mutex the analysis knows as a capability.
class ZQ_CAPABILITY("mutex") Mutex {
public:
    void lock() ZQ_ACQUIRE() { mutex_.lock(); }
    void unlock() ZQ_RELEASE() { mutex_.unlock(); }

private:
    friend class MutexLock;
    std::mutex mutex_;
};

// Holds a Mutex for its scope (or until unlock()). Waiting on a condition variable releases the
// mutex meanwhile and holds it again when the predicate is checked and when the wait returns;
// write the predicate as a lambda marked ZQ_REQUIRES(the mutex) when it reads guarded data.
class ZQ_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex &mutex) ZQ_ACQUIRE(mutex) : lock_(mutex.mutex_) {}
    ~MutexLock() ZQ_RELEASE() {}
    MutexLock(const MutexLock &) = delete;
    MutexLock &operator=(const MutexLock &) = delete;

    void unlock() ZQ_RELEASE() { lock_.unlock(); }

    template <typename Predicate>
    void wait(std::condition_variable &condition, Predicate ready)
    {
        condition.wait(lock_, ready);
    }
    template <typename Predicate>
    bool waitFor(std::condition_variable &condition, std::chrono::milliseconds timeout, Predicate ready)
    {
        return condition.wait_for(lock_, timeout, ready);
    }

private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace zq
