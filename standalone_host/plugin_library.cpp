// A plug-in library loaded by path, with its entry point.

#include <dlfcn.h>

#include <stdexcept>

#include "standalone_host/standalone_host.h"

namespace qm::standalone {

// Opens a plug-in library by path and looks up its entry point, throwing when either step fails.
// The destructor closes the library again, so the entry pointer must not be called once this
// object is gone.
Plugin_Library::Plugin_Library(const std::string& path) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw std::runtime_error("cannot load plug-in library " + path + ": " + (why ? why : "unknown reason"));
    }
    void* symbol = dlsym(handle, MORVANE_ENTRY_POINT_NAME);
    if (symbol == nullptr) {
        // A throwing constructor gets no destructor call, so the library is closed here.
        dlclose(handle);
        throw std::runtime_error("plug-in library " + path + " does not export " MORVANE_ENTRY_POINT_NAME);
    }
    entry = reinterpret_cast<PF_FilterProc>(symbol);
}

Plugin_Library::~Plugin_Library() { dlclose(handle); }

}  // namespace qm::standalone
