#include "app/plugins/plugins.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/error.h"
#include "engine/log.h"
#include "engine/memory.h"

namespace vt {

namespace {

// A state block larger than this is refused, so that no size arithmetic on it
// can wrap.
constexpr uint64_t kMaxStateSize = uint64_t{1} << 30;

bool isModuleName(const char* name) {
    size_t n = std::strlen(name);
    return n >= 3 && std::memcmp(name + n - 3, ".so", 3) == 0;
}

// The file name of each registered module, for the loader's own lines; kept
// beside the registry, which the nodes read.
struct FileName {
    char* text = nullptr;
    size_t len = 0;
};
FileName g_files[kMaxPlugins];

// Only regular files are tried, directly or through a symbolic link (a module
// installed as a link to a versioned file): no folders, no devices.
bool isRegularFile(DIR* dir, const dirent* e) {
    if (e->d_type == DT_REG) return true;
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) return false;
    struct stat st;
    if (fstatat(dirfd(dir), e->d_name, &st, 0) != 0) return false;
    return S_ISREG(st.st_mode);
}

char* copyText(const char* text, size_t len) {
    char* p = processAllocator().make<char>(len + 1);
    if (!p) return nullptr;
    std::memcpy(p, text, len);
    p[len] = 0;
    return p;
}

void freeText(char* p, size_t len) { processAllocator().release(p, len + 1); }

Error invalid(char* why, size_t why_len, const char* fmt, unsigned long long a, unsigned long long b = 0,
              unsigned long long c = 0) {
    if (why && why_len) std::snprintf(why, why_len, fmt, a, b, c);
    return Error::InvalidDescriptor;
}

// Checks that a descriptor fits the records the host builds from it: port and
// widget counts, kinds, every widget value and the saved parameter bytes
// inside the state block. On a misfit `why` receives a short reason.
Error validateDescriptor(const PluginDescriptor* d, char* why, size_t why_len) {
    if (d->port_count > PLUGIN_MAX_PORTS)
        return invalid(why, why_len, "port count %llu exceeds %llu", d->port_count, PLUGIN_MAX_PORTS);
    if (d->widget_count > PLUGIN_MAX_WIDGETS)
        return invalid(why, why_len, "widget count %llu exceeds %llu", d->widget_count, PLUGIN_MAX_WIDGETS);
    if (d->state_size > kMaxStateSize)
        return invalid(why, why_len, "state size %llu exceeds %llu bytes", d->state_size, kMaxStateSize);
    if (d->param_size > d->state_size)
        return invalid(why, why_len, "parameter size %llu exceeds the state size %llu", d->param_size,
                       d->state_size);
    for (unsigned i = 0; i < d->port_count; ++i) {
        if (d->ports[i].kind > PLUGIN_PORT_NOTE_LIST)
            return invalid(why, why_len, "port %llu has unknown kind %llu", i, d->ports[i].kind);
    }
    for (unsigned i = 0; i < d->widget_count; ++i) {
        const PluginWidgetDesc& w = d->widgets[i];
        if (w.kind > PLUGIN_WIDGET_LED)
            return invalid(why, why_len, "widget %llu has unknown kind %llu", i, w.kind);
        const size_t size = pluginWidgetValueSize(w.kind);
        if (size && (w.offset > d->state_size || size > d->state_size - w.offset))
            return invalid(why, why_len, "widget %llu value at offset %llu lies outside the state size %llu", i,
                           w.offset, d->state_size);
    }
    return Error::None;
}

// Loads one module file and registers it under its file name `name`. When
// the system loader refuses the file, its reason is copied to `why`.
Error loadModule(const char* path, const char* name, char* why, size_t why_len) {
    PluginRegistry& reg = pluginRegistry();
    if (reg.count >= kMaxPlugins) return Error::TooManyPlugins;

    dlerror();
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // dlopen gives no error code, only text; a missing file or dependency
        // reads as the system's "no such file" message.
        const char* msg = dlerror();
        std::snprintf(why, why_len, "%s", msg ? msg : "");
        return msg && std::strstr(msg, std::strerror(ENOENT)) ? Error::FileNotFound : Error::Unexpected;
    }
    auto fail = [&](Error e) {
        dlclose(module);
        return e;
    };

    auto get = reinterpret_cast<PluginGetDescriptorFn>(dlsym(module, "plugin_get_descriptor"));
    if (!get) {
        logWarning("Plugin '%s' missing 'plugin_get_descriptor' symbol", path);
        return fail(Error::MissingSymbol);
    }
    const PluginDescriptor* d = get();
    if (!d) {
        logWarning("Plugin '%s' returned no descriptor", path);
        return fail(Error::InvalidDescriptor);
    }
    if (d->abi_version != PLUGIN_ABI_VERSION) {
        logWarning("Plugin '%s' has incompatible ABI version %u (expected %u)", path, d->abi_version,
                   PLUGIN_ABI_VERSION);
        return fail(Error::IncompatibleVersion);
    }
    if (!d->id) return fail(Error::NoPluginId);
    char invalid_why[128];
    if (Error e = validateDescriptor(d, invalid_why, sizeof(invalid_why)); !ok(e)) {
        logWarning("Plugin '%s' has an invalid descriptor: %s", path, invalid_why);
        return fail(e);
    }

    size_t id_len = std::strlen(d->id);
    size_t file_len = std::strlen(name);
    char* id = copyText(d->id, id_len);
    char* file = id ? copyText(name, file_len) : nullptr;
    if (!file) {
        if (id) freeText(id, id_len);
        return fail(Error::OutOfMemory);
    }
    const std::optional<uint16_t> earlier = pluginIndexForId(std::string_view(id, id_len));
    reg.entries[reg.count] = PluginRegistryEntry{d, module, id, id_len, true};
    g_files[reg.count] = {file, file_len};
    reg.count += 1;
    logInfo("Loaded plugin: '%s' (id: %s)", d->name ? d->name : "Unknown", id);
    if (earlier)
        logWarning("Plugins '%s' and '%s' share the id '%s'; '%s' is used", g_files[*earlier].text, name, id,
                   name);
    return Error::None;
}

}  // namespace

const char* pluginFileName(uint16_t index) { return index < kMaxPlugins ? g_files[index].text : nullptr; }

void loadPlugins(const char* dir) {
    PluginRegistry& reg = pluginRegistry();
    reg.initialised = true;
    DIR* listing = opendir(dir);
    if (!listing) {
        if (errno == ENOENT)
            logInfo("Plugin directory '%s' not found, skipping", dir);
        else if (errno == ENOTDIR)
            logWarning("Plugin directory '%s' is not a folder, skipping", dir);
        else
            logWarning("Plugin directory '%s' cannot be read (%s), skipping", dir, std::strerror(errno));
        return;
    }
    size_t dir_len = std::strlen(dir);
    while (const dirent* e = readdir(listing)) {
        if (!isRegularFile(listing, e) || !isModuleName(e->d_name)) continue;
        // dir + "/" + name: always a path, so dlopen never searches the
        // system's library folders for it.
        size_t name_len = std::strlen(e->d_name);
        size_t path_len = dir_len + 1 + name_len;
        char* path = processAllocator().make<char>(path_len + 1);
        if (!path) continue;
        std::memcpy(path, dir, dir_len);
        path[dir_len] = '/';
        std::memcpy(path + dir_len + 1, e->d_name, name_len + 1);
        char why[512] = {};
        if (Error err = loadModule(path, e->d_name, why, sizeof(why)); !ok(err)) {
            if (why[0])
                logWarning("Failed to load plugin '%s': %s", e->d_name, why);
            else
                logWarning("Failed to load plugin '%s': error.%s", e->d_name, errorName(err));
        }
        processAllocator().release(path, path_len + 1);
    }
    closedir(listing);
}

void unloadPlugins() {
    PluginRegistry& reg = pluginRegistry();
    if (!reg.initialised) return;
    for (uint16_t i = 0; i < reg.count; ++i) {
        PluginRegistryEntry& e = reg.entries[i];
        if (!e.in_use) continue;
        dlclose(e.module);
        freeText(e.id, e.id_len);
        freeText(g_files[i].text, g_files[i].len);
        g_files[i] = {};
        e = PluginRegistryEntry{};
    }
    reg.count = 0;
    reg.initialised = false;
}

}  // namespace vt
