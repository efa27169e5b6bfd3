// Many lookups below one folder through one TPathLookup: each must tell what KindOfPath tells,
// whichever folder the lookup before it was in.

#include "platform/core/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::PathKind;
using testsupport::TempDir;

namespace {

struct Lookup {
    const char* relative;
    PathKind kind;
};

// top.txt, plain (a file), sub/a.txt, sub/inner/ and sub/deeper/b.txt.
void MakeTree(const TempDir& dir)
{
    testsupport::WriteFile(dir / "top.txt", "t");
    testsupport::WriteFile(dir / "plain", "p");
    testsupport::WriteFile(dir / "sub/a.txt", "a");
    testsupport::WriteFile(dir / "sub/deeper/b.txt", "b");
    fs::create_directories(dir / "sub/inner");
}

// In this order, so that the lookup leaves folders and comes back to them, and meets missing
// folders at several depths.
const std::vector<Lookup> kSequence{
    {"top.txt", PathKind::File},           {"missing.txt", PathKind::Missing},
    {"sub/a.txt", PathKind::File},         {"sub/none.txt", PathKind::Missing},
    {"sub/inner", PathKind::Folder},       {"sub/deeper/b.txt", PathKind::File},
    {"gone/a.txt", PathKind::Missing},     {"gone/deeper/b.txt", PathKind::Missing},
    {"sub/gone/b.txt", PathKind::Missing}, {"plain/a.txt", PathKind::Missing},  // a file where a folder would be
    {"sub/a.txt", PathKind::File},         {"sub", PathKind::Folder},
    {"top.txt", PathKind::File},           {"sub/deeper/b.txt", PathKind::File},
};

// The folder as the engine names its game folder: "/" between names and at the end.
std::string RootOf(const TempDir& dir)
{
    return (dir.Path() / "").generic_string();
}

void ExpectSequence(platform::TPathLookup& lookup, const std::vector<Lookup>& sequence)
{
    for (const Lookup& l : sequence)
        EXPECT_EQ(lookup.Kind(l.relative), l.kind) << l.relative;
}

}  // namespace

TEST(PathLookup, TellsWhatKindOfPathTells)
{
    TempDir dir;
    MakeTree(dir);
    platform::TPathLookup lookup(RootOf(dir));
    ExpectSequence(lookup, kSequence);
    for (const Lookup& l : kSequence)
        EXPECT_EQ(platform::KindOfPath((dir.Path() / l.relative).string()), l.kind) << l.relative;
}

TEST(PathLookup, EmptyRootIsTheWorkingFolder)
{
    TempDir dir;
    MakeTree(dir);
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    {
        platform::TPathLookup lookup("");
        ExpectSequence(lookup, kSequence);
    }
    fs::current_path(before);
}

TEST(PathLookup, SeesFolderMadeAfterItWasMissing)
{
    // A run of lookups in a missing folder trusts that it stays missing; once the lookup has
    // been elsewhere, the folder is looked up again.
    TempDir dir;
    platform::TPathLookup lookup(RootOf(dir));
    EXPECT_EQ(lookup.Kind("late/a.txt"), PathKind::Missing);
    testsupport::WriteFile(dir / "late/a.txt", "a");
    EXPECT_EQ(lookup.Kind("other.txt"), PathKind::Missing);
    EXPECT_EQ(lookup.Kind("late/a.txt"), PathKind::File);
}

#ifndef _WIN32
TEST(PathLookup, FollowsLinksAndTellsOddFiles)
{
    TempDir dir;
    MakeTree(dir);
    fs::create_directory_symlink(dir / "sub", dir / "linked");
    fs::create_symlink(dir / "top.txt", dir / "sub/to-top");
    fs::create_symlink(dir / "nowhere", dir / "sub/dangling");
    testsupport::MakeOddFile(dir / "sub/pipe", testsupport::OddFile::Pipe);
    platform::TPathLookup lookup(RootOf(dir));
    ExpectSequence(lookup, {
                               {"linked/a.txt", PathKind::File},
                               {"linked/deeper/b.txt", PathKind::File},
                               {"sub/to-top", PathKind::File},
                               {"sub/dangling", PathKind::Missing},
                               {"sub/pipe", PathKind::Other},
                               {"linked", PathKind::Folder},
                           });
}
#endif
