/*
 * Tests the GlobalData record, a double kept as eight little-endian bytes in a file that several
 * records can share, polled by a fetch thread and handed over through receive_for. Helpers make a
 * uniquely named temporary folder, write and read raw file bytes, encode a double the way the file
 * holds it, and open a record with the platform's real file opener. The tests cover several cases.
 * A file is created, extended or kept as found. Two records on one file see each other's writes
 * but not their own. The last of two quick sets ends up in the file. A NaN is handed over once. A
 * truncated file is written back. A folder that cannot be created is an error. Destroying a record
 * returns quickly while its channel is full.
 */
#include "framework/ipc/global_data.h"

#include "platform/global_data_file.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using nivora::ipc::GlobalData;
using namespace std::chrono_literals;

namespace {

// A fresh folder under the system temp directory, named with two random numbers so runs in
// parallel do not share files, and removed with all its contents on destruction.
class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("nivora-global-data-" + std::to_string(random()) + "-" +
                                             std::to_string(random()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload reports failure instead of throwing, so a destructor cannot
        // throw while a test is unwinding.
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void write_bytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    // Truncating makes a shorter content replace a longer file completely instead of leaving old
    // bytes behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lowest byte first, the file's layout: 1.0 has the bits 0x3FF0000000000000, so it gives 00 00 00
// 00 00 00 F0 3F.
std::vector<unsigned char> le_bytes(double value) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 8; ++i, bits >>= 8)
        bytes.push_back(static_cast<unsigned char>(bits & 0xFF));
    return bytes;
}

// A failed create is a non-fatal test failure carrying its error text and yields null, so every
// caller must assert on the pointer before using it; `initial` is the value written when the file
// is new or too short.
std::unique_ptr<GlobalData> open_record(const fs::path& path, double initial = 11.0) {
    auto created = GlobalData::create(path, initial, nivora::platform::open_global_data_file);
    EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error());
    return created.ok() ? std::move(*created) : nullptr;
}

// Every value the record hands over within `within`.
std::vector<double> received(GlobalData& data, std::chrono::milliseconds within) {
    std::vector<double> values;
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        // Each wait lasts at most 20 ms so the deadline is checked often; the loop can overrun
        // `within` by up to one wait.
        if (auto value = data.receive_for(20ms)) values.push_back(*value);
    }
    return values;
}

} // namespace

// No file and no folder makes create build the nested folders; three bytes are too short and
// become eight holding the initial 11.0; sixteen bytes stay untouched and only their first eight,
// 12.5, count as the value.
TEST(GlobalData, FileIsCreatedExtendedOrKeptAndItsFirstValueHandedOver) {
    struct Case {
        const char* what;
        std::optional<std::vector<unsigned char>> before; // none: no file, no folder
        std::vector<unsigned char> after;
        double first_value;
    };
    // 12.5 followed by 99.0: the first word is the value, and the trailing 99.0 shows that extra
    // bytes survive unchanged.
    std::vector<unsigned char> sixteen = le_bytes(12.5);
    for (unsigned char b : le_bytes(99.0))
        sixteen.push_back(b);
    std::vector<unsigned char> eleven = le_bytes(11.0);
    const Case cases[] = {
        {"first start: folder and file created", std::nullopt, eleven, 11.0},
        {"3 bytes: extended to 8 and initialised", std::vector<unsigned char>{1, 2, 3}, eleven,
         11.0},
        {"16 bytes: used as they are", sixteen, sixteen, 12.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        const fs::path path = temp.path() / "Vesk Audio" / "Nivora" / "display_scale";
        if (c.before) {
            fs::create_directories(path.parent_path());
            write_bytes(path, *c.before);
        }
        auto data = open_record(path);
        ASSERT_NE(data, nullptr);
        // The first fetch hands over the file's value even though no one has set it yet.
        EXPECT_EQ(data->receive_for(2s), c.first_value);
        EXPECT_EQ(read_bytes(path), c.after);
    }
}

TEST(GlobalData, TwoRecordsOnOneFileSeeEachOthersChangesButNeverTheirOwn) {
    TempFolder temp;
    const fs::path path = temp.path() / "display_scale";
    auto a = open_record(path);
    auto b = open_record(path);
    // Both records start at 11.0; each set must reach only the other record, and the file ends
    // with 9.0, the last value written.
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->receive_for(2s), 11.0);
    ASSERT_EQ(b->receive_for(2s), 11.0);

    a->set(12.0);
    EXPECT_EQ(b->receive_for(2s), 12.0);
    b->set(9.0);
    EXPECT_EQ(a->receive_for(2s), 9.0);

    // Neither sees its own write come back, and nothing repeats.
    EXPECT_TRUE(received(*a, 400ms).empty());
    EXPECT_TRUE(received(*b, 400ms).empty());
    EXPECT_EQ(read_bytes(path), le_bytes(9.0));
}

TEST(GlobalData, QuickSuccessiveSetsLeaveTheLastInTheFile) {
    TempFolder temp;
    const fs::path path = temp.path() / "display_scale";
    auto a = open_record(path);
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->receive_for(2s));
    // Two sets with no wait between them; the file is polled every 20 ms for up to two seconds
    // because writing happens off this thread, and 12.0 must not be what stays.
    a->set(12.0);
    a->set(13.0);
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (read_bytes(path) != le_bytes(13.0) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(read_bytes(path), le_bytes(13.0));
}

TEST(GlobalData, ANaNInTheFileIsHandedOverOnceNotEveryPoll) {
    TempFolder temp;
    const fs::path path = temp.path() / "display_scale";
    // NaN never compares equal to itself, so a change check that compares values would report a
    // new value on every poll; exactly one value must arrive in 500 ms.
    write_bytes(path, le_bytes(std::numeric_limits<double>::quiet_NaN()));
    auto data = open_record(path);
    ASSERT_TRUE(data);
    const auto values = received(*data, 500ms);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_TRUE(std::isnan(values[0]));
}

#if !defined(_WIN32) // Windows refuses to cut a file short while it is mapped
TEST(GlobalData, AFileCutShortByAnotherProgramIsWrittenBackWithoutCrashing) {
    TempFolder temp;
    const fs::path path = temp.path() / "display_scale";
    auto data = open_record(path);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->receive_for(2s), 11.0);
    // Another program empties the file while the record holds it; the record must put its current
    // 11.0 back within two seconds.
    fs::resize_file(path, 0);
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (read_bytes(path) != le_bytes(11.0) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(read_bytes(path), le_bytes(11.0));
    data->set(13.0);
    // This wait ends two seconds after the first deadline, so it gets at least two seconds however
    // quickly the first wait ended.
    while (read_bytes(path) != le_bytes(13.0) && std::chrono::steady_clock::now() < deadline + 2s) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(read_bytes(path), le_bytes(13.0));
}
#endif

TEST(GlobalData, AFolderThatCannotBeCreatedIsAnError) {
    TempFolder temp;
    // A regular file sits where a folder is needed, so creating the parent folder fails and create
    // must return an error with that text.
    write_bytes(temp.path() / "blocker", {1});
    auto created = GlobalData::create(temp.path() / "blocker" / "display_scale", 11.0,
                                      nivora::platform::open_global_data_file);
    ASSERT_FALSE(created.ok());
    EXPECT_NE(created.error().find("Could not create folder"), std::string::npos)
        << created.error();
}

// A file whose word changes on every read: the fetch thread has a new value each round.
class ChangingFile final : public nivora::ipc::WordFile {
  public:
    // Always eight bytes long, so the record never has to resize it; set_length, write_word and
    // flush accept and drop everything.
    nivora::Result<std::uint64_t> length() const override { return std::uint64_t{8}; }
    nivora::Result<nivora::Unit> set_length(std::uint64_t) override { return nivora::Unit{}; }
    nivora::Result<std::uint64_t> read_word() const override {
        // Each read returns the next count as a double, 1.0, 2.0 and so on, so every poll sees a
        // changed word; the counter is atomic and mutable because the const read is made from the
        // fetch thread.
        return std::bit_cast<std::uint64_t>(static_cast<double>(++reads_));
    }
    nivora::Result<nivora::Unit> write_word(std::uint64_t) override { return nivora::Unit{}; }
    nivora::Result<nivora::Unit> flush() override { return nivora::Unit{}; }

  private:
    mutable std::atomic<int> reads_{0};
};

TEST(GlobalData, DroppingNeverWaitsForAFullIncomingChannel) {
    TempFolder temp;
    std::atomic<int> callbacks{0};
    // A one-millisecond poll and a channel capacity of two fill the channel almost at once; the
    // factory ignores the path and hands back the changing fake file.
    auto created = GlobalData::create(
        temp.path() / "display_scale", 11.0,
        [](const fs::path&) {
            return nivora::Result<std::unique_ptr<nivora::ipc::WordFile>>(
                std::make_unique<ChangingFile>());
        },
        [&] { ++callbacks; }, {.poll_period = 1ms, .channel_capacity = 2});
    ASSERT_TRUE(created.ok());
    auto data = std::move(*created);
    // Nobody drains: the channel fills within a few polls and the fetch thread waits on it.
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    // Destroying the record must end its fetch thread within 500 ms even though that thread is
    // waiting to push into the full channel.
    data.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    // At least one callback shows the fetch thread did hand values over before it was stopped.
    EXPECT_GE(callbacks.load(), 1);
}
