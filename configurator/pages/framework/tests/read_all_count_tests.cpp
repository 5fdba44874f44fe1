// What the read-all run counts: a device that no page can read is left out
// of the summary; one whose read is not needed is skipped.

#include <gtest/gtest.h>

#include <QCheckBox>

#include "configurator/pages/framework/read_all_dialog.h"
#include "configurator/pages/framework/tests/page_test_bench.h"

TEST(ReadAllCounts, ADeviceWithoutAPageIsNotCounted)
{
    page_bench b;
    // A control device of the line: no page of the framework reads it.
    auto input = b.network->get_or_add_sub_device(0, 9, device_class::dali2_control_device);
    input->short_address = 9;
    bus_read_all_dialog dialog(b.network, {});
    dialog.refresh_box()->setChecked(true);
    dialog.start();
    EXPECT_EQ(dialog.counts().read, 1u) << "the gear";
    EXPECT_EQ(dialog.counts().skipped, 0u);
    EXPECT_EQ(dialog.counts().failed, 0u);
    EXPECT_EQ(bus_read_all_dialog::summary_text(dialog.counts()), L"1 devices read, 0 skipped and 0 failed from 1.");
    EXPECT_EQ(read_device_as_page(input, true), read_all_no_page);
    EXPECT_EQ(read_device_as_page(input, false), read_all_no_page) << "with or without refresh";
}

TEST(ReadAllCounts, TheReadersAnswersAreCountedByKind)
{
    page_bench b;
    for (uint8_t a : {6, 7, 8}) b.network->get_or_add_sub_device(0, a, device_class::control_gear)->short_address = a;
    bus_read_all_dialog dialog(b.network, {}, nullptr, [](const std::shared_ptr<CDALIDevice>& d, bool) {
        switch (d->short_address) {
        case 5: return 1;
        case 6: return -1;
        case 7: return read_all_no_page;
        default: return 0;
        }
    });
    dialog.start();
    EXPECT_EQ(dialog.counts().read, 1u);
    EXPECT_EQ(dialog.counts().skipped, 1u);
    EXPECT_EQ(dialog.counts().failed, 1u) << "a device failing every pass counts once";
    EXPECT_EQ(bus_read_all_dialog::summary_text(dialog.counts()), L"1 devices read, 1 skipped and 1 failed from 3.");
}
