#include "engine/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "engine/fifo_support.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path dir = fs::temp_directory_path() / ("vt_files_" + std::to_string(::getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }
};

std::string contents(const std::string& path) { return readRegularFile(path, 1 << 20).value_or("<unreadable>"); }
size_t entries(const fs::path& dir) { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }
mode_t modeOf(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

TEST(Files, AtomicWriteReplacesTheOldFileOnlyWhenComplete) {
    TempDir t;
    const std::string path = t.file("a.patch");
    ASSERT_EQ(writeFileAtomically(path, "first"), Error::None);
    ASSERT_EQ(writeFileAtomically(path, "second"), Error::None);
    EXPECT_EQ(contents(path), "second");
    EXPECT_EQ(entries(t.dir), 1u);
    EXPECT_EQ(writeFileAtomically((t.dir / "missing" / "b.patch").string(), "x"), Error::FileNotFound);
    EXPECT_EQ(readRegularFile(t.dir.string(), 100).error(), Error::InvalidFile);
    EXPECT_EQ(readRegularFile(path, 3).error(), Error::FileTooBig);
    EXPECT_EQ(readRegularFile(t.file("none"), 100).error(), Error::FileNotFound);
}

// A file name has at most 255 bytes: one of exactly 255 is written whole,
// one byte more is refused by name, and neither leaves anything else behind.
TEST(Files, ANameAtTheFileSystemsLimitIsWrittenAndALongerOneRefusedByName) {
    TempDir t;
    const std::string at_limit(kMaxFileNameBytes, 'n');
    EXPECT_EQ(writeFileAtomically(t.file(at_limit), "x"), Error::None);
    EXPECT_EQ(contents(t.file(at_limit)), "x");
    EXPECT_EQ(writeFileAtomically(t.file(at_limit + "n"), "x"), Error::NameTooLong);
    EXPECT_EQ(entries(t.dir), 1u);
}

// Only a regular file is read: a folder, a device or a named pipe nobody
// writes to is refused at once, and a link to a regular file is followed.
TEST(Files, ReadersRefuseWhatIsNotARegularFileWithoutWaiting) {
    TempDir t;
    const test::Fifo fifo(t.file("pipe.patch"));
    ASSERT_EQ(writeFileAtomically(t.file("real.patch"), "text"), Error::None);
    fs::create_symlink("real.patch", t.dir / "link.patch");
    const struct {
        std::string path;
        Error want;
    } cases[] = {
        {fifo.path, Error::InvalidFile},
        {t.dir.string(), Error::InvalidFile},
        {"/dev/null", Error::InvalidFile},
        {t.file("none.patch"), Error::FileNotFound},
        {t.file("link.patch"), Error::None},
    };
    for (const auto& c : cases) {
        Error opened = Error::Unexpected, read = Error::Unexpected;
        ASSERT_TRUE(test::returnsWithoutAWriter(fifo, [&] {
            auto f = openRegularFile(c.path.c_str());
            opened = f ? Error::None : f.error();
            auto text = readRegularFile(c.path, 100);
            read = text ? Error::None : text.error();
        })) << c.path;
        EXPECT_EQ(opened, c.want) << c.path;
        EXPECT_EQ(read, c.want) << c.path;
    }
    auto f = openRegularFile(t.file("link.patch").c_str());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->size, 4u);
    EXPECT_EQ(contents(t.file("link.patch")), "text");
}

// A plain file where a folder of the path should be is named as such, not
// as a missing file, by every call that makes, opens or lists there.
TEST(Files, AFileWhereAFolderShouldBeIsNotDir) {
    TempDir t;
    ASSERT_EQ(writeFileAtomically(t.file("program"), "x"), Error::None);
    const std::string inside = t.file("program/settings.json");
    EXPECT_EQ(writeFileAtomically(inside, "y"), Error::NotDir);
    EXPECT_EQ(readRegularFile(inside, 100).error(), Error::NotDir);
    EXPECT_EQ(openRegularFile(inside.c_str()).error(), Error::NotDir);
    EXPECT_EQ(createDirectory(t.file("program")), Error::NotDir);
    EXPECT_EQ(createDirectory(inside), Error::NotDir);
    EXPECT_EQ(modificationTime(inside).error(), Error::NotDir);
    EXPECT_EQ(listFolder(t.file("program")).error(), Error::NotDir);
    EXPECT_STREQ(errorName(Error::NotDir), "NotDir");
    EXPECT_EQ(contents(t.file("program")), "x");
    EXPECT_EQ(entries(t.dir), 1u);
}

// Every missing folder of a path is made, from the top down; folders that
// are there already are fine, and a plain file on the way stops it.
TEST(Files, CreateFoldersMakesEveryMissingLevel) {
    TempDir t;
    EXPECT_EQ(createFolders(t.file("data/subpatches")), Error::None);
    EXPECT_TRUE(fs::is_directory(t.dir / "data/subpatches"));
    EXPECT_EQ(createFolders(t.file("data/subpatches")), Error::None);
    EXPECT_EQ(createFolders(t.file("data/program/")), Error::None);
    EXPECT_TRUE(fs::is_directory(t.dir / "data/program"));
    EXPECT_EQ(entries(t.dir / "data"), 2u);
    ASSERT_EQ(writeFileAtomically(t.file("data/saves"), "x"), Error::None);
    EXPECT_EQ(createFolders(t.file("data/saves/old")), Error::NotDir);
    EXPECT_EQ(contents(t.file("data/saves")), "x");
}

// A save through a link (or a chain of them, relative or absolute) replaces
// the file at the end and leaves every link in place; the temporary file is
// made beside that file, so the rename stays within one folder.
TEST(Files, SavingThroughALinkKeepsTheLink) {
    TempDir t;
    fs::create_directories(t.dir / "real");
    const std::string real = t.file("real/a.patch");
    ASSERT_EQ(writeFileAtomically(real, "old"), Error::None);
    fs::create_symlink("real/a.patch", t.dir / "near.patch");
    fs::create_symlink(t.dir / "near.patch", t.dir / "far.patch");
    fs::create_symlink("real/new.patch", t.dir / "dangling.patch");

    ASSERT_EQ(writeFileAtomically(t.file("far.patch"), "new"), Error::None);
    EXPECT_TRUE(fs::is_symlink(t.dir / "far.patch"));
    EXPECT_TRUE(fs::is_symlink(t.dir / "near.patch"));
    EXPECT_EQ(contents(real), "new");
    EXPECT_EQ(contents(t.file("far.patch")), "new");

    // A link to a file not made yet: the file is made where the link leads.
    ASSERT_EQ(writeFileAtomically(t.file("dangling.patch"), "made"), Error::None);
    EXPECT_TRUE(fs::is_symlink(t.dir / "dangling.patch"));
    EXPECT_EQ(contents(t.file("real/new.patch")), "made");
    EXPECT_EQ(entries(t.dir), 4u);  // real/ and the three links
    EXPECT_EQ(entries(t.dir / "real"), 2u);

    // A loop of links leads nowhere and writes nothing.
    fs::create_symlink("loop_b", t.dir / "loop_a");
    fs::create_symlink("loop_a", t.dir / "loop_b");
    EXPECT_NE(writeFileAtomically(t.file("loop_a"), "x"), Error::None);
    EXPECT_EQ(entries(t.dir), 6u);
}

// The replacement keeps the old file's permissions; a new file gets what a
// created file usually does.
TEST(Files, SavingKeepsTheFilesMode) {
    TempDir t;
    for (mode_t mode : {0600, 0640, 0644, 0755}) {
        const std::string path = t.file("m" + std::to_string(mode));
        ASSERT_EQ(writeFileAtomically(path, "old"), Error::None);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_EQ(writeFileAtomically(path, "new"), Error::None);
        EXPECT_EQ(modeOf(path), mode) << std::oct << mode;
        EXPECT_EQ(contents(path), "new");
    }
    // Through a link, the mode is the target's.
    const std::string target = t.file("private");
    ASSERT_EQ(writeFileAtomically(target, "old"), Error::None);
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    fs::create_symlink("private", t.dir / "link");
    ASSERT_EQ(writeFileAtomically(t.file("link"), "new"), Error::None);
    EXPECT_EQ(modeOf(target), 0600u);

    const mode_t mask = ::umask(022);
    ASSERT_EQ(writeFileAtomically(t.file("fresh"), "x"), Error::None);
    ::umask(mask);
    EXPECT_EQ(modeOf(t.file("fresh")), 0644u);
}

// A write that fails part-way (here: the file-size limit, as a full disk
// would) leaves the old file, its link and its mode as they were, and no
// temporary file behind.
TEST(Files, AFailedSaveLeavesTheOldFileIntact) {
    TempDir t;
    const std::string real = t.file("a.patch");
    ASSERT_EQ(writeFileAtomically(real, "old"), Error::None);
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    fs::create_symlink("a.patch", t.dir / "link.patch");

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Error direct = writeFileAtomically(real, std::string(64, 'n'));
    const Error through_link = writeFileAtomically(t.file("link.patch"), std::string(64, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_NE(direct, Error::None);
    EXPECT_NE(through_link, Error::None);
    EXPECT_EQ(contents(real), "old");
    EXPECT_EQ(modeOf(real), 0600u);
    EXPECT_TRUE(fs::is_symlink(t.dir / "link.patch"));
    EXPECT_EQ(entries(t.dir), 2u);
}

}  // namespace
}  // namespace vt
