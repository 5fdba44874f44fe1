// The two-channel dimmer's composite sub-page on the simulated multi-channel
// dimmer with two channels: the mode read from bank 4 cell 7 of channel 1
// and written back, the channel-2 part and old firmware that show nothing,
// the direct level edits, and "Übernehmen" as a bus action on the part of
// its channel.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <memory>
#include <vector>

#include "configurator/pages/colour_gear/multichannel_dimmer/two_channel_subpage.h"
#include "configurator/pages/colour_gear/tests/gear_page_bench.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/composite_page.h"
#include "configurator/pages/framework/tests/table_texts.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/dt1_settings.h"
#include "configurator/simulation/sim_dali1_mc_dimmer.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"

namespace {

struct two_channel_bench {
    explicit two_channel_bench(int32_t firmware = 0x0206, uint8_t mode = 1)
    {
        page_test_app();
        bus->slow_mode = false;
        auto d = std::make_unique<SimDALIMCDimmer>();
        d->variant = 1;
        d->channel_short_address = {5, 6, 255, 255};
        std::vector<uint8_t> bank4(8, 0);
        bank4[0] = 7;
        bank4[2] = 0xFF;
        bank4[7] = mode;
        d->bank_at(4).bytes = bank4;
        twin = d.get();
        bus->add_device(std::move(d));
        network->set_bus_interface(bus);
        for (int channel : {1, 2}) {
            device_ptr part = network->get_or_add_sub_device(0, 4 + channel, device_class::control_gear);
            part->short_address = 4 + channel;
            part->features = channel;
            part->type = 269;
            part->firmware = firmware;
            part->settings = std::make_shared<BaseClass0_DeviceSettings>();
            parts.push_back(part);
        }
        list.networks.push_back(network);
        set_io_document_networks(&list);
        page = std::make_unique<DALI2CHDimmersCompositePage>(nullptr, [this] { return shown; });
    }
    ~two_channel_bench()
    {
        page.reset();
        set_io_document_networks(nullptr);
    }
    BaseClass0_DeviceSettings& held(size_t i) { return static_cast<BaseClass0_DeviceSettings&>(*parts[i]->settings); }

    std::shared_ptr<logging_bus> bus = std::make_shared<logging_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    std::vector<device_ptr> parts;
    device_ptr shown;
    SimDALIMCDimmer* twin = nullptr;
    std::unique_ptr<DALI2CHDimmersCompositePage> page;
};

TEST(TwoChannelSubpage, ChannelTwoAndOldFirmwareShowNoGroups)
{
    {
        two_channel_bench t;
        t.shown = t.parts[1];
        t.page->do_read_device();
        t.page->on_after_read();
        EXPECT_TRUE(t.page->mode_box->isHidden());
        EXPECT_TRUE(t.page->intensity_box->isHidden());
        EXPECT_TRUE(t.page->colour_box->isHidden());
        EXPECT_FALSE(t.page->store_to_settings()) << "nothing to store";
        EXPECT_FALSE(t.page->working.validity.test(BaseClass0_DeviceSettings::cwww_mode_bit));
    }
    {
        two_channel_bench t(0x0204);
        t.shown = t.parts[0];
        EXPECT_EQ(t.page->get_bus_update_buttons(), 0);
        t.page->do_read_device();
        EXPECT_FALSE(t.held(0).validity.test(BaseClass0_DeviceSettings::cwww_mode_bit));
        t.page->on_after_read();
        EXPECT_TRUE(t.page->mode_box->isHidden());
    }
}

// Read takes the mode from bank 4 cell 7 of the channel-1 part, choosing
// tunable white marks the page, and Write sends that one cell (unlocked
// first and locked again); a second read leaves the cell alone while the
// mode stays known.
TEST(TwoChannelSubpage, ReadShowsTheModeAndWriteSendsCellSevenOfBankFour)
{
    two_channel_bench t(0x0206, 0);
    t.shown = t.parts[0];
    t.bus->clear();
    ASSERT_TRUE(t.page->do_read_device());
    ASSERT_TRUE(t.held(0).validity.test(BaseClass0_DeviceSettings::cwww_mode_bit));
    EXPECT_EQ(t.held(0).cwww_mode, 0);
    bool bank_selected = false;
    for (const logging_bus::frame& f : t.bus->log()) bank_selected = bank_selected || f.word == 0xC304;
    EXPECT_TRUE(bank_selected);
    t.page->on_after_read();
    EXPECT_FALSE(t.page->mode_box->isHidden());
    EXPECT_TRUE(t.page->mode_box->isEnabled());
    EXPECT_TRUE(t.page->independent->isChecked());
    EXPECT_FALSE(t.page->modified);

    t.page->tunable_white_mode->click();
    EXPECT_TRUE(t.page->modified);
    EXPECT_TRUE(t.page->channel1_edit->isHidden()) << "the layout waits for the mode to be written";
    ASSERT_TRUE(t.page->store_to_settings());
    EXPECT_EQ(t.page->working.cwww_mode, 1);
    t.bus->clear();
    ASSERT_TRUE(t.page->do_write_device());
    EXPECT_EQ(t.twin->bank_at(4).bytes.at(7), 1);
    EXPECT_EQ(t.twin->bank_at(4).bytes.at(2), 0xFF) << "locked again";
    std::vector<uint8_t> written;
    for (const logging_bus::frame& f : t.bus->distinct())
        if ((f.word >> 8) == 0xC7) written.push_back(static_cast<uint8_t>(f.word));
    EXPECT_EQ(written, (std::vector<uint8_t>{0x55, 1, 0xFF}));
    t.page->on_after_write();
    EXPECT_EQ(t.held(0).cwww_mode, 1);
    EXPECT_FALSE(t.page->modified);
    EXPECT_FALSE(t.page->channel1_edit->isHidden()) << "tunable white once written";

    t.bus->clear();
    ASSERT_TRUE(t.page->do_read_device());
    for (const logging_bus::frame& f : t.bus->log()) EXPECT_NE(f.word, 0xC304) << "the mode is known";
}

TEST(TwoChannelSubpage, DirectLevelEditsFollowTheirSliders)
{
    two_channel_bench t;
    t.shown = t.parts[0];
    const std::pair<int, const char*> intensity[] = {{1, "0.100"}, {254, "100.00"}, {0, "0.000"}};
    for (const auto& [position, text] : intensity) {
        t.page->intensity_slider->setValue(position);
        EXPECT_EQ(t.page->intensity_edit->text(), text);
    }
    t.page->intensity_edit->setText("50");
    emit t.page->intensity_edit->textEdited("50");
    EXPECT_EQ(t.page->intensity_slider->value(), 229);

    // A slider move rewrites its own edit only: what was typed into the
    // other group stays as written.
    t.page->colour_slider->setValue(127);
    EXPECT_EQ(t.page->intensity_edit->text(), "50");
    t.page->colour_edit->setText("50");
    emit t.page->colour_edit->textEdited("50");
    EXPECT_EQ(t.page->colour_slider->value(), 229);
    t.page->intensity_slider->setValue(254);
    EXPECT_EQ(t.page->intensity_edit->text(), "100.00");
    EXPECT_EQ(t.page->colour_edit->text(), "50");
}

// The group captions come from the string table, with the channel and the
// part's short address filled in where it is known.
TEST(TwoChannelSubpage, TheCaptionsComeFromTheStringTable)
{
    const table_texts texts({{768, "Farbtemperatur"},
                             {769, "Helligkeit"},
                             {770, "Kanal %d"},
                             {799, "Farbtemperatur (A%d)"},
                             {800, "Helligkeit (A%d)"},
                             {801, "Kanal %d (A%d)"}});
    two_channel_bench t(0x0206, 1);
    t.shown = t.parts[0];
    ASSERT_TRUE(t.page->do_read_device());
    t.page->on_after_read();
    struct caption_case {
        bool tunable;
        bool addressed;
        const char* intensity;
        const char* colour;
    };
    for (const caption_case c : {caption_case{true, true, "Helligkeit (A5)", "Farbtemperatur (A6)"},
                                 caption_case{false, true, "Kanal 1 (A5)", "Kanal 2 (A6)"},
                                 caption_case{true, false, "Helligkeit", "Farbtemperatur"},
                                 caption_case{false, false, "Kanal 1", "Kanal 2"}}) {
        SCOPED_TRACE(c.intensity);
        t.parts[0]->short_address = c.addressed ? 5 : 255;
        t.parts[1]->short_address = c.addressed ? 6 : 255;
        t.held(0).cwww_mode = c.tunable ? 1 : 0;
        t.page->on_after_read();
        EXPECT_EQ(t.page->intensity_box->title(), c.intensity);
        EXPECT_EQ(t.page->colour_box->title(), c.colour);
    }

    // A third part of the device: the captions name no address.
    t.parts[0]->short_address = 5;
    t.parts[1]->short_address = 6;
    device_ptr third = t.network->get_or_add_sub_device(0, 7, device_class::control_gear);
    third->short_address = 7;
    third->features = 3;
    third->type = 269;
    third->firmware = 0x0206;
    third->settings = std::make_shared<BaseClass0_DeviceSettings>();
    ASSERT_EQ(t.parts[0]->get_all_device_parts().size(), 3u);
    t.held(0).cwww_mode = 1;
    t.page->on_after_read();
    EXPECT_EQ(t.page->intensity_box->title(), "Helligkeit");
    EXPECT_EQ(t.page->colour_box->title(), "Farbtemperatur");
}

// A mode read that gets no answer from the channel-1 part fails the read
// and leaves the mode unknown, so nothing is written for it.
TEST(TwoChannelSubpage, AModeReadWithoutAnswerFailsTheRead)
{
    two_channel_bench t(0x0206, 1);
    t.shown = t.parts[0];
    t.parts[0]->short_address = 9;  // no gear answers there
    EXPECT_FALSE(t.page->do_read_device());
    EXPECT_FALSE(t.held(0).validity.test(BaseClass0_DeviceSettings::cwww_mode_bit));
    t.page->on_after_read();
    EXPECT_FALSE(t.page->mode_box->isEnabled());
    t.bus->clear();
    EXPECT_TRUE(t.page->do_write_device());
    EXPECT_TRUE(t.bus->log().empty());
}

// The colour group: a "%" after channel 1's share, shown in tunable white
// only, and one after channel 2's value, always shown. In tunable white the
// slider starts 10 px after channel 1's "%"; in independent mode it starts
// where the intensity slider does; its right edge stays.
TEST(TwoChannelSubpage, TheColourGroupShowsItsUnitsAndPlacesItsSlider)
{
    two_channel_bench t(0x0206, 1);
    t.shown = t.parts[0];
    ASSERT_TRUE(t.page->do_read_device());
    t.page->on_after_read();
    t.page->resize(700, 400);
    t.page->QWidget::show();
    QCoreApplication::processEvents();
    const auto left_in_page = [&](QWidget* w) { return w->mapTo(t.page.get(), QPoint(0, 0)).x(); };

    ASSERT_TRUE(t.page->tunable_white_mode->isChecked());
    ASSERT_TRUE(t.page->channel1_unit);
    ASSERT_TRUE(t.page->channel2_unit);
    EXPECT_EQ(t.page->channel1_unit->text(), "%");
    EXPECT_EQ(t.page->channel2_unit->text(), "%");
    EXPECT_TRUE(t.page->channel1_unit->isVisible());
    EXPECT_TRUE(t.page->channel2_unit->isVisible());
    EXPECT_EQ(left_in_page(t.page->colour_slider) - (left_in_page(t.page->channel1_unit) + t.page->channel1_unit->width()),
              10);
    const int right = left_in_page(t.page->colour_slider) + t.page->colour_slider->width();

    t.held(0).cwww_mode = 0;
    t.page->on_after_read();
    QCoreApplication::processEvents();
    EXPECT_FALSE(t.page->channel1_unit->isVisible());
    EXPECT_TRUE(t.page->channel2_unit->isVisible());
    EXPECT_EQ(left_in_page(t.page->colour_slider), left_in_page(t.page->intensity_slider));
    EXPECT_EQ(left_in_page(t.page->colour_slider) + t.page->colour_slider->width(), right);
}

TEST(TwoChannelSubpage, TheControlsCarryTheirDialogIds)
{
    two_channel_bench t;
    // {id, class, text ("" where the text follows the values)}.
    struct item {
        int id;
        const char* kind;
        const char* text;
    };
    const item items[] = {
        {1961, "QGroupBox", "Colour Temperature Mode"},
        {1959, "QRadioButton", "2 Channel Independent"},
        {1960, "QRadioButton", "Tunable White Mode"},
        {1963, "QGroupBox", ""},
        {1238, "CEnhancedSliderCtrl", ""},
        {1111, "QLineEdit", ""},
        {1958, "QLabel", "%"},
        {1261, "QPushButton", "\u00dcbernehmen"},
        {1962, "QGroupBox", ""},
        {1974, "QLabel", "Channel 1"},
        {1975, "QLabel", "Channel 2"},
        {1112, "QLineEdit", ""},
        {1964, "QLabel", "%"},
        {1237, "CEnhancedSliderCtrl", ""},
        {1973, "QLineEdit", ""},
        {1957, "QLabel", "%"},
        {1260, "QPushButton", "\u00dcbernehmen"},
    };
    for (const item& i : items) {
        QWidget* w = find_dlg_item(t.page.get(), i.id);
        ASSERT_TRUE(w) << i.id;
        EXPECT_TRUE(w->inherits(i.kind)) << i.id;
        if (!*i.text) continue;
        const QString expected = QString::fromUtf8(i.text);
        if (auto* b = qobject_cast<QAbstractButton*>(w)) EXPECT_EQ(b->text(), expected) << i.id;
        if (auto* g = qobject_cast<QGroupBox*>(w)) EXPECT_EQ(g->title(), expected) << i.id;
        if (auto* l = qobject_cast<QLabel*>(w)) EXPECT_EQ(l->text(), expected) << i.id;
    }
}

TEST(TwoChannelSubpage, SetSendsDirectArcPowerToThePartOfItsChannel)
{
    two_channel_bench t;
    t.shown = t.parts[0];
    t.page->colour_slider->setValue(100);
    t.bus->clear();
    t.page->set_colour->click();
    finish_posted_bus_actions();
    QCoreApplication::processEvents();
    const std::vector<logging_bus::frame> sent = t.bus->log();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].word, 0x0C64) << "short address 6, level 100";
    EXPECT_EQ(t.bus->holders()[0], "Direct arc power");
}

}  // namespace

namespace {

void install_pages_once()
{
    static const bool installed = [] {
        install_colour_gear_pages();
        return true;
    }();
    (void)installed;
}

// The composite page finds this sub-page for the parts of a two-channel
// dimmer, and none for another device type. A part whose settings are of
// another kind gets it too, with none of its groups shown.
TEST(TwoChannelSubpage, TheCompositePageServesTheTwoChannelParts)
{
    two_channel_bench t;
    install_pages_once();
    EXPECT_EQ(composite_kind_for(*t.parts[0]), composite_kind::two_channel);
    EXPECT_EQ(composite_kind_for(*t.parts[1]), composite_kind::two_channel);

    t.parts[0]->settings = std::make_shared<DALIDT1_DeviceSettings>();
    EXPECT_EQ(composite_kind_for(*t.parts[0]), composite_kind::two_channel) << "settings of another kind";
    t.shown = t.parts[0];
    t.page->load_from_settings();
    for (QGroupBox* box : {t.page->mode_box, t.page->intensity_box, t.page->colour_box})
        EXPECT_TRUE(box->isHidden()) << box->objectName().toStdString();

    t.parts[0]->type = 250;
    EXPECT_NE(composite_kind_for(*t.parts[0]), composite_kind::two_channel) << "another device type";
}

// Write on the channel-2 part, or on channel 1 while its mode is not known,
// has nothing of the sub-page to store: the composite page writes nothing
// and tells of no write. With the mode known the write goes out.
TEST(TwoChannelSubpage, WriteWithNothingToStoreWritesNothing)
{
    install_pages_once();
    struct write_case {
        size_t part;
        bool mode_known;
        bool written;
    };
    for (const write_case c : {write_case{1, true, false}, write_case{0, false, false}, write_case{0, true, true}}) {
        SCOPED_TRACE(testing::Message() << "part " << c.part << ", mode known " << c.mode_known);
        two_channel_bench t(0x0206, 0);
        if (c.mode_known) {
            t.held(0).validity.set(BaseClass0_DeviceSettings::cwww_mode_bit);
            t.held(0).cwww_mode = 0;
        }
        DALICompositePage host;
        host.activate(t.parts[c.part]->id, t.network);
        auto* sub = dynamic_cast<DALI2CHDimmersCompositePage*>(host.current_subpage());
        ASSERT_NE(sub, nullptr);
        sub->fetch_settings();
        sub->load_from_settings();
        auto* status = host.findChild<QLabel*>("page_status");
        ASSERT_TRUE(status);
        status->clear();
        t.bus->clear();
        host.bus_command(page_command::apply);
        EXPECT_EQ(!status->text().isEmpty(), c.written) << status->text().toStdString();
        bool cell_written = false;
        for (const logging_bus::frame& f : t.bus->log()) cell_written = cell_written || (f.word >> 8) == 0xC7;
        EXPECT_EQ(cell_written, c.written);
    }
}

// A mode picked but not written changes neither the layout nor the way the
// colour slider's edit reads: in independent mode the slider's level shows
// on the DALI curve (254 is 100.00 %), not as a share.
TEST(TwoChannelSubpage, APickedModeWaitsForItsWrite)
{
    two_channel_bench t(0x0206, 0);
    t.shown = t.parts[0];
    ASSERT_TRUE(t.page->do_read_device());
    t.page->on_after_read();
    t.page->tunable_white_mode->click();
    EXPECT_EQ(t.page->colour_box->title(), "Channel 2 Control (A6)");
    EXPECT_TRUE(t.page->channel1_edit->isHidden());
    t.page->colour_slider->setValue(254);
    EXPECT_EQ(t.page->colour_edit->text(), "100.00");
}

}  // namespace

// The page is dialog 325 in Tahoma 8.
TEST(TwoChannelSubpage, TheDialogTemplateIs325InTahoma8)
{
    two_channel_bench t;
    EXPECT_EQ(get_dialog_template_id(t.page.get()), 325);
    EXPECT_EQ(QFontInfo(t.page->font()).pointSize(), 8);
}
