// The WebKitGTK web view in a real X11 window, on a private Xvfb server. Skipped (with the
// reason) where Xvfb or the GTK/WebKit libraries are missing.
#include "platform/linux/linux_web_view_backend.h"
#include "tests/linux_view/process_probe.h"
#include "tests/linux_view/xvfb_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Xlib after everything else: its macros (None, Bool, Status) clash with C++ names.
#include <X11/Xlib.h>

extern char** environ;

namespace nivora::platform {
namespace {

using namespace std::chrono_literals;

// What the document and WebKit did, as the view's callbacks saw it.
struct PageLog {
    std::vector<std::string> messages;
    std::vector<CustomProtocolRequest> requests;
    std::vector<std::string> navigations;
};

class LinuxWebViewTest : public test::XvfbFixture {
  protected:
    void SetUp() override {
        XvfbFixture::SetUp();
        data_folder_ = std::filesystem::temp_directory_path() /
                       ("nivora-linux-view-" + std::to_string(getpid()));
    }

    void TearDown() override {
        XvfbFixture::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(data_folder_, ignored);
    }

    WebViewConfig config(const std::string& html, std::vector<std::string> init_scripts = {}) {
        WebViewConfig made;
        made.parent_window = host_window_;
        made.bounds = {0, 0, 400, 300};
        made.html = html;
        made.init_scripts = std::move(init_scripts);
        made.custom_protocol = "spectrum";
        made.data_folder = data_folder_;
        made.on_message = [this](std::string text) { page_.messages.push_back(std::move(text)); };
        made.on_navigation = [this](const std::string& uri) {
            page_.navigations.push_back(uri);
            return false;
        };
        made.on_custom_protocol = [this](const CustomProtocolRequest& request) {
            page_.requests.push_back(request);
            if (request.uri.ends_with("/fetch")) {
                return CustomProtocolResponse{
                    200, {{"content-type", "text/plain"}, {"x-frame", "7"}}, "frame-body"};
            }
            return CustomProtocolResponse{404, {{"content-type", "text/plain"}}, "no such route"};
        };
        return made;
    }

    // The first message starting with `prefix`, waiting for it; "" when none came.
    std::string message_with(const std::string& prefix, std::chrono::milliseconds limit = 10s) {
        std::string found;
        pump_until(
            [&] {
                for (const auto& message : page_.messages) {
                    if (message.starts_with(prefix)) {
                        found = message;
                        return true;
                    }
                }
                return false;
            },
            limit);
        return found;
    }

    struct Geometry {
        Window parent = 0;
        int x = -1, y = -1;
        unsigned width = 0, height = 0;
        bool viewable = false;
    };
    Geometry geometry_of(std::uintptr_t window) {
        Geometry seen;
        Window root = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(host_display_, window, &root, &seen.parent, &children, &count) != 0 &&
            children != nullptr) {
            XFree(children);
        }
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(host_display_, window, &attributes) != 0) {
            seen.x = attributes.x;
            seen.y = attributes.y;
            seen.width = static_cast<unsigned>(attributes.width);
            seen.height = static_cast<unsigned>(attributes.height);
            seen.viewable = attributes.map_state == IsViewable;
        }
        return seen;
    }

    unsigned child_windows_of_host() {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        XQueryTree(host_display_, host_window_, &root, &parent, &children, &count);
        if (children != nullptr) XFree(children);
        return count;
    }

    std::filesystem::path data_folder_;
    PageLog page_;
};

constexpr const char* document = R"(<!doctype html><html><body><script>
window.order.push('document');
ipc.postMessage('order:' + window.order.join(','));
fetch(ProtocolUrl, { method: 'POST', body: 'x' })
  .then(r => r.text().then(t => ipc.postMessage('fetched:' + r.status + ':' + r.headers.get('x-frame') + ':' + t)))
  .catch(e => ipc.postMessage('fetched:failed:' + e));
fetch(ProtocolUrl.replace('/fetch', '/missing'))
  .then(r => r.text().then(t => ipc.postMessage('missing:' + r.status + ':' + t)))
  .catch(e => ipc.postMessage('missing:failed:' + e));
</script></body></html>)";

TEST_F(LinuxWebViewTest, RunsTheDocumentWithItsScriptsChannelProtocolAndNavigationPolicy) {
    const std::string url = backend_.custom_protocol_url("spectrum");
    EXPECT_EQ(url, "spectrum://localhost/fetch");
    auto created = backend_.create(
        config(document, {"window.order = ['first'];", "window.order.push('second');",
                          "const ProtocolUrl = '" + url + "';"}));
    ASSERT_TRUE(created) << created.error();
    std::unique_ptr<WebView> view = std::move(created.value());

    // Init scripts run at document start, in order, before the document's own script.
    EXPECT_EQ(message_with("order:"), "order:first,second,document");

    // The document reaches the protocol same-origin; status, headers and body come through,
    // and a status other than 200 is still an answer.
    EXPECT_EQ(message_with("fetched:"), "fetched:200:7:frame-body");
    EXPECT_EQ(message_with("missing:"), "missing:404:no such route");
    ASSERT_GE(page_.requests.size(), 2u);
    const auto post = std::find_if(page_.requests.begin(), page_.requests.end(),
                                   [](const auto& r) { return r.uri.ends_with("/fetch"); });
    ASSERT_NE(post, page_.requests.end());
    EXPECT_EQ(post->method, "POST");
    EXPECT_EQ(post->uri, "spectrum://localhost/fetch");

    // Scripts evaluated from outside reach the document.
    view->evaluate_script("ipc.postMessage('evaluated:' + (40 + 2))");
    EXPECT_EQ(message_with("evaluated:"), "evaluated:42");

    // Loading the document itself is not a navigation to ask about; a link is, and refusing it
    // keeps the document where it is.
    EXPECT_TRUE(page_.navigations.empty());
    view->evaluate_script("location.href = 'http://example.invalid/page'");
    ASSERT_TRUE(pump_until([&] { return !page_.navigations.empty(); }));
    EXPECT_EQ(page_.navigations.front(), "http://example.invalid/page");
    view->evaluate_script("setTimeout(() => ipc.postMessage('still:' + location.href + ':' + "
                          "window.order.length), 200)");
    EXPECT_EQ(message_with("still:"), "still:spectrum://localhost/:3");
}

TEST_F(LinuxWebViewTest, LivesInTheHostWindowFollowsBoundsAndVisibilityAndLeavesOnDestroy) {
    auto created = backend_.create(config("<!doctype html><body>sized</body>"));
    ASSERT_TRUE(created) << created.error();
    std::unique_ptr<WebView> view = std::move(created.value());
    const std::uintptr_t window = view->native_window();
    ASSERT_NE(window, 0u);

    Geometry seen;
    ASSERT_TRUE(pump_until([&] {
        seen = geometry_of(window);
        return seen.viewable && seen.width == 400 && seen.height == 300;
    })) << seen.width
        << "x" << seen.height;
    EXPECT_EQ(seen.parent, host_window_);
    EXPECT_EQ(seen.x, 0);
    EXPECT_EQ(seen.y, 0);

    view->set_bounds({12, 34, 320, 200});
    EXPECT_TRUE(pump_until([&] {
        seen = geometry_of(window);
        return seen.x == 12 && seen.y == 34 && seen.width == 320 && seen.height == 200;
    })) << seen.x
        << "," << seen.y << " " << seen.width << "x" << seen.height;
    EXPECT_EQ(seen.parent, host_window_);
    // The page lays out at the new size.
    EXPECT_TRUE(pump_until([&] {
        page_.messages.clear();
        view->evaluate_script("ipc.postMessage('size:' + innerWidth + 'x' + innerHeight)");
        return message_with("size:", 1s) == "size:320x200";
    }));

    view->set_visible(false);
    EXPECT_TRUE(pump_until([&] { return !geometry_of(window).viewable; }));
    view->set_visible(true);
    EXPECT_TRUE(pump_until([&] { return geometry_of(window).viewable; }));

    view.reset();
    EXPECT_TRUE(pump_until([&] { return child_windows_of_host() == 0; }));
}

// Runs xdotool, which acts like a user through the X server; false when it is not installed.
bool xdotool(std::vector<std::string> arguments, bool& ran) {
    std::vector<char*> argv = {const_cast<char*>("xdotool")};
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ran = posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) == 0;
    if (!ran) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(LinuxWebViewTest, TakesKeyboardFocusWhenClickedAndThenGetsTheKeys) {
    auto created =
        backend_.create(config("<!doctype html><body style='margin:0;height:100vh' "
                               "onmousedown=\"ipc.postMessage('clicked')\" "
                               "onkeydown=\"ipc.postMessage('key:' + event.code)\"></body>"));
    ASSERT_TRUE(created) << created.error();
    std::unique_ptr<WebView> view = std::move(created.value());
    ASSERT_TRUE(pump_until([&] { return geometry_of(view->native_window()).viewable; }));
    // Give the document a moment to lay out before the click lands.
    pump_for(300ms);

    bool ran = false;
    const bool clicked = xdotool({"mousemove", "--sync", "100", "100", "click", "1"}, ran);
    if (!ran) GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(clicked);
    EXPECT_EQ(message_with("clicked"), "clicked");
    Window focus = 0;
    int revert = 0;
    EXPECT_TRUE(pump_until([&] {
        XGetInputFocus(host_display_, &focus, &revert);
        return focus == view->native_window();
    }));
    view->evaluate_script("ipc.postMessage('focus:' + document.hasFocus())");
    EXPECT_EQ(message_with("focus:"), "focus:true");

    // Keys typed now reach the document.
    ASSERT_TRUE(xdotool({"key", "space"}, ran));
    EXPECT_EQ(message_with("key:"), "key:Space");
}

TEST_F(LinuxWebViewTest, ExceptionsFromTheHandlersStayInsideTheView) {
    WebViewConfig made = config(R"(<script>
ipc.postMessage('throw');
fetch('spectrum://localhost/fetch').then(r => ipc.postMessage('status:' + r.status),
                                         e => ipc.postMessage('status:failed'));
</script>)");
    made.on_message = [this](std::string text) {
        if (text == "throw") throw std::runtime_error("handler failed");
        page_.messages.push_back(std::move(text));
    };
    made.on_custom_protocol = [](const CustomProtocolRequest&) -> CustomProtocolResponse {
        throw std::runtime_error("route failed");
    };
    auto created = backend_.create(std::move(made));
    ASSERT_TRUE(created) << created.error();
    // The request is still answered, as a server error, and later messages still arrive.
    EXPECT_EQ(message_with("status:"), "status:500");
}

TEST_F(LinuxWebViewTest, SurvivesTheHostDestroyingItsWindowFirst) {
    auto created = backend_.create(config("<script>ipc.postMessage('ready')</script>"));
    ASSERT_TRUE(created) << created.error();
    std::unique_ptr<WebView> view = std::move(created.value());
    EXPECT_EQ(message_with("ready"), "ready");

    XDestroyWindow(host_display_, host_window_);
    XSync(host_display_, False);
    host_window_ = XCreateSimpleWindow(host_display_, DefaultRootWindow(host_display_), 0, 0, 10,
                                       10, 0, 0, 0); // for TearDown to destroy
    // GTK destroys the view's window with the host's; the view must notice, not keep using it.
    EXPECT_TRUE(pump_until([&] { return view->native_window() == 0; }));
    view->set_bounds({0, 0, 200, 100});
    view->evaluate_script("1");
    view->focus();
    view.reset();
    pump_for(200ms);
    // Still here: an X error on the vanished window did not end the process.
}

TEST_F(LinuxWebViewTest, AParentWindowThatIsMissingOrGoneFailsCleanly) {
    WebViewConfig no_parent = config("<p>never shown</p>");
    no_parent.parent_window = 0;
    auto refused = backend_.create(std::move(no_parent));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "No X11 parent window for the editor");

    WebViewConfig gone = config("<p>never shown</p>");
    gone.parent_window = 0x7ffffff;
    auto failed = backend_.create(std::move(gone));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Could not place the editor in X11 window 0x7ffffff"))
        << failed.error();
    // Nothing is left behind: no window, and the web process of the failed view goes away.
    EXPECT_EQ(child_windows_of_host(), 0u);
    EXPECT_TRUE(pump_until([] {
        std::size_t web_processes = 0;
        for (const auto& child : test::descendant_processes()) {
            web_processes += child.name.starts_with("WebKitWebProces") ? 1 : 0;
        }
        return web_processes == 0;
    }));
}

TEST_F(LinuxWebViewTest, TenOpenCloseCyclesLeaveNoDescriptorsThreadsOrProcessesBehind) {
    auto web_processes = [] {
        std::size_t count = 0;
        for (const auto& child : test::descendant_processes()) {
            if (child.name.find("WebKit") != std::string::npos) ++count;
        }
        return count;
    };
    auto cycle = [&] {
        page_.messages.clear();
        auto created = backend_.create(config("<script>ipc.postMessage('ready')</script>"));
        ASSERT_TRUE(created) << created.error();
        EXPECT_EQ(message_with("ready"), "ready");
        created.value().reset();
    };
    // A destroyed view's web process exits shortly after; only WebKit's network process, one
    // per process, stays.
    auto settle = [&] {
        const bool settled = pump_until([&] { return web_processes() <= 1; }, 10s);
        pump_for(300ms);
        return settled;
    };

    // The first cycle starts what lives as long as the process (GLib's threads, the network
    // process); only growth after it would be a leak.
    cycle();
    ASSERT_TRUE(settle());
    const std::size_t base_all = test::open_descriptor_count();
    const std::size_t base_per_view = test::per_view_descriptor_count();
    const std::size_t base_threads = test::thread_count();

    for (int i = 0; i < 10; ++i)
        cycle();
    EXPECT_TRUE(settle()) << web_processes() << " WebKit processes left";

    // Bounds: what a view holds comes back exactly (one of slack for a process still being
    // reaped). Overall, a dozen descriptors and six threads of slack for what WebKit and GLib
    // start once and lazily (memory monitors, worker pools); a leak per cycle would show as ten.
    EXPECT_LE(test::per_view_descriptor_count(), base_per_view + 1);
    EXPECT_LE(test::open_descriptor_count(), base_all + 12);
    // Idle pool threads retire on their own timers, later on a busy machine: wait for them, a
    // leaked thread never goes.
    pump_until([&] { return test::thread_count() <= base_threads + 6; }, 15s);
    EXPECT_LE(test::thread_count(), base_threads + 6);
    std::cout << "after one cycle: " << base_all << " descriptors (" << base_per_view
              << " per view kinds), " << base_threads
              << " threads; after eleven: " << test::open_descriptor_count() << " ("
              << test::per_view_descriptor_count() << "), " << test::thread_count() << "\n";
}

} // namespace
} // namespace nivora::platform
