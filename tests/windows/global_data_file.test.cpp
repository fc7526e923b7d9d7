// The display-scale file on Windows: a mapped 8-byte word shared between handles, processes and
// the file on disk, and the files it refuses.
#include "platform/global_data_file.h"

#include "tests/windows/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;
using nivora::platform::open_global_data_file;
using nivora::windows_test::TempFolder;

namespace {

// Checks open_global_data_file on Windows, where the first 8 bytes of a file are mapped as one
// word for read_word and write_word. A new file has length 0, and word access fails until
// set_length gives it 8 bytes. A write reaches the disk after flush, lowest byte first, and every
// other record opened on the same path sees it. A longer file is used as it stands and cannot be
// cut short while mapped. Opening a folder, or a path whose parent is missing, fails with an error
// that names the cause.
std::vector<unsigned char> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates first, so the file holds exactly bytes afterwards.
void write_file(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(WindowsGlobalDataFile, ANewFileIsEmptyUntilExtendedThenItsWordIsShared) {
    TempFolder temp;
    // The accented name checks that the path is opened as wide text.
    const fs::path path = temp.path() / L"display_scale \u00e9";
    auto first = open_global_data_file(path);
    ASSERT_TRUE(first.ok()) << first.error();
    auto& a = **first;
    EXPECT_EQ(*a.length(), 0u);
    // With length 0 there is no word yet, so reading and writing both fail.
    EXPECT_FALSE(a.read_word().ok());
    EXPECT_FALSE(a.write_word(1).ok());

    ASSERT_TRUE(a.set_length(8).ok());
    EXPECT_EQ(*a.read_word(), 0u);
    ASSERT_TRUE(a.write_word(0x0102030405060708u).ok());
    ASSERT_TRUE(a.flush().ok());
    // Lowest byte first: 0x0102030405060708 is stored as 8, 7, 6, 5, 4, 3, 2, 1.
    EXPECT_EQ(file_bytes(path), (std::vector<unsigned char>{8, 7, 6, 5, 4, 3, 2, 1}));

    // A second record (another instance, maybe in another process) maps the same word.
    auto second = open_global_data_file(path);
    ASSERT_TRUE(second.ok()) << second.error();
    auto& b = **second;
    EXPECT_EQ(*b.read_word(), 0x0102030405060708u);
    ASSERT_TRUE(b.write_word(42).ok());
    // a sees b's write without reopening, because both map the same word.
    EXPECT_EQ(*a.read_word(), 42u);
}

TEST(WindowsGlobalDataFile, ALongerFileIsUsedAsItIsAndCannotBeCutWhileMapped) {
    TempFolder temp;
    const fs::path path = temp.path() / "display_scale";
    // Sixteen bytes: 1 in the first word, 9s after it.
    write_file(path, {1, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9});
    auto opened = open_global_data_file(path);
    ASSERT_TRUE(opened.ok()) << opened.error();
    auto& file = **opened;
    EXPECT_EQ(*file.length(), 16u);
    // Only the first 8 bytes form the word; the trailing 9s play no part.
    EXPECT_EQ(*file.read_word(), 1u);

    // Another program cutting the file short is refused while the word is mapped.
    std::error_code error;
    // This overload reports the refusal through error instead of throwing.
    fs::resize_file(path, 3, error);
    EXPECT_TRUE(error);
    EXPECT_EQ(*file.read_word(), 1u);
}

TEST(WindowsGlobalDataFile, FoldersAndMissingParentsAreErrors) {
    TempFolder temp;
    // An existing folder, and a file under a folder that does not exist.
    const fs::path cases[] = {temp.path(), temp.path() / "missing" / "display_scale"};
    for (const fs::path& path : cases) {
        SCOPED_TRACE(path.string());
        auto opened = open_global_data_file(path);
        ASSERT_FALSE(opened.ok());
        EXPECT_NE(opened.error().find("Could not open the file: "), std::string::npos)
            << opened.error();
        EXPECT_NE(opened.error().find("(error "), std::string::npos) << opened.error();
    }
}
