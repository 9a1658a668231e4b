// One instance per process of a class.
#pragma once

namespace qm {

// One instance of T per process, created on first use under the language's
// thread-safe static initialisation and destroyed at exit or library unload.
template <class T>
class Singleton {
public:
    static T& instance() {
        static T object;
        return object;
    }
};

}  // namespace qm
