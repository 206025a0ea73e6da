#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "nodes/common/test_files.h"
#include "app/plugins/plugins.h"

namespace vt::test {

// A scratch "plugins" folder filled with copies of the test modules. The
// registry is emptied again when it goes.
struct PluginDir : ScratchDir {
    ~PluginDir() { unloadPlugins(); }

    // Copies the test module `module` into the folder under `as`.
    std::string add(const std::string& module, const std::string& as) {
        std::string to = file(as);
        std::filesystem::copy_file(std::string(VT_TEST_PLUGIN_DIR) + "/" + module + ".so", to,
                                   std::filesystem::copy_options::overwrite_existing);
        return to;
    }
    std::string add(const std::string& module) { return add(module, module + ".so"); }

    std::string dir() const { return path.string(); }

    // Copies `module` in and scans the folder, keeping the log lines out of
    // the test's output.
    void loadWith(const std::string& module) {
        add(module);
        testing::internal::CaptureStderr();
        loadPlugins(dir().c_str());
        testing::internal::GetCapturedStderr();
    }
};

// Whether the library at `path` is still mapped into the process.
inline bool moduleIsLoaded(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

}  // namespace vt::test
