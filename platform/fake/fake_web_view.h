// A web view backend for unit tests: nothing is shown; every call is recorded, and tests play
// the document's part (messages, protocol requests, navigations) through the view's record.
// Main thread only, like the real backends.
#pragma once

#include "platform/web_view.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nivora::platform {

// What happened to one created view. Kept by the backend after the view is destroyed, so tests
// can look at a view the code under test has already dropped.
struct FakeWebViewRecord {
    std::size_t index = 0; // creation order, from 0
    WebViewConfig config;
    std::vector<std::string> scripts;          // evaluate_script calls, in order
    std::vector<WebViewBounds> bounds_history; // every set_bounds call
    WebViewBounds bounds;                      // the initial bounds, then the last set_bounds
    bool visible = true;
    std::size_t focus_count = 0;
    bool alive = true;

    // Play the document: each calls the matching config callback, as the real view would.
    void post_message(const std::string& text) const;
    CustomProtocolResponse request(const std::string& method, const std::string& uri) const;
    bool navigate(const std::string& uri) const;
};

class FakeWebViewBackend : public WebViewBackend {
  public:
    // What both `installed` and `available` answer.
    bool is_available = true;
    // When set, the next create fails with this text (and the flag clears).
    std::optional<std::string> fail_next_create;
    std::size_t pump_count = 0;

    bool installed() const override { return is_available; }
    bool available() override;
    Result<std::unique_ptr<WebView>> create(WebViewConfig config) override;
    // "<protocol>://localhost/fetch", the Linux form.
    std::string custom_protocol_url(const std::string& protocol) const override;
    void pump() override;

    // Lifecycle entries in order: "create #0", "destroy #0", ... (a failed create adds nothing).
    const std::vector<std::string>& journal() const;
    std::size_t created_count() const;
    std::size_t live_count() const;
    // The record of the view created `index`-th; throws std::out_of_range for an unknown index.
    FakeWebViewRecord& view(std::size_t index);
    // The most recently created view; throws std::out_of_range when none was created.
    FakeWebViewRecord& last_view();

    struct Shared {
        std::vector<std::shared_ptr<FakeWebViewRecord>> records;
        std::vector<std::string> journal;
    };

  private:
    // Shared with the views so a view outliving the backend still has somewhere to write.
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

} // namespace nivora::platform
