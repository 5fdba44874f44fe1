// The small page services: the host page of a window, the thin
// registration and queue names, the output-mode radio.

#include <gtest/gtest.h>

#include <QLabel>

#include <atomic>

#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_lookups.h"
#include "configurator/pages/framework/tests/page_test_bench.h"

// Looks up a page from widgets inside it, registers sub-page factories under two names that share
// one table, queues a background command with its device, and maps an output-mode byte to a radio
// index, on a page opened over the simulated bus.
TEST(PageLookups, TheHostPageIsFoundFromAnyWindowInsideIt)
{
    page_bench b;
    CommonDeviceMainPage page;
    page.activate(b.device->id, b.network);
    auto* panel = new default_panel(&page, page.panel_area());
    auto* label = new QLabel(panel);
    EXPECT_EQ(find_host_device_page(label), &page);
    EXPECT_EQ(find_host_device_page(&page), &page) << "the page itself counts";
    // With no page among its parents the search ends in null, as it does for a null start.
    QWidget loose;
    EXPECT_EQ(find_host_device_page(&loose), nullptr);
    EXPECT_EQ(find_host_device_page(nullptr), nullptr);
}

TEST(PageLookups, TheThinNamesReachTheOneImplementation)
{
    page_bench b;
    // The first registration of a sub-page id stays, whichever name made it.
    const unsigned id = 219;
    int made = 0;
    // Both factories return null because the test needs nothing but the value each leaves in made.
    register_main_page_subpage(id, [&](CommonDeviceMainPage*) -> DeviceSubpageInterface* {
        made = 1;
        return nullptr;
    });
    register_tab_page_factory(id, [&](CommonDeviceMainPage*) -> DeviceSubpageInterface* {
        made = 2;
        return nullptr;
    });
    const subpage_factory* f = find_subpage_factory(id);
    ASSERT_TRUE(f && *f);
    (*f)(nullptr);
    EXPECT_EQ(made, 1);

    CommonDeviceMainPage page;
    page.activate(b.device->id, b.network);
    std::atomic<bool> ran{false};
    std::shared_ptr<CDALIDevice> seen;
    // The command stores seen before the atomic ran, so once the loop sees ran true, seen can be
    // read.
    ASSERT_TRUE(queue_background_command_with_device(
        page, [&](std::shared_ptr<CDALIDevice> d) { seen = d, ran = true; }, b.device));
    // Waits at most 400 × 5 ms, about 2 s, without running this thread's event loop.
    for (int i = 0; i < 400 && !ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(ran);
    EXPECT_EQ(seen, b.device);

    // Of these bytes just 1 selects the second button; 2 and 255 fall back to 0, like null.
    const uint8_t values[] = {0, 1, 2, 255};
    const int expected[] = {0, 1, 0, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out_mode_radio_index(&values[i]), expected[i]) << int(values[i]);
    EXPECT_EQ(out_mode_radio_index(nullptr), 0);
}
