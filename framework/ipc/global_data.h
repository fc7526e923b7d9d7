// GlobalData: one 64-bit float shared by every instance in every process of the user through
// an 8-byte file (the editor's display scale). A fetch thread per record polls the file every
// 100 ms: values it sees there go to the owner (incoming), values the owner sets go to the
// file (outgoing). A record never hands its owner back its own write, because the fetch thread
// counts what it wrote as seen. Values are compared by their bits, so a NaN is no new value.
#pragma once

#include "framework/ipc/bounded_channel.h"
#include "framework/ipc/word_file.h"
#include "framework/result.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace nivora::ipc {

struct GlobalDataOptions {
    std::chrono::milliseconds poll_period{100};
    std::size_t channel_capacity = 1024; // each direction
};

class GlobalData {
  public:
    using Options = GlobalDataOptions;

    // [main thread] Creates the folder and the file when missing, extends a file shorter than
    // 8 bytes and initialises it with `initial`, then starts the fetch thread. `on_incoming` is
    // called on the fetch thread after each value it hands over but the first (which the
    // creator awaits), to ask for a main-thread callback; it may be empty.
    static Result<std::unique_ptr<GlobalData>> create(const std::filesystem::path& path,
                                                      double initial, const OpenWordFile& open_file,
                                                      std::function<void()> on_incoming = {},
                                                      Options options = {});

    // [main thread] Stops the fetch thread and waits for it; never longer than one of its
    // steps, also when the incoming channel is full.
    ~GlobalData();
    GlobalData(const GlobalData&) = delete;
    GlobalData& operator=(const GlobalData&) = delete;

    // [main thread] Queues a value for the file without waiting; dropped when the channel is full.
    void set(double value);
    // [main thread] The oldest value seen in the file and not yet taken, without waiting.
    std::optional<double> try_receive();
    // [main thread] As try_receive, waiting at most `timeout` for a value.
    std::optional<double> receive_for(std::chrono::milliseconds timeout);

  private:
    GlobalData(std::unique_ptr<WordFile> file, std::function<void()> on_incoming, Options options);
    // [fetch thread]
    void run();
    void poll_once(bool first_round);
    bool send_incoming(double value);
    // [fetch thread] Sleeps `period` or until stopped; false once stopped.
    bool sleep_unless_stopped(std::chrono::milliseconds period);

    std::unique_ptr<WordFile> file_;
    std::function<void()> on_incoming_;
    const Options options_;
    BoundedChannel<double> incoming_;
    BoundedChannel<double> outgoing_;
    // The fetch thread's own memory of the file's word (fetch thread only).
    std::optional<std::uint64_t> last_seen_bits_;
    bool warned_unreadable_ = false;
    // Written by the owner (destructor), read by the fetch thread; the mutex and condition
    // variable wake a sleeping fetch thread at once.
    std::atomic<bool> running_{true};
    std::mutex stop_mutex_;
    std::condition_variable stop_signal_;
    std::thread thread_;
};

} // namespace nivora::ipc
