/*
 * Shares one double between processes through an 8-byte file that a background fetch thread polls.
 * create prepares the file and starts that thread, which loops over poll_once and
 * sleep_unless_stopped until the destructor clears running_ and signals it. Each poll hands a
 * changed file value to the incoming channel, then writes the last value queued in the outgoing
 * channel. The written word is recorded in last_seen_bits_, so it is not reported back. The
 * owner's set, try_receive and receive_for only touch the two channels.
 */
#include "framework/ipc/global_data.h"

#include "framework/boundary.h"
#include "framework/json/json_number.h"
#include "framework/log/logger.h"

#include <bit>
#include <charconv>
#include <string>
#include <system_error>

namespace nivora::ipc {
namespace {

constexpr std::string_view log_target = "vesk_plugin::framework::ipc::global_data";
constexpr std::uint64_t record_size = 8;

std::string hex(std::uint64_t bits) {
    // Sixteen hex digits hold any 64-bit value, so to_chars cannot run out of room; no leading
    // zeros are written.
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, bits, 16).ptr;
    return std::string(buffer, end);
}

std::string value_text(double value) {
    return json::number_text(value);
}

void debug(const std::string& text) {
    log::write(log::Level::Debug, log_target, text);
}

void trace(const std::string& text) {
    if (log::enabled(log::Level::Trace)) log::write(log::Level::Trace, log_target, text);
}

} // namespace

Result<std::unique_ptr<GlobalData>>
GlobalData::create(const std::filesystem::path& path, double initial, const OpenWordFile& open_file,
                   std::function<void()> on_incoming, Options options) {
    using R = Result<std::unique_ptr<GlobalData>>;
    std::error_code error;
    // An existing folder is not an error here; error is set only when creation really fails.
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return R::failure("Could not create folder " + path.parent_path().string() + ": " +
                          error.message());

    auto opened = open_file(path);
    if (!opened) return R::failure(path.string() + ": " + opened.error());
    std::unique_ptr<WordFile> file = std::move(*opened);

    const auto length = file->length();
    if (!length) return R::failure(length.error());
    // A file shorter than one record, including a new empty file, is initialised; a file of 8
    // bytes or more keeps the value it holds.
    const bool needs_initialization = *length < record_size;
    debug("File length: " + json::unsigned_text(*length) +
          ", needs initialization: " + (needs_initialization ? "true" : "false"));
    if (needs_initialization) {
        debug("Setting file length to 8 bytes");
        if (auto grown = file->set_length(record_size); !grown) return R::failure(grown.error());
    }
    debug("File opened for reading and writing in place: " + path.string());
    if (needs_initialization) {
        debug("Initializing memory with initial value " + value_text(initial));
        // The double is stored as its raw IEEE bits, the same form that poll_once reads back with
        // bit_cast.
        if (auto written = file->write_word(std::bit_cast<std::uint64_t>(initial)); !written) {
            return R::failure(written.error());
        }
        if (auto flushed = file->flush(); !flushed) return R::failure(flushed.error());
        debug("Memory initialized and flushed to disk");
    }
    if (log::enabled(log::Level::Debug)) {
        const auto current = file->read_word();
        debug("Current value in memory: " +
              (current ? value_text(std::bit_cast<double>(*current)) : current.error()));
    }

    // The constructor is private, so the object is built with new here rather than with
    // make_unique.
    std::unique_ptr<GlobalData> data(
        new GlobalData(std::move(file), std::move(on_incoming), options));
    // The thread holds a raw pointer. That pointer stays valid because the destructor joins the
    // thread before any member is destroyed, and moving the unique_ptr does not move the object.
    data->thread_ = std::thread([raw = data.get()] {
        catch_at_boundary_void([&] { raw->run(); },
                               [] {
                                   log::write(
                                       log::Level::Error, log_target,
                                       "Plugin panicked: the display-scale fetch thread stopped");
                               });
    });
    return R(std::move(data));
}

GlobalData::GlobalData(std::unique_ptr<WordFile> file, std::function<void()> on_incoming,
                       Options options)
    : file_(std::move(file)), on_incoming_(std::move(on_incoming)), options_(options),
      incoming_(options.channel_capacity), outgoing_(options.channel_capacity) {}

GlobalData::~GlobalData() {
    debug("Dropping GlobalData, stopping fetch thread");
    {
        // running_ is cleared under stop_mutex_, so a fetch thread between checking the wait
        // predicate and starting to wait cannot miss the notification.
        std::lock_guard lock(stop_mutex_);
        running_.store(false, std::memory_order_relaxed);
    }
    stop_signal_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void GlobalData::set(double value) {
    (void)outgoing_.try_send(value);
}

std::optional<double> GlobalData::try_receive() {
    return incoming_.try_receive();
}

std::optional<double> GlobalData::receive_for(std::chrono::milliseconds timeout) {
    return incoming_.receive_for(timeout);
}

void GlobalData::run() {
    bool first_round = true;
    while (running_.load(std::memory_order_relaxed)) {
        // The first round always hands over the value it reads and skips on_incoming, because
        // create's caller awaits that first value.
        poll_once(first_round);
        first_round = false;
        // A stop during the sleep ends the loop at once instead of after a full poll period.
        if (!sleep_unless_stopped(options_.poll_period)) break;
    }
    debug("Fetch thread exiting normally");
}

void GlobalData::poll_once(bool first_round) {
    const auto read = file_->read_word();
    if (!read) {
        // Another program cut or broke the file. The round is skipped; values set meanwhile wait
        // in the outgoing channel, and the next write puts the record back in place.
        if (!warned_unreadable_) {
            log::write(log::Level::Warn, log_target,
                       "Display scale file unreadable: " + read.error());
            warned_unreadable_ = true;
        }
        // Rewrites the last known word to put the record back; nothing is written when no round
        // has yet read or written one.
        if (last_seen_bits_) (void)file_->write_word(*last_seen_bits_);
        return;
    }
    warned_unreadable_ = false;
    const std::uint64_t bits = *read;
    const double value = std::bit_cast<double>(bits);
    // Comparing bits means a repeated NaN counts as unchanged, while -0.0 and 0.0 count as
    // different values.
    if (first_round || bits != last_seen_bits_) {
        trace("Received incoming data value " + value_text(value) + " (bits: 0x" + hex(bits) + ")");
        // When stopped while waiting, the round ends without writing any queued outgoing values.
        if (!send_incoming(value)) return; // stopped while waiting
        // The first value is awaited by the creator; later ones need the owner's attention.
        if (!first_round && on_incoming_) on_incoming_();
    }

    std::uint64_t wanted = bits;
    // All queued values are drained and only the last one is written; for example, set(1.0) then
    // set(2.0) within one period write only 2.0.
    while (auto outgoing = outgoing_.try_receive()) {
        trace("Received outgoing data value " + value_text(*outgoing));
        wanted = std::bit_cast<std::uint64_t>(*outgoing);
    }
    if (wanted != bits) {
        if (auto written = file_->write_word(wanted); !written) {
            log::write(log::Level::Warn, log_target,
                       "Could not write the display scale: " + written.error());
            // After a failed write, wanted reverts to the file's bits, so last_seen_bits_ matches
            // the file; the drained values are not retried.
            wanted = bits;
        } else {
            trace("Data updated to " + value_text(std::bit_cast<double>(wanted)) + " (bits: 0x" +
                  hex(wanted) + ")");
        }
    }
    // Counting its own write as seen is what keeps this record from handing that value back to its
    // owner on the next round.
    last_seen_bits_ = wanted;
}

bool GlobalData::send_incoming(double value) {
    // The owner drains the channel on every tick; a full channel means it is busy, so wait in
    // short steps, but never past a stop.
    while (!incoming_.try_send(value)) {
        // Waiting in 10 ms steps and returning false once stopped means a full channel cannot hold
        // up the destructor's join.
        if (!sleep_unless_stopped(std::chrono::milliseconds(10))) return false;
    }
    return true;
}

bool GlobalData::sleep_unless_stopped(std::chrono::milliseconds period) {
    std::unique_lock lock(stop_mutex_);
    // wait_for with a predicate returns that predicate's result, which is true once stopped; the
    // negation therefore gives false on stop and true after a plain timeout.
    return !stop_signal_.wait_for(lock, period,
                                  [&] { return !running_.load(std::memory_order_relaxed); });
}

} // namespace nivora::ipc
