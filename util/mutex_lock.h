// Recursive POSIX mutexes and a scoped lock for them.
#pragma once

#include <pthread.h>

namespace qm {

// Initialises `mutex` as a recursive POSIX mutex, so the thread that holds it may
// lock it again without deadlock.
inline void init_recursive_mutex(pthread_mutex_t& mutex) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

// Holds a POSIX mutex for the lifetime of the object.
class Mutex_Lock {
public:
    explicit Mutex_Lock(pthread_mutex_t& mutex) : mutex(mutex) { pthread_mutex_lock(&mutex); }
    ~Mutex_Lock() { pthread_mutex_unlock(&mutex); }
    Mutex_Lock(const Mutex_Lock&) = delete;
    Mutex_Lock& operator=(const Mutex_Lock&) = delete;

private:
    pthread_mutex_t& mutex;
};

}  // namespace qm
