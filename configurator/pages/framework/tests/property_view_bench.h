#pragma once
// A device's page in the property view with its bus update bar, as the
// user meets it: the item selected, the read the selection asks for done.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QToolButton>

#include <functional>

#include "configurator/document/presdan_document.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/pages/framework/tests/page_test_bench.h"

struct property_view_bench {
    property_view_bench(const CDALINetwork& network, const CDALIDevice& device) : view(doc, nullptr)
    {
        view.resize(1100, 900);
        view.show();
        const tree_item_record record = device_item(network, device);
        view.show_item(&record);
        page = shown_device_page(view.properties_bar()->current_page());
        bar = dynamic_cast<CDeviceBusUpdateBar*>(view.findChild<QWidget*>("bus_update_bar"));
        for (int i = 0; page && i < 20 && page->operation_result == 0; ++i) QCoreApplication::processEvents();
    }

    // The bar's Write follows the last Read: offered after one that
    // succeeds, taken away after one that fails. `answer(false)` makes the
    // device stop answering, `answer(true)` makes it answer again.
    void expect_write_follows_read(const std::function<void(bool)>& answer)
    {
        ASSERT_TRUE(page);
        ASSERT_TRUE(bar);
        ASSERT_NE(page->operation_result, 0);
        EXPECT_TRUE(bar->write_button()->isEnabled()) << "a read that succeeds offers Write";

        answer(false);
        bar->read_button()->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(page->operation_result, 0);
        EXPECT_FALSE(bar->write_button()->isEnabled()) << "no Write after a failed read";

        answer(true);
        bar->read_button()->click();
        QCoreApplication::processEvents();
        ASSERT_NE(page->operation_result, 0);
        EXPECT_TRUE(bar->write_button()->isEnabled()) << "a read that succeeds offers Write again";
    }

    CDALIPresdanDoc doc;
    CDALIPresdanPropView view;
    BaseDevicePage* page = nullptr;
    CDeviceBusUpdateBar* bar = nullptr;
};
