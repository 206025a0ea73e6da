/*
 * Tests loadPlugins' scan of a folder and the registry it fills. The tests cover which entries are
 * tried, how a missing, non-folder or unreadable path is reported, which modules are refused and
 * unmapped again, how a nameless module and a shared id are handled, and the limit of 256 entries.
 * Each test scans a PluginDir and checks the captured stderr log, often line for line. The
 * PluginDir destructor empties the registry, so every test starts from an empty one.
 */
#include "app/plugins/plugins.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "app/plugins/plugin_dir.h"

namespace vt {
namespace {

using test::moduleIsLoaded;
using test::PluginDir;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Returns everything loadPlugins wrote to stderr during the scan.
std::string scan(const PluginDir& dir) {
    CaptureStderr();
    loadPlugins(dir.dir().c_str());
    return GetCapturedStderr();
}

// Only names ending in lowercase ".so" that are regular files, or links to one, are tried. So
// "upper.SO", "simple.so.txt", "notes.txt", the folder, the link to it and the dangling link are
// all passed over. "gain.so" is followed to "gain.so.1", which is not tried under its own name.
TEST(Plugins, RegularFilesEndingInSoAndLinksToThemAreTried) {
    PluginDir dir;
    dir.add("simple", "simple.so");
    dir.add("simple", "upper.SO");
    dir.add("simple", "simple.so.txt");
    test::writeBytes(dir.file("notes.txt"), "hello", 5);
    test::writeBytes(dir.file(".so"), "not a library", 13);  // the bare suffix is a candidate too
    std::filesystem::create_directory(dir.file("folder.so"));
    std::filesystem::create_directory_symlink(dir.file("folder.so"), dir.file("folder_link.so"));
    // The link's target is never created.
    std::filesystem::create_symlink(dir.file("gone.so.1"), dir.file("dangling.so"));
    const std::string target = dir.add("gain", "gain.so.1");
    std::filesystem::create_symlink(target, dir.file("gain.so"));

    std::string log = scan(dir);
    // The two that load are "simple.so" and the "gain.so" link; ".so" is tried and fails.
    EXPECT_EQ(pluginRegistry().count, 2);
    EXPECT_TRUE(contains(log, "info: Loaded plugin: 'Simple' (id: test.simple)\n")) << log;
    EXPECT_TRUE(contains(log, "info: Loaded plugin: 'Test Gain' (id: test.gain)\n")) << log;
    // The system loader's own reason.
    EXPECT_TRUE(contains(log, "warning: Failed to load plugin '.so': " + dir.file(".so") + ": file too short\n"))
        << log;
    // Three lines in all: nothing else was tried.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
}

TEST(Plugins, AFolderPathThatIsMissingNotAFolderOrUnreadableIsSkippedWithItsReason) {
    PluginDir dir;
    const std::string missing = dir.file("plugins");
    const std::string file = dir.file("plugins_file");
    test::writeBytes(file, "x", 1);
    const std::string locked = dir.file("locked");
    std::filesystem::create_directory(locked);
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // The locked case is added below only when access really is denied.
    const bool can_lock = ::access(locked.c_str(), R_OK) != 0;  // not when the tests run as root

    struct Case {
        std::string path, line;
    };
    std::vector<Case> cases = {
        {missing, "info: Plugin directory '" + missing + "' not found, skipping\n"},
        {file, "warning: Plugin directory '" + file + "' is not a folder, skipping\n"},
    };
    if (can_lock)
        cases.push_back({locked, "warning: Plugin directory '" + locked + "' cannot be read (Permission denied), skipping\n"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CaptureStderr();
        loadPlugins(c.path.c_str());
        EXPECT_EQ(GetCapturedStderr(), c.line);
        // The registry counts as initialised even when the scan skipped the folder.
        EXPECT_TRUE(pluginRegistry().initialised);
        EXPECT_EQ(pluginRegistry().count, 0);
    }
    // Access is given back so that the scratch folder can be removed.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// Modules the host refuses: each gets its lines, is not registered and is
// unloaded again.
TEST(Plugins, RefusedModulesAreLoggedAndUnloaded) {
    struct Case {
        const char* module;
        const char* specific;  // the line before the generic one, after "warning: Plugin '<path>'"
        const char* error;
    };
    // "specific" is null when no line comes before the generic one, as for "null_id".
    const Case cases[] = {
        {"no_export", " missing 'plugin_get_descriptor' symbol", "MissingSymbol"},
        {"abi_one", " has incompatible ABI version 1 (expected 2)", "IncompatibleVersion"},
        {"null_id", nullptr, "NoPluginId"},
        {"null_descriptor", " returned no descriptor", "InvalidDescriptor"},
        {"too_many_ports", " has an invalid descriptor: port count 33 exceeds 32", "InvalidDescriptor"},
        {"too_many_widgets", " has an invalid descriptor: widget count 65 exceeds 64", "InvalidDescriptor"},
        {"bad_port_kind", " has an invalid descriptor: port 0 has unknown kind 10", "InvalidDescriptor"},
        {"bad_widget_kind", " has an invalid descriptor: widget 0 has unknown kind 7", "InvalidDescriptor"},
        {"widget_outside_state",
         " has an invalid descriptor: widget 0 value at offset 13 lies outside the state size 16",
         "InvalidDescriptor"},
        // A lamp shows the bool at its offset, so that too must lie inside.
        {"lamp_outside_state",
         " has an invalid descriptor: widget 0 value at offset 16 lies outside the state size 16",
         "InvalidDescriptor"},
        {"params_outside_state", " has an invalid descriptor: parameter size 17 exceeds the state size 16",
         "InvalidDescriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // A fresh folder per case, so the registry is emptied between cases.
        PluginDir dir;
        std::string path = dir.add(c.module);
        std::string log = scan(dir);
        // The generic line names only the file, while the specific line names the full path.
        std::string generic =
            "warning: Failed to load plugin '" + std::string(c.module) + ".so': error." + c.error + "\n";
        if (c.specific)
            EXPECT_EQ(log, "warning: Plugin '" + path + "'" + c.specific + "\n" + generic);
        else
            EXPECT_EQ(log, generic);
        EXPECT_EQ(pluginRegistry().count, 0);
        // A refused module is unmapped again, not just left out of the registry.
        EXPECT_FALSE(moduleIsLoaded(path));
    }
}

TEST(Plugins, NamelessModuleLoadsAsUnknown) {
    PluginDir dir;
    dir.add("no_name");
    // A null name is logged as 'Unknown', while the id still comes from the descriptor.
    EXPECT_EQ(scan(dir), "info: Loaded plugin: 'Unknown' (id: test.simple)\n");
    ASSERT_EQ(pluginRegistry().count, 1);
    const PluginRegistryEntry& e = pluginRegistry().entries[0];
    EXPECT_TRUE(e.in_use);
    EXPECT_EQ(e.descriptor->name, nullptr);
    EXPECT_STREQ(e.id, "test.simple");
}

TEST(Plugins, SharedIdMapsToTheModuleLoadedLaterAndIsLoggedWithBothFiles) {
    PluginDir dir;
    std::string a = dir.add("simple", "a.so");
    std::string b = dir.add("no_name", "b.so");
    std::string log = scan(dir);
    ASSERT_EQ(pluginRegistry().count, 2);
    // The scan order is the folder's; the later one is named last.
    const std::string first = pluginFileName(0), second = pluginFileName(1);
    EXPECT_TRUE(contains(log, "warning: Plugins '" + first + "' and '" + second + "' share the id 'test.simple'; '" +
                                  second + "' is used\n"))
        << log;
    // The earlier entry stays in use, but the id lookup gives the later index.
    EXPECT_TRUE(pluginRegistry().entries[0].in_use);
    EXPECT_EQ(pluginIndexForId("test.simple"), 1);
    EXPECT_EQ(pluginIndexForId("test.other"), std::nullopt);

    // Unloading clears the count, marks the registry uninitialised, empties the id lookup and
    // unmaps both modules.
    unloadPlugins();
    EXPECT_EQ(pluginRegistry().count, 0);
    EXPECT_FALSE(pluginRegistry().initialised);
    EXPECT_EQ(pluginIndexForId("test.simple"), std::nullopt);
    EXPECT_FALSE(moduleIsLoaded(a));
    EXPECT_FALSE(moduleIsLoaded(b));
}

TEST(Plugins, TheModuleAfterTheLast256IsRefused) {
    PluginDir dir;
    // Hard links to one copy: the system loader maps that file once and the
    // scan stays quick under a sanitizer, while each name is its own module
    // to the registry.
    const std::string one = dir.add("simple", "m0.so");
    // m0 plus m1..m256 gives 257 names, one more than the registry holds.
    for (int i = 1; i < 257; ++i) std::filesystem::create_hard_link(one, dir.file("m" + std::to_string(i) + ".so"));
    std::string log = scan(dir);
    EXPECT_EQ(pluginRegistry().count, 256);
    auto lines = [&](const std::string& part) {
        size_t n = 0;
        // Counts each occurrence, searching on from one past the last match.
        for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(lines("info: Loaded plugin: "), 256u);
    // Every module after the first repeats the id test.simple, so 256 loads give 255 shared-id
    // warnings. The 257th is refused with one line: 512 lines in all.
    EXPECT_EQ(lines("' share the id 'test.simple'"), 255u);
    EXPECT_EQ(lines("': error.TooManyPlugins\n"), 1u);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 256 + 255 + 1);
}

}  // namespace
}  // namespace vt
