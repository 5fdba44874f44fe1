// The QMTouch touch panel's page offscreen on the simulated bus, with a
// scripted panel that answers its version query: the frames each button
// sends, to the panel's own address, and the question before a broadcast
// for a panel without a short address.

#include <gtest/gtest.h>

#include "configurator/ui/dialog_template.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <mutex>
#include <vector>

#include "configurator/pages/device_info/qmtouch_page.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/simulation/sim_device.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/tests/test_png.h"

namespace {

// The bus with every 25-bit frame kept (value and data byte, -1 none); the
// panel at its address answers the version query with 0x23.
class touch_panel_bus : public DALISimBus {
public:
    struct frame {
        uint32_t value;
        int data;
        bool operator==(const frame&) const = default;
    };
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        std::lock_guard guard(lock_);
        log_.push_back({data & 0xFFFFFF, (flags & sim_flags::dtr_supplied) ? (dtr_dt & 0xFF) : -1});
        if ((data & 0xFFFFFF) == (0x05u << 16 | uint32_t(panel_address * 2 + 1) << 8 | 50)) return 0x23;
        return -2;
    }
    std::vector<frame> log() const
    {
        std::lock_guard guard(lock_);
        return log_;
    }
    void clear()
    {
        std::lock_guard guard(lock_);
        log_.clear();
    }
    int panel_address = 4;

private:
    mutable std::mutex lock_;
    std::vector<frame> log_;
};

struct touch_bench {
    explicit touch_bench(uint8_t short_address = 4)
    {
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(2, short_address, 5);
        device->short_address = short_address;
        list.networks.push_back(network);
        set_io_document_networks(&list);
        page.activate(device->id, network);
        settle();
    }
    ~touch_bench() { set_io_document_networks(nullptr); }
    static void settle()
    {
        finish_posted_bus_actions();
        QCoreApplication::processEvents();
    }

    // The application exists before the page member is made.
    struct application {
        application() { page_test_app(); }
    } app;
    std::shared_ptr<touch_panel_bus> bus = std::make_shared<touch_panel_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    QMTouchProperties page;
};

// The message boxes shown meanwhile, each answered by its default button.
struct told_boxes {
    told_boxes()
    {
        string_table_services s;
        s.log_suppressed = [this](const std::wstring& text) { texts.push_back(text); };
        install_string_tables(std::move(s));
        batch_read_active = true;
    }
    ~told_boxes()
    {
        batch_read_active = false;
        install_string_tables({});
    }
    std::vector<std::wstring> texts;
};

}  // namespace

TEST(QMTouchFrames, VersionTextMaskAndFrameBytes)
{
    EXPECT_EQ(qmtouch::version_text(0x23), L"V2.3");
    EXPECT_EQ(qmtouch::led_mask({true, false, false, false, false, false, false, true}), 0x81);
    EXPECT_EQ(qmtouch::led_mask({}), 0);
    EXPECT_EQ(qmtouch::beeper_frame(8).frame_value, 0x05C308u);
    EXPECT_EQ(qmtouch::brightness_frame(8, 17).frame_value, 0x05C708u);
    EXPECT_EQ(qmtouch::brightness_frame(8, 17).dtr, 17);
    EXPECT_EQ(qmtouch::version_query(8).frame_value, 0x050932u);
}

TEST(QMTouchPage, TheVersionAndEveryButtonGoToThePanelsOwnAddress)
{
    touch_bench t;
    EXPECT_EQ(t.page.version_label->text(), "V2.3");

    t.bus->clear();
    t.page.test_button->click();
    t.settle();
    EXPECT_EQ(t.bus->log(), (std::vector<touch_panel_bus::frame>{{0x05C308, -1}}));

    // "!" checks all eight, a second press clears them again.
    t.page.all_leds_button->click();
    for (QCheckBox* box : t.page.led_boxes) EXPECT_TRUE(box->isChecked());
    t.page.all_leds_button->click();
    for (QCheckBox* box : t.page.led_boxes) EXPECT_FALSE(box->isChecked());

    // No box checked: mask 0, then the brightness.
    t.bus->clear();
    t.page.brightness->setValue(100);
    t.page.set_button->click();
    t.settle();
    EXPECT_EQ(t.bus->log(), (std::vector<touch_panel_bus::frame>{{0x05C508, 0}, {0x05C708, 100}}));

    t.bus->clear();
    t.page.led_boxes[0]->setChecked(true);
    t.page.led_boxes[6]->setChecked(true);
    t.page.set_button->click();
    t.settle();
    EXPECT_EQ(t.bus->log(), (std::vector<touch_panel_bus::frame>{{0x05C508, 0x41}, {0x05C708, 100}}));
}

TEST(QMTouchPage, APanelWithoutAddressIsReachedByBroadcastOnlyWhenTheUserAgrees)
{
    told_boxes boxes;
    touch_bench t(255);
    // No version query goes to every panel.
    EXPECT_TRUE(t.bus->log().empty());
    EXPECT_EQ(t.page.version_label->text(), "Vx.x");
    // The question's default is No: nothing is sent.
    t.page.test_button->click();
    t.page.set_button->click();
    t.settle();
    EXPECT_TRUE(t.bus->log().empty());
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_NE(boxes.texts[0].find(L"keine Kurzadresse"), std::wstring::npos);
}

// The page's controls carry the dialog item ids of template 146.
TEST(QMTouchPage, TheControlsCarryTheirDialogItemIds)
{
    page_test_app();
    QMTouchProperties page;
    EXPECT_EQ(get_dialog_template_id(&page), 146);
    EXPECT_EQ(page.brightness->minimum(), 0);
    EXPECT_EQ(page.brightness->maximum(), 255);
    EXPECT_EQ(page.brightness->value(), 255);
    EXPECT_FALSE(page.calibration_button->isHidden());
    const auto item = [&page](int id) -> QWidget* {
        for (QWidget* w : page.findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    // Boxes 1173 "7" down to 1180 "0".
    std::vector<std::pair<int, QWidget*>> ids = {
        {1172, page.version_label},      {1111, page.test_button}, {1182, page.all_leds_button},
        {1181, page.brightness},         {1110, page.set_button},  {1109, page.calibration_button},
        {1162, nullptr},                 {1154, nullptr},          {1153, nullptr},
        {1152, nullptr},                 {1163, page.picture},
    };
    for (int n = 0; n < 8; ++n) ids.emplace_back(1180 - n, page.led_boxes[static_cast<size_t>(n)]);
    for (const auto& [id, expected] : ids) {
        SCOPED_TRACE(id);
        QWidget* found = item(id);
        ASSERT_NE(found, nullptr);
        if (expected) EXPECT_EQ(found, expected);
    }
    EXPECT_EQ(page.led_boxes[7]->text().toStdString(), "7");
    EXPECT_EQ(page.led_boxes[0]->text().toStdString(), "0");
}

// Each picture control (1163 beside the version, 1161, 1160 and 1122 at the
// head of the beeper, LED and calibration groups) shows the picture resource
// of its id when the program holds one, and is left out when it does not.
TEST(QMTouchPage, EachPictureControlShowsTheResourceOfItsId)
{
    page_test_app();
    const std::vector<std::pair<int, int>> pictures = {{1163, 0}, {1161, 1154}, {1160, 1153}, {1122, 1152}};
    const auto item = [](QWidget& in, int id) -> QWidget* {
        for (QWidget* w : in.findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    for (const auto& [id, group] : pictures) {
        SCOPED_TRACE(id);
        stand_in_picture_library library(id, 40, qRgb(0x20, 0x60, 0xA0));
        QMTouchProperties page;
        for (const auto& [other, other_group] : pictures) {
            auto* control = dynamic_cast<CPictureCtrl*>(item(page, other));
            ASSERT_NE(control, nullptr) << other;
            if (other_group) EXPECT_EQ(control->parentWidget(), item(page, other_group)) << other;
            EXPECT_EQ(control->isHidden(), other != id) << other;
        }
        const shared_picture* shown = dynamic_cast<CPictureCtrl*>(item(page, id))->picture_at(0);
        ASSERT_TRUE(shown && shown->has_image());
        const QImage& image = *shown->image;
        EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), qRgb(0x20, 0x60, 0xA0));
    }
}

// Without an open document the page does not become active.
TEST(QMTouchPage, NoDocumentNoActivePage)
{
    page_test_app();
    set_io_document_networks(nullptr);
    QMTouchProperties page;
    EXPECT_FALSE(page.activate(1, std::make_shared<CDALINetwork>()));
    touch_bench t;
    EXPECT_TRUE(t.page.activate(t.device->id, t.network));
    touch_bench::settle();
}
