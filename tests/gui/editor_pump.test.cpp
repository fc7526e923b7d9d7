/*
 * Tests how the toolkit is pumped while an editor exists: through a 16 ms host timer when the host
 * supports timers, otherwise through a thread that asks the host for callbacks while the
 * main-thread tick does the pumping, and in both cases never after the editor is destroyed.
 */
#include "gui_fixture.h"

#include <chrono>
#include <gmock/gmock.h>
#include <thread>

using namespace gui_test;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

TEST_F(GuiTest, TheHostTimerPumpsTheToolkitWhileAnEditorExists) {
    start();
    open_editor();
    EXPECT_THAT(host->calls, testing::Contains("timer.register:16"));
    gui::on_timer(*main, 1);
    gui::on_timer(*main, 2); // someone else's timer
    // Only the registered timer, id 1, pumps; id 2 is ignored.
    EXPECT_EQ(backend->pump_count, 1u);
    host->clear();
    gui::destroy(*main);
    EXPECT_THAT(host->calls, ElementsAre("timer.unregister:1"));
    // After destroy the timer is unregistered and a late call with its id pumps nothing.
    gui::on_timer(*main, 1);
    EXPECT_EQ(backend->pump_count, 1u);
}

TEST_F(GuiTest, WithoutHostTimersAThreadAsksForCallbacksAndTheTickPumps) {
    auto options = gui_host();
    options.timer_support = false;
    start(options);
    host->record_calls = false; // the request thread must not write into the host's record
    open_editor();
    const int before = host->callback_requests.load();
    std::this_thread::sleep_for(200ms);
    // About 200 ms must bring at least three callback requests; the thread only asks, and pumping
    // waits for the tick.
    EXPECT_GE(host->callback_requests.load() - before, 3);
    tick();
    EXPECT_EQ(backend->pump_count, 1u);

    gui::destroy(*main);
    const int after_destroy = host->callback_requests.load();
    std::this_thread::sleep_for(100ms);
    // Destroying the editor stops the request thread, and a later tick no longer pumps.
    EXPECT_EQ(host->callback_requests.load(), after_destroy);
    tick();
    EXPECT_EQ(backend->pump_count, 1u);
}
