/*
 * Fake web views write each call into a FakeWebViewRecord, which the backend and the view own
 * jointly. They also add create and destroy entries to the journal in the Shared block. Tests play
 * the document's side through the record's helpers, which call the stored config callbacks.
 * Records are never removed, so an index stays valid after its view is gone.
 */
#include "platform/fake/fake_web_view.h"

#include <stdexcept>
#include <utility>

namespace nivora::platform {

namespace {

std::string numbered(const char* what, std::size_t index) {
    // numbered("create", 2) gives "create #2".
    return std::string(what) + " #" + std::to_string(index);
}

class FakeWebView final : public WebView {
  public:
    FakeWebView(std::shared_ptr<FakeWebViewBackend::Shared> shared,
                std::shared_ptr<FakeWebViewRecord> record)
        : shared_(std::move(shared)), record_(std::move(record)) {}

    ~FakeWebView() override {
        // The record stays in the backend's list; only its alive flag falls, and live_count reads
        // that flag.
        record_->alive = false;
        shared_->journal.push_back(numbered("destroy", record_->index));
    }

    void evaluate_script(const std::string& script) override { record_->scripts.push_back(script); }

    void set_bounds(const WebViewBounds& bounds) override {
        record_->bounds = bounds;
        record_->bounds_history.push_back(bounds);
    }

    void set_visible(bool visible) override { record_->visible = visible; }
    void focus() override { ++record_->focus_count; }
    // Distinct and non-zero, like a real window id.
    std::uintptr_t native_window() const override { return 0x1000 + record_->index; }

  private:
    std::shared_ptr<FakeWebViewBackend::Shared> shared_;
    std::shared_ptr<FakeWebViewRecord> record_;
};

} // namespace

void FakeWebViewRecord::post_message(const std::string& text) const {
    if (config.on_message) config.on_message(text);
}

CustomProtocolResponse FakeWebViewRecord::request(const std::string& method,
                                                  const std::string& uri) const {
    // With no handler, the request answers 404 with the other two fields empty.
    if (!config.on_custom_protocol) return CustomProtocolResponse{404, {}, {}};
    return config.on_custom_protocol(CustomProtocolRequest{method, uri});
}

bool FakeWebViewRecord::navigate(const std::string& uri) const {
    // With no navigation handler, every navigation is allowed.
    return !config.on_navigation || config.on_navigation(uri);
}

bool FakeWebViewBackend::available() {
    return is_available;
}

Result<std::unique_ptr<WebView>> FakeWebViewBackend::create(WebViewConfig config) {
    if (fail_next_create) {
        std::string error = std::move(*fail_next_create);
        // Moving the string out leaves the optional engaged, so it must be reset for only one
        // create to fail.
        fail_next_create.reset();
        return Result<std::unique_ptr<WebView>>::failure(std::move(error));
    }
    auto record = std::make_shared<FakeWebViewRecord>();
    // The index is the count before this push, so the first view gets 0 and the second gets 1.
    record->index = shared_->records.size();
    // The bounds are copied before the config is moved from.
    record->bounds = config.bounds;
    record->config = std::move(config);
    shared_->records.push_back(record);
    shared_->journal.push_back(numbered("create", record->index));
    return std::unique_ptr<WebView>(std::make_unique<FakeWebView>(shared_, std::move(record)));
}

std::string FakeWebViewBackend::custom_protocol_url(const std::string& protocol) const {
    return protocol + "://localhost/fetch";
}

void FakeWebViewBackend::pump() {
    ++pump_count;
}

const std::vector<std::string>& FakeWebViewBackend::journal() const {
    return shared_->journal;
}

std::size_t FakeWebViewBackend::created_count() const {
    return shared_->records.size();
}

std::size_t FakeWebViewBackend::live_count() const {
    std::size_t live = 0;
    for (const auto& record : shared_->records)
        live += record->alive ? 1 : 0;
    return live;
}

FakeWebViewRecord& FakeWebViewBackend::view(std::size_t index) {
    return *shared_->records.at(index);
}

FakeWebViewRecord& FakeWebViewBackend::last_view() {
    // Checked here because back() on an empty vector has no defined behavior; view() gets the same
    // exception from at().
    if (shared_->records.empty()) throw std::out_of_range("no web view was created");
    return *shared_->records.back();
}

} // namespace nivora::platform
