/*
 * Opens a plug-in library and fills the caller's table with its entry points, all or none: on
 * failure only the error text is written.
 */
#include <dlfcn.h>

#include "host/host.h"

namespace host {

bool load_module(const std::string& path, Exports* exports, std::string* error) {
    // RTLD_NOW makes an unresolved function symbol fail here, not at a later call.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        *error = dlerror();
        return false;
    }
    Exports e;
    e.getFilterInfo = reinterpret_cast<decltype(e.getFilterInfo)>(dlsym(module, "GetFilterInfo"));
    e.checkImageFormat = reinterpret_cast<decltype(e.checkImageFormat)>(dlsym(module, "CheckImageFormat"));
    e.getFileInfo = reinterpret_cast<decltype(e.getFileInfo)>(dlsym(module, "GetFileInfo"));
    e.loadImageData = reinterpret_cast<decltype(e.loadImageData)>(dlsym(module, "LoadImageData"));
    if (!e.getFilterInfo || !e.checkImageFormat || !e.getFileInfo || !e.loadImageData) {
        *error = path + " does not export the four plug-in functions";
        dlclose(module);
        return false;
    }
    *exports = e;
    // The module stays open, because the pointers just handed out lead into its code.
    return true;
}

}  // namespace host
