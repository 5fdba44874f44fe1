// The offline devices dialog as the installer uses it: every kind it offers
// comes into the network as what the dialog showed (its kind's name, the
// address the address list showed, every channel of a multi-channel
// dimmer), and the pages of the start network's dimmers open, read and
// write. The real program, started against a bus server the fixture starts,
// driven through its own dialog, tree and property view.

#include "configurator/app/tests/first_use_walk.h"

#include <QAbstractSlider>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QSpinBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include <cxxabi.h>

#include <functional>
#include <type_traits>

#include "common/text/text.h"

#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/base_device_io.h"
#include "configurator/pages/dali2_control/control_device/control_device_pages.h"
#include "configurator/pages/dali2_gear/analogue/analog_mode_dialog.h"
#include "configurator/pages/dali2_gear/analogue/analog_outputs.h"
#include "configurator/pages/dali2_gear/dimmer/dimmer_page.h"
#include "configurator/pages/bt40_touch/bt40_page.h"
#include "configurator/pages/multi_controller/nor/nor_page.h"
#include "configurator/pages/sensor_input/qv/qv_page.h"
#include "configurator/pages/sensor_input/touch/touch_page.h"
#include "configurator/pages/special/three_channel_page.h"
#include "configurator/pages/vyr/vyr_panels.h"
#include "configurator/pages/zephal/zephal_receiver_page.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/pages/dali2_gear/led_driver/operating_mode_dialog.h"
#include "configurator/pages/dali2_gear/led_driver/output_mode_dialog.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/framework/slider_panels.h"
#include "configurator/pages/framework/tests/page_fit.h"
#include "configurator/pages/led_driver/led_driver_pages.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/tab_list.h"
#include "configurator/pages/special/doviza_panels.h"
#include "configurator/pages/tp2_touch/tp2_page.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/simulation/sim_dali2_dimmer.h"
#include "configurator/pages/device_info/extended_scene_panel.h"
#include "configurator/app/tests/page_reach_twins.h"
#include "configurator/ui/hint_pictures.h"

namespace {

const QString unknown_name = QString::fromUtf8("unbekanntes DALI Gerät");

// The device class an address text of the dialog's list stands for: "A3"
// control gear, "A3²" a 24-bit control device, "kA3" a Korrel device (classes
// 4 to 7, which the text does not tell apart).
enum class address_form { gear, control_device, korrel };
address_form form_of(const QString& text)
{
    if (text.startsWith("kA")) return address_form::korrel;
    return text.endsWith(QChar(0x00B2)) ? address_form::control_device : address_form::gear;
}
bool class_fits(address_form form, int device_class)
{
    switch (form) {
    case address_form::gear: return device_class == device_class::control_gear;
    case address_form::control_device: return device_class == device_class::dali2_control_device;
    case address_form::korrel: return device_class >= 4 && device_class <= 7;
    }
    return false;
}

// The panel registry id of a shown panel, -1 for a widget that is none. A
// panel made under id 0 carries 0, as does one made apart from the
// registry: it counts as panel 0 when it is of the class registered there.
int shown_panel_id(QWidget* w)
{
    auto* panel = dynamic_cast<DeviceSubpageInterface*>(w);
    if (!panel || !w->isVisible()) return -1;
    if (panel->registry_id != 0) return static_cast<int>(panel->registry_id);
    const char* at_0 = panel_class_name(0);
    int status = 0;
    char* plain = abi::__cxa_demangle(typeid(*panel).name(), nullptr, nullptr, &status);
    const std::string name = status == 0 && plain ? plain : "";
    std::free(plain);
    return at_0 && name == at_0 ? 0 : -1;
}

// One pass of the dialog: the category and, where given, the entry chosen in
// an option row by its text.
struct dialog_choice {
    bool control = false;
    int category = 0;
    int row = -1;
    const char* entry = nullptr;
    // The units the device comes in with: a dimmer of n channels is n gear
    // (the category number is its channel count), or one colour unit when
    // its first device type is 8; the four-channel tunable-white driver of
    // type 460 is one colour unit on two addresses.
    int units = 1;
    int channels = 0;  // of a device of several units; 0: the category
};

// The dialog's tunable-white driver of type 460.
constexpr int two_address_driver_category = 88;

class PageReach : public FirstUse {
protected:
    // Every kind the add dialog offers, on the virtual bus and in the tree.
    std::vector<added_device> add_every_offered_kind()
    {
        std::vector<added_device> added;
        const std::shared_ptr<CDALINetwork> network =
            start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) { added = add_every_category(dialog, n); });
        EXPECT_TRUE(network);
        window().rebuild_tree();
        return added;
    }
    // Clicks the device in the tree and waits for its page; null when no
    // page of it opens.
    BaseDevicePage* open_page_of(uint32_t id)
    {
        click_device(id);
        const bool opened = wait_for([&] {
            const BaseDevicePage* p = shown_page() ? shown_device_page(shown_page()) : nullptr;
            return p && p->device_id == id;
        });
        if (!opened) return nullptr;
        wait_for([] { return false; }, 100ms);
        return shown_device_page(shown_page());
    }
    // The height of "|Qjf|" in the font.
    static int text_height(const QFont& font)
    {
        return QFontMetrics(font).boundingRect(QRect(), Qt::TextExpandTabs, QStringLiteral("|Qjf|")).height();
    }
    // The page's font and the picture library's 10 points larger while it
    // lives (the font of `keep`, when given, as it was), and back after.
    class larger_fonts {
    public:
        larger_fonts(QWidget& page, QWidget* keep)
            : page_(page), keep_(keep), library_(g_picture_registry->message_font), before_(page.font()),
              kept_(keep ? keep->font() : QFont())
        {
            QFont large = before_;
            large.setPointSize(before_.pointSize() + 10);
            QFont large_library = library_;
            large_library.setPointSize(library_.pointSize() + 10);
            set(large_library, large);
        }
        ~larger_fonts() { set(library_, before_); }

    private:
        void set(const QFont& library, const QFont& page)
        {
            g_picture_registry->message_font = library;
            page_.setFont(page);
            if (keep_) keep_->setFont(kept_);
            for (int i = 0; i < 3; ++i) QApplication::processEvents();
        }
        QWidget& page_;
        QWidget* keep_;
        const QFont library_, before_, kept_;
    };
};
class PageReachMainJob : public FirstUseMainJob {};

// Items 1 and 2 of the walk's findings: the kinds that came in as unknown
// devices, at another address than shown, the address offered again, and
// the dimmers with only their first channel.
TEST_F(PageReach, EveryOfferedKindComesInNamedAtTheShownAddressWithEveryChannel)
{
    struct added {
        dialog_choice choice;
        QString shown;
        std::vector<device_ptr> nodes;
    };
    std::vector<added> walk;
    const std::shared_ptr<CDALINetwork> network = start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog,
                                                                                CDALINetwork& n) {
        // The LED drivers of our own models come in with every channel a
        // gear of its own, as the LED dimmers of one to four channels do.
        const std::map<QString, int> driver_units{
            {QString::fromUtf8("DALI-2 LED driver, 4 channels, switching or phase cut"), 4},
            {QString::fromUtf8("DALI-2 LED driver, 2 analogue channels"), 2}};
        std::vector<dialog_choice> choices;
        for (bool control : {false, true}) {
            (control ? dialog.control_radio : dialog.gear_radio)->click();
            for (int i = 0; i < dialog.category->count(); ++i) {
                const int category = dialog.category->itemData(i).toInt();
                const auto driver = driver_units.find(dialog.category->itemText(i));
                if (!control && category == two_address_driver_category) {
                    choices.push_back({control, category, -1, nullptr, 2, 4});
                } else {
                    const int units = control                       ? 1
                                      : category <= 4               ? category
                                      : driver != driver_units.end() ? driver->second
                                                                     : 1;
                    choices.push_back({control, category, -1, nullptr, units});
                }
            }
        }
        // The switch coupler's 24-bit model, and dimmers that leave the
        // factory as one colour unit.
        choices.push_back({true, 8, 0, "DALI 24-bit", 1});
        for (int category : {2, 4}) choices.push_back({false, category, 1, "8", 1});

        for (const dialog_choice& c : choices) {
            (c.control ? dialog.control_radio : dialog.gear_radio)->click();
            const int index = dialog.category->findData(c.category);
            ASSERT_GE(index, 0) << c.category;
            dialog.category->setCurrentIndex(index);
            if (c.row >= 0) {
                const int entry = dialog.options[c.row]->findText(QString::fromUtf8(c.entry));
                ASSERT_GE(entry, 0) << c.entry;
                dialog.options[c.row]->setCurrentIndex(entry);
            }
            std::set<uint32_t> before;
            for (const device_ptr& d : n.get_children()) before.insert(d->id);
            added a{c, dialog.address->currentText(), {}};
            const int shown_address = dialog.address->currentData().toInt();
            ASSERT_TRUE(dialog.add_button->isEnabled()) << c.category;
            dialog.add_button->click();
            for (const device_ptr& d : n.get_children())
                if (!before.count(d->id)) a.nodes.push_back(d);
            std::sort(a.nodes.begin(), a.nodes.end(),
                      [](const device_ptr& x, const device_ptr& y) { return x->part_index() < y->part_index(); });
            SCOPED_TRACE(testing::Message() << "category " << c.category << " shown " << a.shown.toStdString());
            ASSERT_EQ(a.nodes.size(), static_cast<size_t>(c.units)) << "one node per unit";
            EXPECT_EQ(a.nodes.front()->short_address, shown_address) << "the first unit at the shown address";
            for (const device_ptr& d : a.nodes) {
                EXPECT_TRUE(class_fits(form_of(a.shown), d->device_class)) << "class " << d->device_class;
                // The address just taken is offered no more for that class.
                for (int e = 0; e < dialog.address->count(); ++e) {
                    if (!class_fits(form_of(dialog.address->itemText(e)), d->device_class)) continue;
                    EXPECT_NE(dialog.address->itemData(e).toInt(), d->short_address)
                        << dialog.address->itemText(e).toStdString() << " is offered again";
                }
            }
            if (c.units > 1)
                for (int k = 0; k < c.units; ++k) {
                    EXPECT_EQ(a.nodes[k]->part_index(), k + 1);
                    EXPECT_EQ(a.nodes[k]->part_count(), c.channels ? c.channels : c.units);
                }
            walk.push_back(std::move(a));
        }
    });
    ASSERT_TRUE(network);
    ASSERT_FALSE(walk.empty());
    window().rebuild_tree();

    // No two devices of one address space share an address; Korrel classes
    // 4 and 5 are two spaces (the class is the first byte of their frames).
    std::map<std::pair<int, int>, std::wstring> held;
    for (const device_ptr& d : network->get_children()) {
        std::wstring name;
        d->get_display_name(name, 1);
        const auto [at, fresh] = held.try_emplace({d->device_class, d->short_address}, name);
        EXPECT_TRUE(fresh) << "class " << d->device_class << " address " << int(d->short_address) << ": "
                           << wstring_to_utf8(at->second) << " and " << wstring_to_utf8(name);
    }
    for (const added& a : walk) {
        SCOPED_TRACE(testing::Message() << "category " << a.choice.category << " shown " << a.shown.toStdString());
        for (const device_ptr& d : a.nodes) {
            const QString label = tree().tree_model().find_device_item(d->id).data(Qt::DisplayRole).toString();
            EXPECT_FALSE(label.isEmpty());
            EXPECT_FALSE(label.startsWith(unknown_name)) << label.toStdString();
            // The tree shows the unit's own address number.
            EXPECT_TRUE(label.contains(QString("A%1").arg(d->short_address))) << label.toStdString();
        }
    }

    // A four-channel dimmer's parts folder holds its four units, and its
    // page controls each channel at its address.
    const added* four = nullptr;
    for (const added& a : walk)
        if (a.choice.category == 4 && a.choice.units == 4) four = &a;
    ASSERT_TRUE(four);
    const QModelIndex folder = tree().tree_model().find_parts_folder(four->nodes.front()->id);
    ASSERT_TRUE(folder.isValid()) << "the dimmer's units stand in a parts folder";
    EXPECT_EQ(tree().tree_model().rowCount(folder), 4);
    click(folder);
    ASSERT_TRUE(wait_for([&] { return shown_page() && shown_device_page(shown_page()); }));
    wait_for([] { return false; }, 200ms);
    QStringList titles;
    for (QGroupBox* box : shown_page()->findChildren<QGroupBox*>()) titles << box->title();
    for (int k = 1; k <= 4; ++k)
        EXPECT_TRUE(titles.contains(QString("Channel %1 Control (A%2)").arg(k).arg(four->nodes[k - 1]->short_address)))
            << "channel " << k << " in: " << titles.join(" | ").toStdString();
}

// The parts folder of a DALI-2 LED dimmer opens the main device page on the
// dimmer's device tab alone ("Geräteparameter"): the operating mode with its
// change button and a level slider for each channel at its part's address.
// A part's own item keeps the LED dimmer page. A tunable-white driver, one
// colour unit, keeps its folder after the read and shows its intensity and
// colour temperature sliders. Read and Write pass without a word.
TEST_F(PageReach, ADali2DimmersPartsFolderOpensTheDeviceTabOfTheMainPage)
{
    std::vector<device_ptr> dimmer, colour;
    const std::shared_ptr<CDALINetwork> network = start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) {
        dialog.gear_radio->click();
        for (auto [category, device_type, into] : {std::tuple{4, "6", &dimmer}, std::tuple{2, "8", &colour}}) {
            dialog.category->setCurrentIndex(dialog.category->findData(category));
            dialog.options[1]->setCurrentIndex(dialog.options[1]->findText(device_type));
            std::set<uint32_t> before;
            for (const device_ptr& d : n.get_children()) before.insert(d->id);
            ASSERT_TRUE(dialog.add_button->isEnabled()) << category;
            dialog.add_button->click();
            for (const device_ptr& d : n.get_children())
                if (!before.count(d->id)) into->push_back(d);
            std::sort(into->begin(), into->end(),
                      [](const device_ptr& x, const device_ptr& y) { return x->part_index() < y->part_index(); });
        }
    });
    ASSERT_TRUE(network);
    ASSERT_EQ(dimmer.size(), 4u);
    ASSERT_EQ(colour.size(), 1u) << "the tunable-white driver is one colour unit";
    window().rebuild_tree();

    const auto open = [&](const QModelIndex& item) -> MultiDeviceMainPage* {
        click(item);
        MultiDeviceMainPage* page = nullptr;
        EXPECT_TRUE(wait_for([&] {
            page = shown_page() ? dynamic_cast<MultiDeviceMainPage*>(shown_device_page(shown_page())) : nullptr;
            return page && !page->operation_running() && !QApplication::activeModalWidget();
        })) << "the main device page opens";
        wait_for([] { return false; }, 200ms);
        return page;
    };
    const auto tabs_of = [](MultiDeviceMainPage& page) {
        QStringList texts;
        for (int t = 0; page.tab_bar() && t < page.tab_bar()->count(); ++t) texts << page.tab_bar()->tabText(t);
        return texts;
    };
    const auto shown_panels = [](QWidget& page) {
        std::set<int> ids;
        for (QWidget* w : page.findChildren<QWidget*>())
            if (const int id = shown_panel_id(w); id >= 0) ids.insert(id);
        return ids;
    };
    const auto shown_titles = [](QWidget& page) {
        QStringList titles;
        for (QGroupBox* box : page.findChildren<QGroupBox*>())
            if (box->isVisible()) titles << box->title();
        return titles;
    };
    const auto run = [&](QAbstractButton* button, MultiDeviceMainPage& page) {
        ASSERT_TRUE(button->isEnabled());
        button->click();
        EXPECT_TRUE(wait_for([&] { return !page.operation_running() && !QApplication::activeModalWidget(); }));
        wait_for([] { return false; }, 300ms);
        const auto told = new_boxes();
        EXPECT_TRUE(told.empty()) << told.front();
    };

    // The dimmer's folder: the device tab and nothing else.
    const QModelIndex folder = tree().tree_model().find_parts_folder(dimmer.front()->id);
    ASSERT_TRUE(folder.isValid());
    new_boxes();
    MultiDeviceMainPage* page = open(folder);
    ASSERT_TRUE(page);
    EXPECT_EQ(CDtSubFormCollection::page_kind_for(tree().selected_record()), page_kind::device_main);
    EXPECT_EQ(tabs_of(*page), QStringList{QString::fromUtf8("Geräteparameter")});
    std::vector<int> subpages;
    page->collect_tab_panel_ids(subpages);
    EXPECT_EQ(subpages, std::vector<int>{35});
    const std::set<int> panels = shown_panels(*page);
    EXPECT_TRUE(panels.count(0)) << "the operating mode";
    EXPECT_TRUE(panels.count(110)) << "the broadcast-ignore switches";
    for (int channel = 0; channel < 4; ++channel) EXPECT_TRUE(panels.count(10 + channel)) << "slider of channel " << channel;
    QStringList titles = shown_titles(*page);
    for (int k = 1; k <= 4; ++k)
        EXPECT_TRUE(titles.contains(QString("Channel %1 Control (A%2)").arg(k).arg(dimmer[k - 1]->short_address)))
            << "channel " << k << " in: " << titles.join(" | ").toStdString();
    bool change_offered = false;
    for (QPushButton* b : page->findChildren<QPushButton*>())
        change_offered |= b->isVisible() && b->text() == QString::fromUtf8("Ändern…");
    EXPECT_TRUE(change_offered) << "the operating mode's change button";
    run(bar().read_button(), *page);
    run(bar().write_button(), *page);

    // A part's own item keeps the LED dimmer page.
    click(tree().tree_model().index(1, 0, tree().tree_model().find_parts_folder(dimmer.front()->id)));
    EXPECT_TRUE(wait_for([&] {
        return shown_page() && dynamic_cast<DALI2DimmersPage*>(shown_device_page(shown_page())) != nullptr;
    })) << "a part's item opens the LED dimmer page";

    // The tunable-white unit's folder, read and read again: still its own
    // page, an intensity and a colour temperature slider.
    const uint32_t unit = colour.front()->id;
    page = open(tree().tree_model().find_parts_folder(unit));
    ASSERT_TRUE(page);
    run(bar().read_button(), *page);
    ASSERT_TRUE(tree().tree_model().find_parts_folder(unit).isValid()) << "the lone unit keeps its folder";
    EXPECT_EQ(tree().selected_record().kind, tree_item_kind::parts_folder);
    EXPECT_EQ(page->device_id, unit) << "the page stays with the unit, not the next item";
    titles = shown_titles(*page);
    const int address = colour.front()->short_address;
    EXPECT_TRUE(titles.contains(QString("Intensity Control (A%1)").arg(address))) << titles.join(" | ").toStdString();
    EXPECT_TRUE(titles.contains(QString("Colour Temp Control (A%1)").arg(address))) << titles.join(" | ").toStdString();
    run(bar().write_button(), *page);
}

// The twin of a dimmer added through the dialog on the network's virtual
// bus: the composite whose first unit answers at the address.
SimCompositeDALI2Dimmer* dimmer_twin_at(CDALINetwork& network, uint8_t address)
{
    auto* bus = dynamic_cast<DALISimBus*>(network.bus_interface.get());
    if (!bus) return nullptr;
    for (const auto& device : bus->devices)
        if (auto* dimmer = dynamic_cast<SimCompositeDALI2Dimmer*>(device.get()))
            for (const auto& [key, part] : dimmer->parts)
                if (part->get_short_address() == address) return dimmer;
    return nullptr;
}

// The LED drivers' device tab as the installer works it: the driver added
// through the dialog, its parts folder opened, a button of a panel clicked
// and the dialog it opens worked, the twin on the virtual bus looked at.
class PageReachDriverTab : public PageReach {
protected:
    // Adds the driver of the channel count (the category) and the output
    // type and device type entries; its units, by channel.
    std::vector<device_ptr> add_driver(int channels, const char* output, const char* device_type)
    {
        std::vector<device_ptr> units;
        network_ = start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) {
            dialog.gear_radio->click();
            dialog.category->setCurrentIndex(dialog.category->findData(channels));
            dialog.options[0]->setCurrentIndex(dialog.options[0]->findText(QString::fromUtf8(output)));
            dialog.options[1]->setCurrentIndex(dialog.options[1]->findText(QString::fromUtf8(device_type)));
            std::set<uint32_t> before;
            for (const device_ptr& d : n.get_children()) before.insert(d->id);
            ASSERT_TRUE(dialog.add_button->isEnabled());
            dialog.add_button->click();
            for (const device_ptr& d : n.get_children())
                if (!before.count(d->id)) units.push_back(d);
        });
        std::sort(units.begin(), units.end(),
                  [](const device_ptr& x, const device_ptr& y) { return x->part_index() < y->part_index(); });
        window().rebuild_tree();
        return units;
    }

    // Adds the gear kind of that name in the dialog's list (no options to
    // choose); its units, by channel.
    std::vector<device_ptr> add_kind(const char* name)
    {
        std::vector<device_ptr> units;
        network_ = start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) {
            dialog.gear_radio->click();
            const int at = dialog.category->findText(QString::fromUtf8(name));
            ASSERT_GE(at, 0) << "the dialog offers " << name;
            dialog.category->setCurrentIndex(at);
            std::set<uint32_t> before;
            for (const device_ptr& d : n.get_children()) before.insert(d->id);
            ASSERT_TRUE(dialog.add_button->isEnabled());
            dialog.add_button->click();
            for (const device_ptr& d : n.get_children())
                if (!before.count(d->id)) units.push_back(d);
        });
        std::sort(units.begin(), units.end(),
                  [](const device_ptr& x, const device_ptr& y) { return x->part_index() < y->part_index(); });
        window().rebuild_tree();
        return units;
    }

    // The page shown now, as a main device page.
    MultiDeviceMainPage* shown_main_page()
    {
        return shown_page() ? dynamic_cast<MultiDeviceMainPage*>(shown_device_page(shown_page())) : nullptr;
    }

    // The folder's page, read.
    MultiDeviceMainPage* open_folder(uint32_t unit)
    {
        const QModelIndex folder = tree().tree_model().find_parts_folder(unit);
        EXPECT_TRUE(folder.isValid()) << "the driver's parts folder";
        if (!folder.isValid()) return nullptr;
        click(folder);
        MultiDeviceMainPage* page = nullptr;
        EXPECT_TRUE(wait_for([&] {
            page = shown_page() ? dynamic_cast<MultiDeviceMainPage*>(shown_device_page(shown_page())) : nullptr;
            return page && !page->operation_running() && !QApplication::activeModalWidget();
        })) << "the main device page opens";
        wait_for([] { return false; }, 200ms);
        return page;
    }

    static std::set<int> shown_panels(QWidget& page)
    {
        std::set<int> ids;
        for (QWidget* w : page.findChildren<QWidget*>())
            if (const int id = shown_panel_id(w); id >= 0) ids.insert(id);
        return ids;
    }

    // The shown push button of that text in the shown panel of that id.
    static QPushButton* panel_button(QWidget& page, int panel, const QString& text)
    {
        for (QWidget* w : page.findChildren<QWidget*>())
            if (shown_panel_id(w) == panel)
                for (QPushButton* b : w->findChildren<QPushButton*>())
                    if (b->isVisible() && b->text() == text) return b;
        return nullptr;
    }

    // The text of the shown label of that object name.
    static QString label_text(QWidget& page, const char* name)
    {
        for (QLabel* l : page.findChildren<QLabel*>(QString::fromUtf8(name)))
            if (l->isVisible()) return l->text();
        return QStringLiteral("(not shown)");
    }

    // Clicks the button; the dialog it opens is worked by `act`.
    template <class Dialog>
    bool work_dialog(QPushButton* button, std::function<void(Dialog&)> act)
    {
        if (!button) return false;
        modal_driver<Dialog> driver(std::move(act));
        button->click();
        const bool done = wait_for([&] { return driver.ran && !QApplication::activeModalWidget(); });
        wait_for([] { return false; }, 300ms);
        return done && driver.ran;
    }

    void read_page(MultiDeviceMainPage& page)
    {
        ASSERT_TRUE(bar().read_button()->isEnabled());
        bar().read_button()->click();
        EXPECT_TRUE(wait_for([&] { return !page.operation_running() && !QApplication::activeModalWidget(); }));
        wait_for([] { return false; }, 300ms);
    }

    std::shared_ptr<CDALINetwork> network_;
};

// A four-channel driver's output mode on its device tab: "All Channels
// Normalized" as the twin leaves the factory; the change dialog's "RGB
// Channels Normalized, W channel not restricted", confirmed, reaches the twin
// and is what the page shows, then and after a fresh Read.
TEST_F(PageReachDriverTab, AFourChannelDriversOutputModeChangedOnItsDeviceTabReachesTheTwin)
{
    const std::vector<device_ptr> units = add_driver(4, "Constant Current", "6");
    ASSERT_TRUE(network_);
    ASSERT_EQ(units.size(), 4u);
    SimCompositeDALI2Dimmer* twin = dimmer_twin_at(*network_, units[0]->short_address);
    ASSERT_TRUE(twin);
    new_boxes();

    MultiDeviceMainPage* page = open_folder(units[0]->id);
    ASSERT_TRUE(page);
    ASSERT_TRUE(shown_panels(*page).count(4)) << "the output mode";
    EXPECT_EQ(label_text(*page, "output_mode_text"), QString::fromUtf8("All Channels Normalized"));
    std::vector<std::wstring> asked;
    const bool changed = work_dialog<DALI2LD_OutputModeChangeDialog>(
        panel_button(*page, 4, QString::fromUtf8("Ändern…")), [&](DALI2LD_OutputModeChangeDialog& dialog) {
            dialog.message = [&](const std::wstring& text, unsigned type) {
                asked.push_back(text);
                return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
            };
            EXPECT_TRUE(dialog.all_normalized()->isChecked()) << "the driver's mode is chosen";
            dialog.rgb_normalized()->click();
            dialog.set_button()->click();
            if (dialog.isVisible()) dialog.reject();
        });
    ASSERT_TRUE(changed) << "the output mode's change button opens the output mode dialog";
    EXPECT_EQ(asked.size(), 2u) << "the warning, then the change told";
    for (uint8_t k = 0; k < 4; ++k) EXPECT_EQ(twin->parts.at(k)->bank_byte(2, 14), 1) << "unit " << int{k};
    const QString rgb = QString::fromUtf8("RGB Channels Normalized,\nW channel not restricted");
    EXPECT_EQ(label_text(*page, "output_mode_text"), rgb);
    read_page(*page);
    page = shown_page() ? dynamic_cast<MultiDeviceMainPage*>(shown_device_page(shown_page())) : nullptr;
    ASSERT_TRUE(page);
    EXPECT_EQ(label_text(*page, "output_mode_text"), rgb) << "as read from the twin";
    const auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}

// A three-channel driver in output mode 0 shows "All Channels Normalized"
// on its device tab and offers no change.
TEST_F(PageReachDriverTab, AThreeChannelDriversOutputModeIsShownWithoutAChange)
{
    const std::vector<device_ptr> units = add_driver(3, "Constant Current", "6");
    ASSERT_TRUE(network_);
    ASSERT_EQ(units.size(), 3u);
    SimCompositeDALI2Dimmer* twin = dimmer_twin_at(*network_, units[0]->short_address);
    ASSERT_TRUE(twin);
    ASSERT_EQ(twin->parts.at(0)->bank_byte(2, 14), 0);
    MultiDeviceMainPage* page = open_folder(units[0]->id);
    ASSERT_TRUE(page);
    ASSERT_TRUE(shown_panels(*page).count(4)) << "the output mode";
    EXPECT_EQ(label_text(*page, "output_mode_text"), QString::fromUtf8("All Channels Normalized"));
    EXPECT_FALSE(panel_button(*page, 4, QString::fromUtf8("Ändern…"))) << "no change for three channels in mode 0";
}

// The four-channel driver that switches or cuts the phase, as the installer
// sets it to phase cut: its parts folder's device tab in the DT7 mode it
// leaves the factory in shows neither edge nor calibration; the operating
// mode dialog offers DT7 and DT4 (the driver's modes 0x91 and 0x96, 0x90
// never for a DT7 driver), and DT4 reaches the twin. The tab then shows the
// edge panel and the calibration button instead of the PWM frequency; the
// edge changed to trailing edge reaches the twin's bank 2 location 8 with
// its other bits kept, and a fresh Read shows it.
TEST_F(PageReachDriverTab, APhaseCutDriverSetToDT4ShowsItsEdgeAndCalibrationAndKeepsTheEdgeWritten)
{
    const std::vector<device_ptr> units = add_kind("DALI-2 LED driver, 4 channels, switching or phase cut");
    ASSERT_TRUE(network_);
    ASSERT_EQ(units.size(), 4u) << "every channel a gear of its own";
    SimCompositeDALI2Dimmer* twin = dimmer_twin_at(*network_, units[0]->short_address);
    ASSERT_TRUE(twin);
    ASSERT_EQ(twin->parts.size(), 4u);
    EXPECT_EQ(twin->parts.at(0)->bank_byte(0, 0xA6), 0x42) << "switching (0x91) and phase cut (0x96)";
    EXPECT_EQ(twin->parts.at(0)->bank_byte(2, 4), 0x91);
    new_boxes();

    MultiDeviceMainPage* page = open_folder(units[0]->id);
    ASSERT_TRUE(page);
    std::set<int> panels = shown_panels(*page);
    EXPECT_TRUE(panels.count(0)) << "the operating mode";
    EXPECT_FALSE(panels.count(2)) << "no calibration in the switching mode";
    EXPECT_FALSE(panels.count(3)) << "no edge in the switching mode";

    std::vector<uint8_t> offered;
    std::vector<QString> texts;
    const bool changed = work_dialog<DALI2LD_OperationModeChangeDialog>(
        panel_button(*page, 0, QString::fromUtf8("Ändern…")), [&](DALI2LD_OperationModeChangeDialog& dialog) {
            offered = dialog.offered();
            for (QRadioButton* b : dialog.mode_buttons()) texts.push_back(b->text());
            const auto dt4 = std::find(offered.begin(), offered.end(), uint8_t{0x96});
            if (dt4 == offered.end() || static_cast<size_t>(dt4 - offered.begin()) >= dialog.mode_buttons().size()) {
                dialog.reject();
                return;
            }
            dialog.mode_buttons()[static_cast<size_t>(dt4 - offered.begin())]->click();
            for (d2ld_address_panel* a : dialog.address_panels())
                EXPECT_FALSE(a->isVisible()) << "every channel keeps its address in DT4";
            dialog.apply_button()->click();
            if (dialog.isVisible()) dialog.reject();
        });
    ASSERT_TRUE(changed) << "the operating mode's change button opens the mode dialog";
    EXPECT_EQ(offered, (std::vector<uint8_t>{0x91, 0x96}));
    EXPECT_EQ(texts, (std::vector<QString>{QString::fromUtf8("DT7 (Unabhängige Kanäle)"),
                                           QString::fromUtf8("DT4 (Unabhängige Kanäle)")}));
    for (uint8_t k = 0; k < 4; ++k) EXPECT_EQ(twin->parts.at(k)->bank_byte(2, 4), 0x96) << "unit " << int{k};
    // The tree is built anew: the installer opens the folder again and reads.
    wait_for([] { return false; }, 300ms);
    page = open_folder(units[0]->id);
    ASSERT_TRUE(page);
    read_page(*page);
    page = shown_main_page();
    ASSERT_TRUE(page);
    panels = shown_panels(*page);
    EXPECT_TRUE(panels.count(3)) << "the edge in phase cut";
    EXPECT_TRUE(panels.count(2)) << "the calibration in phase cut";
    EXPECT_FALSE(panels.count(1)) << "no PWM frequency in phase cut";
    EXPECT_TRUE(panel_button(*page, 2, QString::fromUtf8("LED Calibration…"))) << "the calibration's button";
    // The twin leaves the factory with 0xFF in location 8: no valid edge.
    EXPECT_EQ(label_text(*page, "edge_mode_text"), QString::fromUtf8("Ungültiger Betriebsmodus"));

    const bool edge_changed = work_dialog<DimmerEdgeMode_changeDialog>(
        panel_button(*page, 3, QString::fromUtf8("Ändern…")), [&](DimmerEdgeMode_changeDialog& dialog) {
            QRadioButton* trailing = dialog.findChild<QRadioButton*>("trailing_edge");
            QPushButton* apply = nullptr;
            for (QPushButton* b : dialog.findChildren<QPushButton*>())
                if (b->text() == QString::fromUtf8("Einstellen")) apply = b;
            if (!trailing || !apply) {
                dialog.reject();
                return;
            }
            trailing->click();
            apply->click();
            if (dialog.isVisible()) dialog.reject();
        });
    ASSERT_TRUE(edge_changed) << "the edge panel's change button opens the edge dialog";
    for (uint8_t k = 0; k < 4; ++k) EXPECT_EQ(twin->parts.at(k)->bank_byte(2, 8), 0xFE) << "unit " << int{k};
    page = shown_main_page();
    ASSERT_TRUE(page);
    EXPECT_EQ(label_text(*page, "edge_mode_text"), QString::fromUtf8("Phasenabschnitt"));
    read_page(*page);
    page = shown_main_page();
    ASSERT_TRUE(page);
    EXPECT_EQ(label_text(*page, "edge_mode_text"), QString::fromUtf8("Phasenabschnitt")) << "as read from the twin";
    EXPECT_TRUE(shown_panels(*page).count(2));
    const auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}

// The phase-cut driver added offline, on a network of a real interface:
// its factory values offer DT7 and DT4 in the mode dialog as its twin does;
// DT4 chosen there gives the device tab the edge and calibration panels, and
// the network file keeps the mode (bank 2 location 4 = 0x96) and every unit.
TEST_F(PageReachDriverTab, APhaseCutDriverAddedOfflineIsSetToDT4AndTheNetworkFileKeepsIt)
{
    window().show_offline_start_options(false);
    auto iface = std::make_shared<Braxmoor>();
    ASSERT_EQ(iface->open_port(1, 14), 14);
    window().tree_bar()->open_selected(iface);
    std::shared_ptr<CDALINetwork> network;
    ASSERT_TRUE(wait_for([&] { return (network = doc().find_network_by_port(iface->port_id())) != nullptr; }));
    ASSERT_TRUE(wait_for([&] { return tree().tree_model().find_network_item(network->id).isValid(); }));
    click_network(network->id);
    std::vector<device_ptr> units;
    modal_driver<OfflineDevicesAddDialog> adding([&](OfflineDevicesAddDialog& dialog) {
        dialog.gear_radio->click();
        const int at = dialog.category->findText(QString::fromUtf8("DALI-2 LED driver, 4 channels, switching or phase cut"));
        if (at >= 0) {
            dialog.category->setCurrentIndex(at);
            dialog.add_button->click();
            for (const device_ptr& d : network->get_children()) units.push_back(d);
        }
        dialog.reject();
    });
    window().action(32838)->trigger();
    ASSERT_TRUE(adding.ran);
    ASSERT_EQ(units.size(), 4u) << "the dialog offers the driver, every channel a gear of its own";
    std::sort(units.begin(), units.end(),
              [](const device_ptr& x, const device_ptr& y) { return x->part_index() < y->part_index(); });
    for (const device_ptr& d : units) EXPECT_TRUE(d->is_offline());
    window().rebuild_tree();
    new_boxes();

    MultiDeviceMainPage* page = open_folder(units[0]->id);
    ASSERT_TRUE(page);
    EXPECT_FALSE(shown_panels(*page).count(3)) << "no edge in the switching mode";
    std::vector<uint8_t> offered;
    const bool changed = work_dialog<DALI2LD_OperationModeChangeDialog>(
        panel_button(*page, 0, QString::fromUtf8("Ändern…")), [&](DALI2LD_OperationModeChangeDialog& dialog) {
            offered = dialog.offered();
            const auto dt4 = std::find(offered.begin(), offered.end(), uint8_t{0x96});
            if (dt4 == offered.end() || static_cast<size_t>(dt4 - offered.begin()) >= dialog.mode_buttons().size()) {
                dialog.reject();
                return;
            }
            dialog.mode_buttons()[static_cast<size_t>(dt4 - offered.begin())]->click();
            dialog.apply_button()->click();
            if (dialog.isVisible()) dialog.reject();
        });
    ASSERT_TRUE(changed) << "the operating mode's change button opens the mode dialog";
    EXPECT_EQ(offered, (std::vector<uint8_t>{0x91, 0x96}));
    wait_for([] { return false; }, 300ms);
    page = open_folder(units[0]->id);
    ASSERT_TRUE(page);
    EXPECT_TRUE(shown_panels(*page).count(3)) << "the edge in phase cut";
    EXPECT_TRUE(shown_panels(*page).count(2)) << "the calibration in phase cut";

    const fs::path file = home_ / "phase_cut_driver.dnc";
    ASSERT_TRUE(window().save_to(file));
    ASSERT_TRUE(window().open_files({file}));
    window().rebuild_tree();
    std::vector<device_ptr> again;
    {
        std::lock_guard guard(doc().list.mutex);
        for (const auto& opened : doc().list.networks)
            for (const device_ptr& d : opened->get_children())
                if (d->type == units[0]->type) again.push_back(d);
    }
    std::sort(again.begin(), again.end(),
              [](const device_ptr& x, const device_ptr& y) { return x->part_index() < y->part_index(); });
    ASSERT_EQ(again.size(), 4u) << "the file keeps every unit";
    for (const device_ptr& d : again) {
        const auto* s = dynamic_cast<const DALI2DimmerDeviceSettings*>(d->settings.get());
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->bank2->cells[4].has_value());
        EXPECT_EQ(s->bank2->cells[4].value(), 0x96) << "unit " << d->part_index();
    }
    page = open_folder(again.front()->id);
    ASSERT_TRUE(page);
    EXPECT_TRUE(shown_panels(*page).count(3)) << "the edge, opened from the file";
    EXPECT_TRUE(shown_panels(*page).count(2)) << "the calibration, opened from the file";
    const auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}

// The two-channel analogue driver's device tab: one pane per channel with
// the current the twin leaves the factory with (100 mA at 24 V, constant
// current) and the driver's limit of 500 mA; channel 1 set to 350 mA at
// 8.4 W in the mode dialog reaches the twin's bank 11 (current 35, voltage
// 96, constant current) and is what the pane shows, then and after a fresh
// Read.
TEST_F(PageReachDriverTab, AnAnalogueDriversChannelCurrentChangedOnItsDeviceTabReachesTheTwin)
{
    const std::vector<device_ptr> units = add_kind("DALI-2 LED driver, 2 analogue channels");
    ASSERT_TRUE(network_);
    ASSERT_EQ(units.size(), 2u) << "every channel a gear of its own";
    SimCompositeDALI2Dimmer* twin = dimmer_twin_at(*network_, units[0]->short_address);
    ASSERT_TRUE(twin);
    ASSERT_EQ(twin->parts.size(), 2u);
    new_boxes();

    MultiDeviceMainPage* page = open_folder(units[0]->id);
    ASSERT_TRUE(page);
    ASSERT_TRUE(shown_panels(*page).count(5)) << "the analogue settings";
    const auto pane = [&](int channel) -> analog_cv_cc_edit_pane* {
        MultiDeviceMainPage* now = shown_main_page();
        if (!now) return nullptr;
        for (QWidget* w : now->findChildren<QWidget*>())
            if (auto* p = dynamic_cast<analog_cv_cc_edit_pane*>(w); p && p->isVisible() && p->channel() == channel)
                return p;
        return nullptr;
    };
    ASSERT_TRUE(pane(0));
    ASSERT_TRUE(pane(1)) << "a pane for each channel";
    EXPECT_EQ(pane(0)->box()->title(), QString("Channel 1 (A%1)").arg(units[0]->short_address));
    EXPECT_EQ(pane(1)->box()->title(), QString("Channel 2 (A%1)").arg(units[1]->short_address));
    EXPECT_EQ(pane(0)->mode_text()->text(), QString::fromUtf8("Konstant Strom (CC) 100-500mA"));
    EXPECT_EQ(pane(0)->value()->text(), QString("100"));
    EXPECT_EQ(pane(0)->power()->text(), QString("2.4"));

    std::vector<std::wstring> asked;
    const bool changed = work_dialog<Ombrel_analog_mode_dialog>(
        pane(0)->change_button(), [&](Ombrel_analog_mode_dialog& dialog) {
            dialog.message = [&](const std::wstring& text, unsigned) {
                asked.push_back(text);
                return IDOK;
            };
            EXPECT_TRUE(dialog.cc_radio()->isChecked()) << "the channel's mode is chosen";
            dialog.current_edit()->setText("350");
            dialog.cc_power_edit()->setText("8.4");
            dialog.ok_button()->click();
            if (dialog.isVisible()) dialog.reject();
        });
    ASSERT_TRUE(changed) << "the pane's change button opens the mode dialog";
    EXPECT_TRUE(asked.empty()) << wstring_to_utf8(asked.front());
    for (uint8_t k = 0; k < 2; ++k) {
        EXPECT_EQ(twin->parts.at(k)->bank_byte(11, 3), 35) << "unit " << int{k};
        EXPECT_EQ(twin->parts.at(k)->bank_byte(11, 4), 96) << "unit " << int{k};
        EXPECT_EQ(twin->parts.at(k)->bank_byte(11, 5) & 0x80, 0) << "constant current, unit " << int{k};
    }
    ASSERT_TRUE(pane(0));
    EXPECT_EQ(pane(0)->value()->text(), QString("350"));
    EXPECT_EQ(pane(0)->power()->text(), QString("8.4"));
    page = shown_main_page();
    ASSERT_TRUE(page);
    read_page(*page);
    ASSERT_TRUE(pane(0));
    EXPECT_EQ(pane(0)->value()->text(), QString("350")) << "as read from the twin";
    EXPECT_EQ(pane(0)->power()->text(), QString("8.4"));
    EXPECT_EQ(pane(1)->value()->text(), QString("100")) << "the other channel as it was";
    const auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}

// The tunable-white driver that gives each colour unit two addresses, as
// the installer works it in each of its modes: added through the dialog,
// its parts folder opened and read, the mode chosen with the device tab's
// "Ändern…" in the mode dialog (the extra addresses it proposes ticked), a
// value set on the slider of the second unit (the fourth in the balance
// mode) and applied, the page written and read again. The unit of the twin
// holds the value (its actual colour temperature, cells 16 and 17 of its
// colour image, low byte first; or its actual level) and the page shows it
// again after the read.
struct two_address_mode_case {
    const char* name;
    uint8_t mode;
    size_t units;  // addresses the driver has in the mode
    int panel;     // the slider of the unit
    uint8_t unit;  // the twin's unit the slider works on
};

void PrintTo(const two_address_mode_case& c, std::ostream* out) { *out << c.name; }

class PageReachTwoAddressDriver : public PageReachDriverTab,
                                  public ::testing::WithParamInterface<two_address_mode_case> {};

TEST_P(PageReachTwoAddressDriver, TheSecondUnitsSliderKeepsItsValueWrittenAndReadAgain)
{
    const two_address_mode_case& c = GetParam();
    std::vector<device_ptr> units;
    network_ = start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) {
        dialog.gear_radio->click();
        const int index = dialog.category->findData(two_address_driver_category);
        ASSERT_GE(index, 0) << "the dialog offers the two-address tunable-white driver";
        dialog.category->setCurrentIndex(index);
        std::set<uint32_t> before;
        for (const device_ptr& d : n.get_children()) before.insert(d->id);
        ASSERT_TRUE(dialog.add_button->isEnabled());
        dialog.add_button->click();
        for (const device_ptr& d : n.get_children())
            if (!before.count(d->id)) units.push_back(d);
    });
    ASSERT_TRUE(network_);
    ASSERT_EQ(units.size(), 2u) << "one colour unit on two addresses at delivery";
    std::sort(units.begin(), units.end(),
              [](const device_ptr& x, const device_ptr& y) { return x->part_index() < y->part_index(); });
    EXPECT_EQ(units[0]->type, 460);
    window().rebuild_tree();
    SimCompositeDALI2Dimmer* twin = dimmer_twin_at(*network_, units[0]->short_address);
    ASSERT_TRUE(twin);
    ASSERT_EQ(twin->parts.size(), 4u);
    new_boxes();

    // The driver's colour, balance and dim-to-warm types, offered
    // whichever it is in (a cold-white/warm-white driver keeps its colour
    // type in the list).
    const std::vector<uint8_t> its_modes{0x92, 0x94, 0x95};
    MultiDeviceMainPage* page = open_folder(units[0]->id);
    ASSERT_TRUE(page);
    read_page(*page);
    if (c.mode != 0x92) {
        bool offered = false;
        const bool changed = work_dialog<DALI2LD_OperationModeChangeDialog>(
            panel_button(*page, 0, QString::fromUtf8("Ändern…")), [&](DALI2LD_OperationModeChangeDialog& dialog) {
                const std::vector<uint8_t>& modes = dialog.offered();
                EXPECT_EQ(modes, its_modes) << "in the colour type";
                const auto at = std::find(modes.begin(), modes.end(), c.mode);
                offered = at != modes.end();
                if (!offered || static_cast<size_t>(at - modes.begin()) >= dialog.mode_buttons().size()) {
                    dialog.reject();
                    return;
                }
                dialog.mode_buttons()[static_cast<size_t>(at - modes.begin())]->click();
                for (d2ld_address_panel* a : dialog.address_panels())
                    if (a->isVisible() && a->use()->isEnabled()) a->use()->setChecked(true);
                dialog.apply_button()->click();
                if (dialog.isVisible()) dialog.reject();
            });
        ASSERT_TRUE(changed) << "the device tab's mode change opens the mode dialog";
        ASSERT_TRUE(offered) << "the mode dialog offers the mode";
        EXPECT_TRUE(wait_for([&] { return twin->parts.at(0)->bank_byte(2, 4) == c.mode; })) << "the twin's mode";
        wait_for([] { return false; }, 300ms);
        page = open_folder(units[0]->id);
        ASSERT_TRUE(page);
        std::vector<uint8_t> offered_then;
        EXPECT_TRUE(work_dialog<DALI2LD_OperationModeChangeDialog>(
            panel_button(*page, 0, QString::fromUtf8("Ändern…")), [&](DALI2LD_OperationModeChangeDialog& dialog) {
                offered_then = dialog.offered();
                dialog.reject();
            }));
        EXPECT_EQ(offered_then, its_modes) << "in the mode chosen";
        page = shown_page() ? dynamic_cast<MultiDeviceMainPage*>(shown_device_page(shown_page())) : nullptr;
        ASSERT_TRUE(page);
    }
    // Every unit of the mode in the parts folder, at the address the
    // twin's unit answers at.
    std::vector<device_ptr> parts;
    for (const device_ptr& d : network_->get_children())
        if (d->type == 460) parts.push_back(d);
    EXPECT_EQ(parts.size(), c.units) << "the driver's units in the mode";
    ASSERT_LT(c.unit, twin->parts.size());
    const uint8_t address = twin->parts.at(c.unit)->get_short_address();
    ASSERT_LT(address, 64) << "the twin's unit has an address in the mode";
    const auto panel_of = [&](MultiDeviceMainPage& p) -> QWidget* {
        for (QWidget* w : p.findChildren<QWidget*>())
            if (shown_panel_id(w) == c.panel) return w;
        return nullptr;
    };
    QWidget* shown = panel_of(*page);
    ASSERT_TRUE(shown) << "panel " << c.panel << " on the device tab; shown: "
                       << testing::PrintToString(shown_panels(*page));

    // The value set as the installer sets it, and what the twin's unit
    // must then hold.
    QGroupBox* box = nullptr;
    QPushButton* apply = nullptr;
    std::function<bool()> held;
    std::function<QString()> shown_value;
    QString expected;
    if (auto* act = dynamic_cast<ActSliderPanel*>(shown)) {
        box = act->box();
        apply = act->apply_button();
        if (c.panel == 15) {
            // 4000 K is 250 mirek.
            act->edit()->setText("4000");
            held = [&] {
                const auto& image = twin->parts.at(c.unit)->colour_image;
                return image[16].value_or(0) == 250 && image[17].value_or(0xFF) == 0;
            };
            expected = "4000";
        } else {
            act->slider()->setValue(200);
            held = [&] { return twin->parts.at(c.unit)->cell(gear_cell::actual) == 200; };
            expected = act->edit()->text();
        }
        shown_value = [&page, &panel_of] {
            auto* a = dynamic_cast<ActSliderPanel*>(panel_of(*page));
            return a ? a->edit()->text() : QString("(no panel)");
        };
    } else if (auto* balance = dynamic_cast<BalanceSliderPanel*>(shown)) {
        box = balance->box();
        apply = balance->apply_button();
        // 25 % on the first channel: the slider at 190, 74.80 % on the second.
        balance->first_edit()->setText("25");
        emit balance->first_edit()->textEdited("25");
        EXPECT_EQ(balance->slider()->value(), 190);
        EXPECT_EQ(balance->second_edit()->text(), QString("74.80"));
        held = [&] { return twin->parts.at(c.unit)->cell(gear_cell::actual) == 190; };
        expected = "74.80";
        shown_value = [&page, &panel_of] {
            auto* b = dynamic_cast<BalanceSliderPanel*>(panel_of(*page));
            return b ? b->second_edit()->text() : QString("(no panel)");
        };
    }
    ASSERT_TRUE(box && apply) << "a slider panel";
    EXPECT_TRUE(box->title().endsWith(QString("(A%1)").arg(address))) << box->title().toStdString();
    // The other units keep their level and colour temperature.
    const auto others = [&] {
        std::vector<int> out;
        for (const auto& [key, part] : twin->parts)
            if (key != c.unit)
                out.insert(out.end(), {part->cell(gear_cell::actual), part->colour_image[16].value_or(0xFF),
                                       part->colour_image[17].value_or(0xFF)});
        return out;
    };
    const std::vector<int> before = others();
    apply->click();
    EXPECT_TRUE(wait_for([&] { return held(); })) << "the twin's unit " << int{c.unit} << " holds the value";
    EXPECT_EQ(others(), before) << "only the slider's unit takes the value";

    ASSERT_TRUE(bar().write_button()->isEnabled());
    bar().write_button()->click();
    EXPECT_TRUE(wait_for([&] { return !page->operation_running() && !QApplication::activeModalWidget(); }));
    wait_for([] { return false; }, 300ms);
    read_page(*page);
    page = shown_page() ? dynamic_cast<MultiDeviceMainPage*>(shown_device_page(shown_page())) : nullptr;
    ASSERT_TRUE(page);
    EXPECT_EQ(shown_value().toStdString(), expected.toStdString()) << "as read from the twin";
    EXPECT_TRUE(held()) << "the twin's unit keeps the value";
    // What the page shows it from: the unit's actual level or colour as read.
    device_ptr unit;
    for (const device_ptr& d : network_->get_children())
        if (d->type == 460 && d->part_index() == c.unit + 1) unit = d;
    ASSERT_TRUE(unit) << "the unit's item";
    if (c.panel == 15) {
        dt8_settings_adapter dt8(*unit);
        const auto* colour = dt8.is_valid() ? dynamic_cast<const DALIDT8_DeviceSettings*>(dt8.get_settings(false)) : nullptr;
        ASSERT_TRUE(colour && colour->has_actual_colour_value()) << "the unit's actual colour read";
        EXPECT_EQ(colour->get_actual_colour_type(), 32) << "a colour temperature";
        EXPECT_EQ(colour->get_actual_colour_word(), 250);
    } else {
        EXPECT_TRUE(unit->is_valid(device_valid::actual_level)) << "the unit's actual level read";
        EXPECT_EQ(int{unit->actual_level}, c.panel == 21 ? 190 : 200);
    }
    // The folder opened anew shows what the read brought.
    click_network(network_->id);
    page = open_folder(units[0]->id);
    ASSERT_TRUE(page);
    EXPECT_EQ(shown_value().toStdString(), expected.toStdString()) << "the folder opened again";
    const auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}

// A unit of the type-460 driver opened from its folder and read: its colour
// is tunable white over two channels, so its page offers the tunable-white
// tab and the colour temperature control, not the RGBW ones of four
// separate channels.
TEST_F(PageReachDriverTab, ATwoAddressDriversUnitPageOffersTheTunableWhiteTab)
{
    std::vector<device_ptr> units;
    network_ = start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) {
        dialog.gear_radio->click();
        dialog.category->setCurrentIndex(dialog.category->findData(two_address_driver_category));
        std::set<uint32_t> before;
        for (const device_ptr& d : n.get_children()) before.insert(d->id);
        ASSERT_TRUE(dialog.add_button->isEnabled());
        dialog.add_button->click();
        for (const device_ptr& d : n.get_children())
            if (!before.count(d->id)) units.push_back(d);
    });
    ASSERT_TRUE(network_);
    ASSERT_FALSE(units.empty());
    window().rebuild_tree();
    new_boxes();
    click(tree().tree_model().find_device_item(units.front()->id));
    DALI2DimmersPage* page = nullptr;
    ASSERT_TRUE(wait_for([&] {
        page = shown_page() ? dynamic_cast<DALI2DimmersPage*>(shown_device_page(shown_page())) : nullptr;
        return page && !page->operation_running() && !QApplication::activeModalWidget();
    })) << "the unit's item opens the LED dimmer page";
    ASSERT_TRUE(bar().read_button()->isEnabled());
    bar().read_button()->click();
    EXPECT_TRUE(wait_for([&] { return !page->operation_running() && !QApplication::activeModalWidget(); }));
    wait_for([] { return false; }, 300ms);
    QStringList tabs;
    for (int t = 0; page->tab_bar() && t < page->tab_bar()->count(); ++t) tabs << page->tab_bar()->tabText(t);
    EXPECT_TRUE(tabs.contains("DT8 - Tc")) << tabs.join(" | ").toStdString();
    EXPECT_FALSE(tabs.contains("DT8 - RGBW")) << tabs.join(" | ").toStdString();
    ASSERT_TRUE(page->colour_box());
    EXPECT_EQ(page->colour_box()->title().toStdString(), "Colour Temperature");
    const auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}

// The colour temperature slider of the second unit in the colour mode, the
// dim-to-warm level slider of the second unit in the dim-to-warm mode, the
// balance slider of the fourth unit in the balance mode.
INSTANTIATE_TEST_SUITE_P(Modes, PageReachTwoAddressDriver,
                         ::testing::Values(two_address_mode_case{"colour", 0x92, 2, 15, 1},
                                           two_address_mode_case{"dim_to_warm", 0x95, 2, 19, 1},
                                           two_address_mode_case{"balance", 0x94, 4, 21, 3}),
                         [](const ::testing::TestParamInfo<two_address_mode_case>& info) {
                             return std::string(info.param.name);
                         });

// The four-input module's "Application Controller aktiviert" as the
// installer ticks it: the tick stays while another tab is looked at, and
// once written the page opened again offers the application tab.
TEST_F(PageReach, AnApplicationControllerTickedOnTheGeneralTabOutlastsATabChangeAndBringsItsTab)
{
    uint32_t id = 0;
    const std::shared_ptr<CDALINetwork> network = start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) {
        dialog.control_radio->click();
        dialog.category->setCurrentIndex(dialog.category->findData(12));
        ASSERT_TRUE(dialog.add_button->isEnabled());
        dialog.add_button->click();
        for (const device_ptr& d : n.get_children()) id = d->id;
    });
    ASSERT_TRUE(network);
    ASSERT_NE(id, 0u);
    window().rebuild_tree();

    const auto open = [&]() -> MultiDeviceMainPage* {
        click_network(network->id);
        wait_for([] { return false; }, 100ms);
        click_device(id);
        MultiDeviceMainPage* page = nullptr;
        EXPECT_TRUE(wait_for([&] {
            page = shown_page() ? dynamic_cast<MultiDeviceMainPage*>(shown_device_page(shown_page())) : nullptr;
            return page && page->device_id == id && !page->operation_running() && !QApplication::activeModalWidget();
        })) << "the main device page opens";
        wait_for([] { return false; }, 200ms);
        return page;
    };
    const auto tabs_of = [](MultiDeviceMainPage& page) {
        QStringList texts;
        for (int t = 0; t < page.tab_bar()->count(); ++t) texts << page.tab_bar()->tabText(t);
        return texts;
    };
    const auto choose_tab = [](MultiDeviceMainPage& page, const char* title) {
        for (int t = 0; t < page.tab_bar()->count(); ++t)
            if (page.tab_bar()->tabText(t) == QString::fromUtf8(title)) {
                page.tab_bar()->setCurrentIndex(t);
                QApplication::processEvents();
                return true;
            }
        return false;
    };
    const auto controller_box = [](MultiDeviceMainPage& page) -> QCheckBox* {
        for (QCheckBox* b : page.findChildren<QCheckBox*>())
            if (b->isVisible() && b->text() == QString::fromUtf8("Application Controller aktiviert")) return b;
        return nullptr;
    };

    new_boxes();
    MultiDeviceMainPage* page = open();
    ASSERT_TRUE(page);
    ASSERT_EQ(tabs_of(*page), (QStringList{"Allgemein", "Instanzen"})) << "no application tab while the controller is off";
    ASSERT_TRUE(choose_tab(*page, "Allgemein"));
    QCheckBox* box = controller_box(*page);
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->isEnabled());
    ASSERT_FALSE(box->isChecked());
    box->click();

    // A look at the instances and back: the tick is still there.
    ASSERT_TRUE(choose_tab(*page, "Instanzen"));
    ASSERT_TRUE(choose_tab(*page, "Allgemein"));
    box = controller_box(*page);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isChecked()) << "the tick is kept over a tab change";

    ASSERT_TRUE(bar().write_button()->isEnabled());
    bar().write_button()->click();
    EXPECT_TRUE(wait_for([&] { return !page->operation_running() && !QApplication::activeModalWidget(); }));
    wait_for([] { return false; }, 200ms);
    const auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();

    page = open();
    ASSERT_TRUE(page);
    EXPECT_TRUE(tabs_of(*page).contains("Anwendung")) << tabs_of(*page).join(" | ").toStdString();
    ASSERT_TRUE(choose_tab(*page, "Allgemein"));
    box = controller_box(*page);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isChecked()) << "the written setting is shown";

    // An edit not written is dropped by a Read: the page shows what the
    // device holds, however it selects its tab again after the read.
    box->click();
    ASSERT_FALSE(box->isChecked());
    ASSERT_TRUE(bar().read_button()->isEnabled());
    bar().read_button()->click();
    EXPECT_TRUE(wait_for([&] { return !page->operation_running() && !QApplication::activeModalWidget(); }));
    wait_for([] { return false; }, 200ms);
    box = controller_box(*page);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isChecked()) << "the read shows the device's setting";
    EXPECT_TRUE(tabs_of(*page).contains("Anwendung")) << tabs_of(*page).join(" | ").toStdString();
}

// Item 9: a found device is known by its article; the Device Info box of a
// device that tells none shows none, never that of the device shown before.
TEST_F(PageReach, ADeviceWithoutArticleShowsNoneAfterADeviceWithOne)
{
    std::vector<added_device> added;
    const std::shared_ptr<CDALINetwork> network =
        start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) {
            dialog.control_radio->click();
            for (int category : {16, 17}) {  // the ZR coupler, then the touch panel
                dialog.category->setCurrentIndex(dialog.category->findData(category));
                std::set<uint32_t> before;
                for (const device_ptr& d : n.get_children()) before.insert(d->id);
                dialog.add_button->click();
                for (const device_ptr& d : n.get_children())
                    if (!before.count(d->id)) added.push_back({category, d->id});
            }
        });
    ASSERT_TRUE(network);
    ASSERT_EQ(added.size(), 2u);
    window().rebuild_tree();
    const auto article_shown = [&](uint32_t id) {
        click_device(id);
        EXPECT_TRUE(wait_for([&] {
            const BaseDevicePage* p = shown_page() ? shown_device_page(shown_page()) : nullptr;
            return p && p->device_id == id;
        }));
        wait_for([] { return false; }, 200ms);
        auto* field = shown_page()->findChild<QLabel*>("info_article");
        return field ? field->text().trimmed() : QString("(no field)");
    };
    const QString coupler = article_shown(added[0].id);
    EXPECT_FALSE(coupler.isEmpty()) << "the coupler tells its article";
    const device_ptr panel = network->find_subdevice_recursively([&](const device_ptr& d) { return d->id == added[1].id; });
    ASSERT_TRUE(panel);
    ASSERT_FALSE(panel->is_valid(device_valid::article_number)) << "the touch panel is built without an article";
    EXPECT_NE(article_shown(added[1].id), coupler);
}

// The pages whose panels stand in text heights below the tab control's top
// edge: 5 pixels in from its left edge and int(1.8 x h) (plus the page's
// extra pixels) down, h the height of "|Qjf|" in the page's font or in the
// picture library's; never higher than the headers. Each offered kind that
// opens one of them shows its panel there, and again in a larger font
// whose 1.8 text heights reach below the headers.
TEST_F(PageReach, ThePanelsMeasuredInTextHeightsStandInTheirPlaceInTheTabControl)
{
    struct text_height_place {
        const char* page;
        std::function<bool(const BaseDevicePage*)> is;
        bool library_font;
        int extra;
    };
    const auto of = [](auto* sample) {
        using page_t = std::remove_pointer_t<decltype(sample)>;
        return [](const BaseDevicePage* p) { return dynamic_cast<const page_t*>(p) != nullptr; };
    };
    const text_height_place places[] = {
        {"multi-channel dimmer", of(static_cast<DALI2DimmersPage*>(nullptr)), false, 0},
        {"daylight sensor", of(static_cast<DALI_DaylightMainPage*>(nullptr)), true, 0},
        {"QV sensor", of(static_cast<DALIQVProperties*>(nullptr)), false, 0},
        {"Dad device", of(static_cast<DALI_NorMainPage*>(nullptr)), true, 5},
        {"BT40 touch panel", of(static_cast<DALITouchBT40Properties*>(nullptr)), true, 0},
        {"Zephal receiver", of(static_cast<ZephalReceiverProperties*>(nullptr)), false, 0},
        {"three-channel 0-10 V device", of(static_cast<_3x0_10VDALI_DevicePage*>(nullptr)), true, 0},
        {"DALI-1 touch device", of(static_cast<DALITouchProperties*>(nullptr)), false, 0},
    };
    const std::vector<added_device> added = add_every_offered_kind();
    ASSERT_FALSE(added.empty());
    ASSERT_TRUE(g_picture_registry);
    std::set<std::string> seen;
    for (const added_device& a : added) {
        BaseDevicePage* opened = open_page_of(a.id);
        ASSERT_TRUE(opened) << "category " << a.category;
        auto* page = dynamic_cast<CommonDeviceMainPage*>(opened);
        const text_height_place* place = nullptr;
        for (const text_height_place& p : places)
            if (p.is(page)) place = &p;
        if (!place) continue;
        SCOPED_TRACE(testing::Message() << place->page << ", category " << a.category);
        seen.insert(place->page);
        const auto shown_at = [&] {
            DeviceSubpageInterface* panel = page->get_current_panel();
            QWidget* w = panel ? panel->widget() : nullptr;
            EXPECT_TRUE(w && w->isVisible()) << "no panel shown";
            return w ? w->mapTo(page, QPoint(0, 0)) - page->tab_bar()->mapTo(page, QPoint(0, 0)) : QPoint(-1, -1);
        };
        const auto headers = [&] {
            return page->panel_area()->mapTo(page, QPoint(0, 0)).y() - page->tab_bar()->mapTo(page, QPoint(0, 0)).y();
        };
        const auto down = [&] {
            const QFont& font = place->library_font ? g_picture_registry->message_font : page->font();
            return static_cast<int>(1.8 * text_height(font)) + place->extra;
        };
        EXPECT_EQ(shown_at(), QPoint(5, std::max(down(), headers())));
        // Larger texts under headers that stay low.
        const larger_fonts larger(*page, page->tab_bar());
        EXPECT_GT(down(), headers());
        EXPECT_EQ(shown_at(), QPoint(5, down()));
    }
    for (const text_height_place& p : places) EXPECT_TRUE(seen.count(p.page)) << p.page << ": no offered kind opens it";
}

// The DALI-1 gear pages that keep a tab control of their own stand their
// tab pages in text heights below its top edge too: the tunable-white and
// xy pages 5 px in and int(1.8 x h) down in its own font, the DT7 page int(1.8 x h)
// + 10 and the phase dimmer int(1.8 x h) + 5 in the picture library's;
// never above the page area under the headers, and again after a larger
// font.
TEST_F(PageReach, TheGearPagesWithTabsOfTheirOwnStandTheirPagesInTextHeights)
{
    struct tab_place {
        const char* tabs;
        bool library_font;
        int extra;
    };
    const tab_place places[] = {{"cwww_tabs", false, 0}, {"xy_tabs", false, 0}, {"dt7_tabs", true, 10}, {"pd1_tabs", true, 5}};
    const std::vector<added_device> added = add_every_offered_kind();
    ASSERT_FALSE(added.empty());
    ASSERT_TRUE(g_picture_registry);
    std::set<std::string> seen;
    for (const added_device& a : added) {
        BaseDevicePage* page = open_page_of(a.id);
        ASSERT_TRUE(page) << "category " << a.category;
        const tab_place* place = nullptr;
        QTabWidget* tabs = nullptr;
        for (const tab_place& p : places)
            if (auto* t = page->findChild<QTabWidget*>(p.tabs); t && t->isVisible()) place = &p, tabs = t;
        if (!place) continue;
        SCOPED_TRACE(testing::Message() << place->tabs << ", category " << a.category);
        seen.insert(place->tabs);
        const auto down = [&] {
            const QFont& font = place->library_font ? g_picture_registry->message_font : page->font();
            return static_cast<int>(1.8 * text_height(font)) + place->extra;
        };
        const auto headers = [&] {
            auto* stack = tabs->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
            return stack ? stack->y() : -1;
        };
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            EXPECT_EQ(tabs->widget(i)->mapTo(tabs, QPoint(0, 0)), QPoint(5, std::max(down(), headers()))) << "tab " << i;
        }
        {
            const larger_fonts larger(*page, nullptr);
            EXPECT_EQ(tabs->currentWidget()->mapTo(tabs, QPoint(0, 0)), QPoint(5, std::max(down(), headers())));
        }
        tabs->setCurrentIndex(0);
    }
    for (const tab_place& p : places) EXPECT_TRUE(seen.count(p.tabs)) << p.tabs << ": no offered kind opens it";
}

// Pages are assembled from sub-pages by id: two pages that choose one id
// get one page's tab shown on the other (the one-channel dimmer's general
// tab was the radio receiver's "Taste 3").
TEST_F(PageReach, NoTwoPagesChooseOneSubPageId)
{
    const std::vector<unsigned> conflicts = subpage_registration_conflicts();
    std::string ids;
    for (unsigned id : conflicts) ids += " " + std::to_string(id);
    EXPECT_TRUE(conflicts.empty()) << "sub-page ids registered by two pages:" << ids;
}

// Item 1 and the last point of item 3: the start network's dimmers open the
// LED dimmer page, read, and keep what is written.
TEST_F(PageReachMainJob, TheStartNetworksDimmersOpenTheirPagesReadWriteAndKeepTheValue)
{
    const std::shared_ptr<CDALINetwork> network = main_job_network();
    ASSERT_TRUE(network);
    window().rebuild_tree();
    device_ptr one_channel, two_channel;
    for (const device_ptr& d : network->get_children()) {
        std::wstring name;
        d->get_display_name(name, 1);
        if (!one_channel && name.starts_with(L"LED Dimmer 1 Kanal")) one_channel = d;
        if (!two_channel && name.starts_with(L"Two-channel LED dimmer, tunable white")) two_channel = d;
    }
    ASSERT_TRUE(one_channel && two_channel);

    const auto open = [&](const device_ptr& d) -> DALI2DimmersPage* {
        click_device(d->id);
        DALI2DimmersPage* page = nullptr;
        EXPECT_TRUE(wait_for([&] {
            page = shown_page() ? dynamic_cast<DALI2DimmersPage*>(shown_device_page(shown_page())) : nullptr;
            return page && page->device_id == d->id;
        })) << "the LED dimmer page opens";
        wait_for([] { return false; }, 200ms);
        return page && page->device_id == d->id ? page : nullptr;
    };
    const auto read = [&] {
        EXPECT_TRUE(bar().read_button()->isEnabled());
        bar().read_button()->click();
        EXPECT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
        wait_for([] { return false; }, 300ms);
    };

    // The two-channel dimmer: its page, Write offered, read without a word.
    new_boxes();
    ASSERT_TRUE(open(two_channel));
    EXPECT_TRUE(bar().write_button()->isEnabled());
    read();
    auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();

    // The one-channel dimmer: its own tabs, no radio receiver's key box.
    DALI2DimmersPage* page = open(one_channel);
    ASSERT_TRUE(page);
    for (QGroupBox* box : page->findChildren<QGroupBox*>())
        EXPECT_FALSE(box->title().startsWith("Taste")) << box->title().toStdString();
    read();
    auto* max = page->findChild<QComboBox*>("max_level");
    ASSERT_TRUE(max);
    ASSERT_FALSE(max->currentText().isEmpty()) << "Read fills the maximum level";
    // One step down from what the dimmer holds.
    const int chosen = max->currentIndex() > 0 ? max->currentIndex() - 1 : 1;
    const QString wanted = max->itemText(chosen);
    max->setCurrentIndex(chosen);
    emit max->activated(chosen);
    ASSERT_TRUE(bar().write_button()->isEnabled());
    bar().write_button()->click();
    ASSERT_TRUE(wait_for([&] { return QApplication::activeModalWidget() == nullptr; }));
    wait_for([] { return false; }, 300ms);
    told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
    max->setCurrentIndex(0);
    read();
    EXPECT_EQ(max->currentText(), wanted) << "the dimmer kept what was written";
    told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}

// Every kind the dialog offers, clicked in the tree, opens a device page of
// its own family or the main device page, never the bare summary of an
// item no page serves. Prints which page class each kind opens.
TEST_F(PageReach, EveryOfferedKindOpensADevicePage)
{
    std::vector<added_device> added;
    const std::shared_ptr<CDALINetwork> network =
        start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) { added = add_every_category(dialog, n); });
    ASSERT_TRUE(network);
    window().rebuild_tree();
    std::map<std::string, std::vector<int>> classes;
    for (const added_device& a : added) {
        SCOPED_TRACE(testing::Message() << "category " << a.category);
        click_device(a.id);
        ASSERT_TRUE(wait_for([&] { return shown_page() != nullptr; }));
        wait_for([] { return false; }, 100ms);
        const BaseDevicePage* page = shown_device_page(shown_page());
        EXPECT_TRUE(page) << "the summary only";
        classes[page ? typeid(*page).name() : "summary"].push_back(a.category);
    }
    std::printf("page classes opened by the %zu offered kinds: %zu\n", added.size(), classes.size());
    for (const auto& [name, kinds] : classes) {
        std::printf("  %s:", name.c_str());
        for (int k : kinds) std::printf(" %d", k);
        std::printf("\n");
    }
}

// ---- What the dialog's devices show ----

// One kind as the dialog offers it: the list, the category and the entries
// chosen in its model rows (by text), as the installer picks them.
struct offer {
    bool control = false;
    int category = 0;
    std::vector<std::pair<int, QString>> picks;  // option row, entry text
    std::string text() const
    {
        std::string t = (control ? "control " : "gear ") + std::to_string(category);
        for (const auto& [row, entry] : picks) t += " [" + std::to_string(row) + "] " + entry.toStdString();
        return t;
    }
};

// What an offered device's pages showed.
struct shown_things {
    std::map<int, std::string> kinds;  // page kind, the offer that showed it first
    std::map<int, std::string> subpages;
    std::map<int, std::string> panels;
    // Information icons, by control id: the offer that showed one first and
    // what kept it from being seen ("" when it could be).
    std::map<int, std::pair<std::string, std::string>> icons;
};

// The information icons whose pages give them the information picture and
// a size, by control id (the radio's power limit panel has 3193, the
// place of its icon). The light-dependent modes' icons of the variant
// without a light sensor and the gateway's scan icon are on pages no offer
// reaches; their pages' tests look at them.
const std::map<int, const char*>& information_icons()
{
    static const std::map<int, const char*> icons = {
        {2944, "external commands"}, {3045, "threshold repetition"}, {3163, "basic lighting"},
        {3193, "radio power limit"}, {3203, "variable behaviour"},   {3320, "delayed switching"},
        {5018, "synchronisation page"}, {2988, "use default values"},
    };
    return icons;
}

// The control id a hint picture carries: its dialog item id, else its
// object name when that is a number; 0 for none.
int icon_id(const QWidget& w)
{
    if (const QVariant id = w.property("dlg_item_id"); id.isValid()) return id.toInt();
    bool number = false;
    const int id = w.objectName().toInt(&number);
    return number ? id : 0;
}

// What keeps a shown hint picture from being seen: no size, no picture.
std::string icon_fault(const info_hint_pic& pic)
{
    std::string fault;
    if (pic.width() <= 0 || pic.height() <= 0)
        fault += "size " + std::to_string(pic.width()) + "x" + std::to_string(pic.height()) + " ";
    if (pic.picture_count() == 0) fault += "no picture ";
    return fault;
}

std::string demangled(const char* name)
{
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && plain ? plain : name;
    std::free(plain);
    return out;
}

std::string sub_page_class_name_or(int id)
{
    const char* name = sub_page_class_name(static_cast<unsigned>(id));
    return name ? name : "(unnamed)";
}
std::string panel_class_name_or(int id)
{
    const char* name = panel_class_name(static_cast<unsigned>(id));
    return name ? name : "(unnamed)";
}

bool is_firmware_row(const OfflineDevicesAddDialog& dialog, int row)
{
    return dialog.labels[row]->text() == QString::fromUtf8("FW Version:");
}

void choose(OfflineDevicesAddDialog& dialog, const offer& o)
{
    (o.control ? dialog.control_radio : dialog.gear_radio)->click();
    dialog.category->setCurrentIndex(dialog.category->findData(o.category));
    for (const auto& [row, entry] : o.picks) dialog.options[row]->setCurrentIndex(dialog.options[row]->findText(entry));
    // A firmware list the offer picks nothing from shows its first entry (the
    // dialog keeps the text an earlier offer chose where the list has it).
    for (int row = 0; row < static_cast<int>(std::size(dialog.options)); ++row) {
        QComboBox* list = dialog.options[row];
        const bool picked = std::any_of(o.picks.begin(), o.picks.end(), [&](const auto& p) { return p.first == row; });
        if (!picked && !list->isHidden() && is_firmware_row(dialog, row) && list->count() > 0) list->setCurrentIndex(0);
    }
}

// Every kind of both lists: each category with every entry of its model rows
// (the first two rows that are no firmware list; the LED dimmers' output and
// device types among them).
std::vector<offer> every_model(OfflineDevicesAddDialog& dialog)
{
    std::vector<offer> offers;
    for (bool control : {false, true}) {
        (control ? dialog.control_radio : dialog.gear_radio)->click();
        std::vector<int> categories;
        for (int i = 0; i < dialog.category->count(); ++i) categories.push_back(dialog.category->itemData(i).toInt());
        for (int category : categories) {
            offer base{control, category, {}};
            choose(dialog, base);
            const auto choosable = [&](int row) { return !dialog.options[row]->isHidden() && !is_firmware_row(dialog, row); };
            if (!choosable(0)) {
                offers.push_back(base);
                continue;
            }
            QStringList first;
            for (int e = 0; e < dialog.options[0]->count(); ++e) first << dialog.options[0]->itemText(e);
            for (const QString& a : first) {
                offer o = base;
                o.picks = {{0, a}};
                choose(dialog, o);
                if (!choosable(1)) {
                    offers.push_back(o);
                    continue;
                }
                for (int e = 0; e < dialog.options[1]->count(); ++e) {
                    offer both = o;
                    both.picks.push_back({1, dialog.options[1]->itemText(e)});
                    offers.push_back(both);
                }
            }
        }
    }
    return offers;
}

// The offer again with the oldest firmware its firmware list offers (the
// list shows the newest first, and the first entry is what an offer without
// a firmware pick takes); none when the list is hidden or has one entry.
std::optional<offer> with_oldest_firmware(OfflineDevicesAddDialog& dialog, const offer& o)
{
    choose(dialog, o);
    for (int row = 0; row < static_cast<int>(std::size(dialog.options)); ++row) {
        QComboBox* list = dialog.options[row];
        if (list->isHidden() || !is_firmware_row(dialog, row) || list->count() < 2) continue;
        offer older = o;
        older.picks.push_back({row, list->itemText(list->count() - 1)});
        return older;
    }
    return std::nullopt;
}

// Every kind of both lists as above, each also with the oldest firmware of
// its list.
std::vector<offer> every_offer(OfflineDevicesAddDialog& dialog)
{
    std::vector<offer> models = every_model(dialog);
    std::vector<offer> offers;
    for (const offer& o : models) {
        offers.push_back(o);
        if (std::optional<offer> older = with_oldest_firmware(dialog, o)) offers.push_back(*older);
    }
    return offers;
}

class PageReachWalk : public PageReach {
protected:
    // Adds the offers from `next` on until the network's addresses of a kind
    // run out; the devices added and the offer each came from.
    size_t add_offers(OfflineDevicesAddDialog& dialog, CDALINetwork& n, const std::vector<offer>& offers, size_t next)
    {
        for (; next < offers.size(); ++next) {
            choose(dialog, offers[next]);
            if (!dialog.add_button->isEnabled()) break;
            std::set<uint32_t> before;
            for (const device_ptr& d : n.get_children()) before.insert(d->id);
            dialog.add_button->click();
            uint32_t id = 0;
            for (const device_ptr& d : n.get_children())
                if (!id && !before.count(d->id)) id = d->id;
            EXPECT_NE(id, 0u) << offers[next].text() << " added nothing";
            bool firmware_known = true;
            for (const device_ptr& d : n.get_children())
                if (d->id == id) firmware_known = d->is_valid(device_valid::firmware);
            if (id) devices_.push_back({next, id, n.id, firmware_known});
        }
        return next;
    }

    // A new network on the virtual bus ("Virtueller Bus" of the bus menu),
    // selected in the tree, and "Add Offline Devices…" on it.
    void add_on_a_new_virtual_bus(const std::vector<offer>& offers, size_t& next)
    {
        size_t before = 0;
        {
            std::lock_guard guard(doc().list.mutex);
            before = doc().list.networks.size();
        }
        window().action(32827)->trigger();
        std::shared_ptr<CDALINetwork> network;
        ASSERT_TRUE(wait_for([&] {
            std::lock_guard guard(doc().list.mutex);
            if (doc().list.networks.size() > before) network = doc().list.networks.back();
            return network != nullptr;
        }));
        listen_at_full_speed(*network);
        window().rebuild_tree();
        click_network(network->id);
        const size_t from = next;
        modal_driver<OfflineDevicesAddDialog> driver([&](OfflineDevicesAddDialog& dialog) {
            next = add_offers(dialog, *network, offers, next);
            dialog.reject();
        });
        window().action(32838)->trigger();
        ASSERT_TRUE(driver.ran) << "Add Offline Devices opens the dialog";
        ASSERT_GT(next, from) << "a new network takes " << offers[from].text();
    }

    // Clicks the item and waits until its page has read; the page, or null
    // for the summary.
    BaseDevicePage* open_item(const QModelIndex& item)
    {
        click(item);
        BaseDevicePage* page = nullptr;
        wait_for([&] {
            page = shown_page() ? shown_device_page(shown_page()) : nullptr;
            return shown_page() && (!page || (!page->operation_running() && !page_switch_in_progress.load() &&
                                              !QApplication::activeModalWidget()));
        });
        wait_for([] { return false; }, 50ms);
        return page;
    }

    // The page kind, tab sub-pages and panels the item's page shows; every
    // tab is chosen in turn, and a panel counts when it is on screen.
    void note_shown(const QModelIndex& item, const std::string& by, shown_things& shown)
    {
        if (BaseDevicePage* page = open_item(item)) note_page(*page, by, shown);
    }

    // A device added without a firmware learns it from its twin at the first
    // Read, whose steps were chosen before; Read once more, as the installer
    // does, reads what that firmware offers. Notes the page again.
    void read_again_and_note(const std::string& by, shown_things& shown)
    {
        BaseDevicePage* page = shown_page() ? shown_device_page(shown_page()) : nullptr;
        if (!page || !bar().read_button()->isEnabled()) return;
        bar().read_button()->click();
        wait_for([&] {
            page = shown_page() ? shown_device_page(shown_page()) : nullptr;
            return !QApplication::activeModalWidget() && (!page || !page->operation_running());
        });
        wait_for([] { return false; }, 50ms);
        if (page) note_page(*page, by + " (read again)", shown);
    }

    // What the page shown now shows, on each of its tabs.
    void note_page(BaseDevicePage& page_shown, const std::string& by, shown_things& shown)
    {
        BaseDevicePage* page = &page_shown;
        shown.kinds.try_emplace(CDtSubFormCollection::page_kind_for(tree().selected_record()), by);
        const bool list = std::getenv("PAGE_REACH_LIST") != nullptr;
        if (list) {
            std::vector<int> t;
            if (auto* m = dynamic_cast<CommonDeviceMainPage*>(page)) m->collect_tab_panel_ids(t);
            std::printf("%s: kind %d %s tabs", by.c_str(), CDtSubFormCollection::page_kind_for(tree().selected_record()),
                        demangled(typeid(*page).name()).c_str());
            for (int x : t) std::printf(" %d", x);
            std::printf("\n");
        }
        const auto visible_panels = [&] {
            std::set<int> here;
            for (QWidget* w : page->findChildren<QWidget*>())
                if (const int id = shown_panel_id(w); id >= 0) {
                    shown.panels.try_emplace(id, by);
                    here.insert(id);
                }
            for (info_hint_pic* pic : page->findChildren<info_hint_pic*>()) {
                const int id = icon_id(*pic);
                if (!pic->isVisible() || !information_icons().count(id)) continue;
                auto [at, first] = shown.icons.try_emplace(id, by, icon_fault(*pic));
                if (!first && at->second.second.empty() && !icon_fault(*pic).empty())
                    at->second = {by, icon_fault(*pic)};
            }
            if (list) {
                std::printf("  panels");
                for (int id : here) std::printf(" %d", id);
                std::printf("\n");
            }
        };
        visible_panels();
        auto* main = dynamic_cast<CommonDeviceMainPage*>(page);
        if (!main) return;
        std::vector<int> ids;
        main->collect_tab_panel_ids(ids);
        for (int id : ids)
            if (id >= 0 && find_subpage_factory(static_cast<unsigned>(id))) shown.subpages.try_emplace(id, by);
        if (auto* multi = dynamic_cast<MultiDeviceMainPage*>(page))
            for (int id : multi->tool_panel_ids()) {
                // The gear tool is the gear page's own.
                const bool gear_tool = id == page_panel_id::common_gear_tool && multi->tool_panel() &&
                                       multi->tool_panel()->isVisible();
                if (gear_tool || multi->tool_panel_of(id)) shown.subpages.try_emplace(id, by);
            }
        for (int t = 0; main->tab_bar() && t < main->tab_bar()->count(); ++t) {
            main->tab_bar()->setCurrentIndex(t);
            QApplication::processEvents();
            if (list) std::printf("  tab \"%s\"\n", main->tab_bar()->tabText(t).toStdString().c_str());
            visible_panels();
            show_every_choice(*page, main->tab_bar(), visible_panels);
            add_a_touch_panel_button(*page, visible_panels);
        }
        choose_an_automatic_mode(*main, visible_panels);
    }

    // The luminaire controller's twin starts in manual mode; the installer
    // chooses "Automatik" and visits the tabs again (the application tab
    // then offers the run-on time after a manual switch-off). The mode is
    // written, so that the page keeps no edit when the walk goes on.
    template <class Note>
    void choose_an_automatic_mode(CommonDeviceMainPage& main, const Note& note)
    {
        QPointer<QRadioButton> automatic;
        for (int t = 0; !automatic && main.tab_bar() && t < main.tab_bar()->count(); ++t) {
            main.tab_bar()->setCurrentIndex(t);
            QApplication::processEvents();
            for (QWidget* w : main.findChildren<QWidget*>())
                if (auto* mode = dynamic_cast<doviza_op_mode_panel*>(w);
                    mode && mode->isVisible() && mode->automatic->isEnabled() && !mode->automatic->isChecked())
                    automatic = mode->automatic;
        }
        if (!automatic) return;
        automatic->click();
        QApplication::processEvents();
        const auto every_tab = [&] {
            for (int t = 0; main.tab_bar() && t < main.tab_bar()->count(); ++t) {
                main.tab_bar()->setCurrentIndex(t);
                QApplication::processEvents();
                note();
            }
        };
        every_tab();
        if (!bar().write_button()->isEnabled()) return;
        bar().write_button()->click();
        wait_for([&] {
            BaseDevicePage* p = shown_page() ? shown_device_page(shown_page()) : nullptr;
            return !QApplication::activeModalWidget() && (!p || !p->operation_running());
        });
        // The page shows what it wrote.
        if (shown_page() && shown_device_page(shown_page()) == &main) every_tab();
    }

    // A touch panel whose twin has no button configured shows a button's
    // settings once the installer adds one; the button is written, so that
    // the page keeps no edit when the walk goes on.
    template <class Note>
    void add_a_touch_panel_button(BaseDevicePage& page, const Note& note)
    {
        QPointer<QPushButton> add;
        for (QWidget* w : page.findChildren<QWidget*>())
            if (auto* buttons = dynamic_cast<dali2_tp_buttons_panel*>(w);
                buttons && buttons->isVisible() && buttons->add()->isEnabled()) {
                // The tabs are the buttons by index, and the palm entry.
                bool any_button = false;
                for (int t = 0; t < buttons->tabs()->count(); ++t)
                    any_button = any_button || buttons->tabs()->tabData(t).toInt() != tp2_palm_entry;
                if (!any_button) add = buttons->add();
            }
        if (!add) return;
        add->click();
        QApplication::processEvents();
        note();
        if (!bar().write_button()->isEnabled()) return;
        bar().write_button()->click();
        wait_for([&] {
            BaseDevicePage* p = shown_page() ? shown_device_page(shown_page()) : nullptr;
            return !QApplication::activeModalWidget() && (!p || !p->operation_running());
        });
    }

    // What the user picks on a tab without changing a setting: each tab of
    // the tab bars inside the page (a touch panel's buttons, a rotary
    // unit's keys) and each instance of the instance list, noting the panels
    // each one shows; the first is chosen again afterwards.
    template <class Note>
    static void show_every_choice(BaseDevicePage& page, const QTabBar* main_tabs, const Note& note)
    {
        for (QTabBar* bar : page.findChildren<QTabBar*>()) {
            if (bar == main_tabs || !bar->isVisible() || !bar->isEnabled()) continue;
            const int first = bar->currentIndex();
            for (int t = 0; t < bar->count(); ++t) {
                if (!bar->isTabEnabled(t)) continue;
                bar->setCurrentIndex(t);
                QApplication::processEvents();
                note();
            }
            bar->setCurrentIndex(first);
            QApplication::processEvents();
        }
        for (QWidget* w : page.findChildren<QWidget*>()) {
            auto* select = dynamic_cast<control_device::dali24_instance_select_panel*>(w);
            QComboBox* list = select ? select->instances : nullptr;
            if (!select) continue;
            if (!select->isVisible() || !list || !list->isEnabled()) continue;
            for (int e = 0; e < list->count(); ++e) {
                list->setCurrentIndex(e);
                emit list->activated(e);
                QApplication::processEvents();
                note();
            }
            if (list->count()) {
                list->setCurrentIndex(0);
                emit list->activated(0);
                QApplication::processEvents();
            }
        }
    }

    // The page done with what a click set going: no box open, no read or
    // write running, the notices it posted (a rebuild of its tabs) taken.
    void settle()
    {
        wait_for([&] {
            BaseDevicePage* p = shown_page() ? shown_device_page(shown_page()) : nullptr;
            return !QApplication::activeModalWidget() && (!p || !p->operation_running());
        });
        wait_for([] { return false; }, 100ms);
    }

    // One step of a choice on a device's page: on the tab of that title
    // (none: the tab shown), a click on the box or option button of that
    // text, or the entry of that text chosen in the list that holds it.
    struct choice_step {
        const char* tab = nullptr;
        const char* button = nullptr;
        const char* entry = nullptr;
        int list = 0;  // the list's dialog item id where entries alone are ambiguous
        std::string text() const
        {
            std::string t = tab ? std::string("tab \"") + tab + "\", " : std::string();
            return t + (button ? std::string("click \"") + button + "\"" : std::string("choose \"") + entry + "\"");
        }
    };

    // Takes the step on the page shown as the user does; false when the
    // page shows no such tab or control.
    bool take_step(BaseDevicePage& page, const choice_step& step)
    {
        if (step.tab) {
            auto* main = dynamic_cast<CommonDeviceMainPage*>(&page);
            QTabBar* tabs = main ? main->tab_bar() : nullptr;
            int at = -1;
            for (int t = 0; tabs && t < tabs->count(); ++t)
                if (tabs->tabText(t) == QString::fromUtf8(step.tab)) at = t;
            if (at < 0) return false;
            tabs->setCurrentIndex(at);
            settle();
        }
        if (step.button) {
            for (QAbstractButton* b : page.findChildren<QAbstractButton*>())
                if (b->isVisible() && b->isEnabled() && b->text() == QString::fromUtf8(step.button)) {
                    b->click();
                    settle();
                    return true;
                }
            return false;
        }
        for (QComboBox* c : page.findChildren<QComboBox*>()) {
            if (step.list && c->property("dlg_item_id").toInt() != step.list) continue;
            const int i = c->isVisible() && c->isEnabled() ? c->findText(QString::fromUtf8(step.entry)) : -1;
            if (i < 0) continue;
            c->setCurrentIndex(i);
            emit c->activated(i);
            settle();
            return true;
        }
        return false;
    }

    // The device's page with the steps taken, what it shows then; then
    // written (an offline device keeps the edits in its settings), opened
    // again from the tree, and what it shows with its tabs built anew. The
    // steps the page did not offer.
    std::vector<std::string> choose_and_note(uint32_t id, uint32_t network, const std::string& by,
                                             const std::vector<choice_step>& steps, shown_things& shown)
    {
        std::vector<std::string> refused;
        const QModelIndex item = tree().tree_model().find_device_item(id);
        BaseDevicePage* page = open_item(item);
        for (const choice_step& step : steps) {
            page = shown_page() ? shown_device_page(shown_page()) : nullptr;
            if (!page || !take_step(*page, step)) {
                refused.push_back(by + ": the page offers no " + step.text());
                if (page && std::getenv("PAGE_REACH_LIST")) {
                    std::printf("%s: no %s among", by.c_str(), step.text().c_str());
                    for (QAbstractButton* b : page->findChildren<QAbstractButton*>())
                        if (b->isVisible())
                            std::printf(" [%s%s]", b->isEnabled() ? "" : "disabled ", b->text().toStdString().c_str());
                    for (QComboBox* c : page->findChildren<QComboBox*>())
                        if (c->isVisible()) std::printf(" [%slist '%s']", c->isEnabled() ? "" : "disabled ", c->currentText().toStdString().c_str());
                    std::printf("\n");
                }
                return refused;
            }
        }
        const std::string chosen = by + " (chosen)";
        if (BaseDevicePage* now = shown_page() ? shown_device_page(shown_page()) : nullptr) note_page(*now, chosen, shown);
        if (bar().write_button()->isEnabled()) {
            bar().write_button()->click();
            settle();
        }
        open_item(tree().tree_model().find_network_item(network));
        note_shown(item, chosen, shown);
        return refused;
    }

    // The LED driver's operating modes as the user changes them: "Ändern…"
    // on the device tab of its parts folder, in the dialog each mode it
    // offers in turn with the address boxes it shows ticked, "Übernehmen";
    // the folder's page after each change.
    void walk_operating_modes(uint32_t unit, const std::string& by, shown_things& shown)
    {
        std::vector<uint8_t> modes;
        for (size_t next = 0;; ++next) {
            const QModelIndex folder = tree().tree_model().find_parts_folder(unit);
            BaseDevicePage* page = folder.isValid() ? open_item(folder) : nullptr;
            if (!page) return;
            // The operating mode panel's own button (the reset behaviour has one too).
            QPushButton* change = nullptr;
            for (QWidget* w : page->findChildren<QWidget*>())
                if (shown_panel_id(w) == 0)
                    for (QPushButton* b : w->findChildren<QPushButton*>())
                        if (b->isVisible() && b->text() == QString::fromUtf8("Ändern…")) change = b;
            if (!change) return;
            uint8_t chosen = 0;
            modal_driver<DALI2LD_OperationModeChangeDialog> driver([&](DALI2LD_OperationModeChangeDialog& dialog) {
                if (modes.empty()) modes = dialog.offered();
                if (next >= modes.size() || next >= dialog.mode_buttons().size()) {
                    dialog.reject();
                    return;
                }
                chosen = modes[next];
                dialog.mode_buttons()[next]->click();
                for (d2ld_address_panel* a : dialog.address_panels())
                    if (a->isVisible() && a->use()->isEnabled()) a->use()->setChecked(true);
                dialog.apply_button()->click();
                if (dialog.isVisible()) dialog.reject();
            });
            change->click();
            wait_for([&] { return driver.ran && !QApplication::activeModalWidget(); });
            if (!driver.ran || next >= modes.size()) return;
            wait_for([] { return false; }, 100ms);
            if (const QModelIndex changed = tree().tree_model().find_parts_folder(unit); changed.isValid())
                note_shown(changed, by + " (parts folder, mode " + std::to_string(chosen) + ")", shown);
        }
    }

    struct added {
        size_t offer = 0;
        uint32_t id = 0;
        uint32_t network = 0;
        bool firmware_known = true;  // as the dialog added it
    };
    std::vector<added> devices_;
};

// Everything the page libraries register (the family pages' kinds, the
// multi-device page's tab sub-pages, the panels of the panel registry) is
// shown by a device the installer can add with the offline devices dialog;
// one no offered device shows is, for the installer, not there. The walk
// takes the steps an installer takes to see them: every model and the
// oldest firmware of each list, every tab and inner tab, every instance, a
// second Read of a device added without a firmware, a touch panel's first
// button and the luminaire controller's automatic mode.
TEST_F(PageReachWalk, EveryRegisteredPageSubPageAndPanelIsShownByAnOfferedDevice)
{
    std::vector<offer> offers;
    size_t next = 0;
    const std::shared_ptr<CDALINetwork> first = start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) {
        offers = every_offer(dialog);
        next = add_offers(dialog, n, offers, 0);
    });
    ASSERT_TRUE(first);
    ASSERT_FALSE(offers.empty());
    while (next < offers.size()) {
        add_on_a_new_virtual_bus(offers, next);
        if (HasFatalFailure()) return;
    }
    window().rebuild_tree();

    shown_things shown;
    // The networks the devices were added to show the bus's own tabs.
    std::vector<uint32_t> networks;
    {
        std::lock_guard guard(doc().list.mutex);
        for (const auto& n : doc().list.networks) networks.push_back(n->id);
    }
    for (uint32_t id : networks) note_shown(tree().tree_model().find_network_item(id), "the virtual bus network", shown);
    // A gear and a control device put into a group (as their pages' group
    // boxes leave them): the folders of both groups open the group's page.
    {
        struct grouped {
            int kind;
            int group;
            device_ptr device;
        };
        grouped groups[] = {{tree_kind::gear_group, 5, nullptr}, {tree_kind::control_group, 9, nullptr}};
        for (const added& a : devices_) {
            const device_ptr d = find_device_in_networks(a.id);
            if (!d || d->short_address > 63) continue;
            grouped& g = groups[d->device_class == device_class::control_gear ? 0 : 1];
            if (g.device || (d->device_class != device_class::control_gear &&
                             d->device_class != device_class::dali2_control_device))
                continue;
            g.device = d;
            d->groups = 1u << g.group;
            if (d->settings) d->settings->set_groups(1u << g.group);
        }
        window().rebuild_tree();
        for (const grouped& g : groups) {
            ASSERT_TRUE(g.device) << "the dialog offers a device for group folder kind " << g.kind;
            const QModelIndex folder = tree().tree_model().find_group_folder(g.device->get_network()->id, g.kind, g.group);
            ASSERT_TRUE(folder.isValid()) << "the folder of group " << g.group;
            note_shown(folder, "a group folder of kind " + std::to_string(g.kind), shown);
        }
    }
    for (const added& a : devices_) {
        const std::string by = offers[a.offer].text();
        SCOPED_TRACE(by);
        note_shown(tree().tree_model().find_device_item(a.id), by, shown);
        if (!a.firmware_known) read_again_and_note(by, shown);
        const device_tree_model& model = tree().tree_model();
        if (!model.find_parts_folder(a.id).isValid()) continue;
        note_shown(model.find_parts_folder(a.id), by + " (parts folder)", shown);
        // Each further part of the folder, as the user selects it (a read
        // may rebuild the tree: the folder is found again for each).
        for (int row = 0;; ++row) {
            const QModelIndex folder = model.find_parts_folder(a.id);
            if (!folder.isValid() || row >= model.rowCount(folder)) break;
            const QModelIndex part = model.index(row, 0, folder);
            if (part.data(device_tree_model::device_role).toUInt() != a.id)
                note_shown(part, by + " (part " + std::to_string(row + 1) + ")", shown);
        }
    }
    // The modes of the LED drivers of one device type each, and of the
    // drivers of a kind without choices (our own models) and the driver of
    // type 460, whose further units come with its modes, changed as the user
    // changes them.
    const auto type_of = [&](const added& a) {
        std::lock_guard guard(doc().list.mutex);
        for (const auto& n : doc().list.networks)
            if (n->id == a.network)
                if (const device_ptr d = n->getDevice(a.id)) return d->type;
        return -1;
    };
    for (const added& a : devices_) {
        const std::string by = offers[a.offer].text();
        const bool plain_kind = offers[a.offer].picks.empty();
        if (by.starts_with("gear ") && (by.ends_with("[1] 6") || plain_kind || type_of(a) == 460) &&
            tree().tree_model().find_parts_folder(a.id).isValid())
            walk_operating_modes(a.id, by, shown);
    }

    // Parts of a page shown only after the user chose a mode or an option on
    // it: the device of that offer, and the choices in the order made.
    struct page_choice {
        const char* offer;
        std::vector<choice_step> steps;
    };
    const std::vector<page_choice> choices{
        // The four-input module: its application tab once its application
        // controller is enabled.
        {"control 12", {{"Allgemein", "Application Controller aktiviert"}}},
        // The multi-sensor in the extended view and master mode: the
        // synchronisation tab; motion detection: the motion tab; its light
        // sensor instance (1): that instance's panels and the calibration.
        {"control 21 [0] Model 0",
         {{"Allgemein", "Erweiterte Einstellungen"},
          {"Allgemein", "Master-Modus: Application Controller ist aktiv"},
          {"Allgemein", "Bewegungsmeldung"},
          {"Instanzen", nullptr, "1", 3366}}},
        // The multi-sensor of a 5.0 firmware before the newer bank layout,
        // in motion detection: the motion tab's older activation panel.
        {"control 21 [0] Model 0 [1] 5.0.55", {{"Allgemein", "Bewegungsmeldung"}}},
        // Constant light control: the synchronisation tab's light sensors.
        {"control 21 [0] Model 4", {{"Allgemein", "Erweiterte Einstellungen"}}},
        // Brightness thresholds: the light regulation's two threshold groups.
        {"control 21 [0] Model 2", {{"Allgemein", "Erweiterte Einstellungen"}, {"Allgemein", "Helligkeitsschwellen"}}},
        // The DALI-2 sequencer: a dynamic scene is sent to a destination.
        {"control 26 [0] Model 1", {{"Sequenz A", nullptr, "Makro M3: Dynamische Szene"}}},
    };
    std::vector<std::string> refused;
    new_boxes();
    for (const page_choice& c : choices) {
        SCOPED_TRACE(c.offer);
        const auto a = std::find_if(devices_.begin(), devices_.end(), [&](const added& d) { return offers[d.offer].text() == c.offer; });
        if (a == devices_.end()) {
            refused.push_back(std::string(c.offer) + " is not offered");
            continue;
        }
        for (std::string& r : choose_and_note(a->id, a->network, c.offer, c.steps, shown)) refused.push_back(std::move(r));
        // The choice and its write go without a word.
        for (const std::string& box : new_boxes()) refused.push_back(std::string(c.offer) + ": told \"" + box + "\"");
    }
    std::string all_refused;
    for (const std::string& r : refused) all_refused += "\n  " + r;
    EXPECT_TRUE(refused.empty()) << "choices a user makes that the page does not offer:" << all_refused;

    // What cannot be shown by any device the dialog offers, and why.
    const std::map<int, const char*> kinds_apart{
        {43, "the PLCnext page opens for the PLC controller networks of the bus interface dialog"},
        {38, "the page host gives the DALI-2 test page to no device"},
    };
    const std::map<int, const char*> subpages_apart{
        {6, "listed for Korrel class 5 type 5, which the switch page serves first"},
        {62, "the bus measurement tab is listed for buses whose interface measures; the virtual bus does not"},
        {75, "the IoT gateway's bus node, a network of the bus interface dialog"},
        {76, "the IoT gateway's bus node, a network of the bus interface dialog"},
        {85, "the bootloader device is there only while a device runs its bootloader"},
    };
    const std::map<int, const char*> panels_apart{
        {149, "the emergency guard's relay settings panel is registered, but neither of its pages lists it"},
        {66, "DT7 status panel: no page lists it (the DT7 parameters panel lists the thresholds panel alone)"},
        {97, "DT5 auto-calibration panel: for the 0-10 V product 301 (feature word bit 9) and product 485 up to 5.0.30 "
             "(the relay module's variant 28); no kind gives 301, and the dialog's relay models are 1, 2, 3, 7, 12, 13 "
             "and 15"},
        {98, "DT5 PWM inversion panel: for the 0-10 V products 275 and 324 (feature word bit 9), which no kind of the "
             "dialog gives"},
        {132, "connect controller light sensor panel: no page lists it (the controller's application page lists panels "
              "130 and 131)"},
        {151, "dim-to-warm device-type panel: firmware 2.0 (bank 2 cells 8 to 11); the dim-to-warm gear's twin is the "
              "1.1 gear, whose bank 2 ends at cell 7, and the dialog has no firmware list for it"},
        {165, "dim-to-warm system-failure box: shown with the device-type panel, firmware 2.0, which the dim-to-warm "
              "gear's twin (1.1) and the dialog do not give"},
        {44, "the newer activation panel: the motion page gives it from 5.0.56 to the sensor type 477 alone (with "
             "feature 124 or 125), which the dialog does not give; the dialog's multi-sensor (426) shows no "
             "activation panel from 5.0.56"},
    };

    // Known gaps: shown by a device the dialog offers only after a step the
    // walk does not take yet, or by a family it does not build yet. Printed,
    // not failed on; anything else unshown fails.
    const std::map<int, const char*> subpages_gap{
        {18, "rotary NFC unit's application tab (type 408, \"-NFC\" or \"-D2\"): listed once the capabilities "
             "(parameter cell 7) tell an application controller; the unit's builder makes no simulated device (the "
             "simulated rotary NFC unit is the one of type 473, whose page has no such tab) and its offline defaults "
             "set the operating mode 0xA0 and three instances but no capabilities, which only the read of a unit on a "
             "bus gives"},
    };
    const std::map<int, const char*> panels_gap{
        {76, "bus power panel: bus interfaces of the bus interface dialog only"},
        {77, "bus flash panel: bus interfaces of the bus interface dialog only"},
        {78, "multi-line bus selection panel: bus interfaces of the bus interface dialog only"},
        {79, "line scan selection panel: bus interfaces of the bus interface dialog only"},
        {80, "sensor input panel: the IoT gateway's general tab, on its bus node of the bus interface dialog only"},
        {82, "sensor scan panel: the IoT gateway's general tab, on its bus node of the bus interface dialog only"},
        {83, "bus firmware update panel: bus interfaces of the bus interface dialog only"},
        {146, "display links panel: websocket display gateway networks of the bus interface dialog only"},
        {180, "bus status panel: the virtual bus does not measure"},
        {181, "bus utilisation panel: the virtual bus does not measure"},
        {182, "bus voltage panel: the virtual bus does not measure"},
        {183, "bus signal integrity panel: the virtual bus does not measure"},
        {184, "bus current panel: the virtual bus does not measure"},
        {185, "bus power-up voltage panel: the virtual bus does not measure"},
        {186, "USB message panel: USB bus interfaces only"},
        {192, "actions panel (mode 0): registered for the pages that list it; no page of an offered device lists it"},
        {193, "actions panel (mode 1): registered for the pages that list it; no page of an offered device lists it"},
    };
    const std::vector<int> kinds = added_device_page_kinds();
    std::vector<int> subpages;
    for (int id : tab_list_subpage_ids())
        if (find_subpage_factory(static_cast<unsigned>(id))) subpages.push_back(id);
    std::vector<int> panels;
    for (unsigned id = 0; id < panel_slot_count; ++id)
        if (get_panel_factories()[id]) panels.push_back(static_cast<int>(id));

    const auto kind_name = [](int kind) {
        std::unique_ptr<BaseDevicePage> page(make_added_page_of_kind(kind));
        return page ? demangled(typeid(*page).name()) : std::string("(no page)");
    };
    std::string missing;
    size_t kinds_shown = 0, subpages_shown = 0, panels_shown = 0;
    for (int kind : kinds) {
        if (shown.kinds.count(kind)) ++kinds_shown;
        else if (!kinds_apart.count(kind)) missing += "\n  page kind " + std::to_string(kind) + " " + kind_name(kind);
    }
    size_t subpage_gaps = 0, panel_gaps = 0;
    for (int id : subpages) {
        if (shown.subpages.count(id)) ++subpages_shown;
        else if (subpages_gap.count(id)) {
            ++subpage_gaps;
            std::printf("known gap: sub-page %d %s (%s)\n", id, sub_page_class_name_or(id).c_str(), subpages_gap.at(id));
        } else if (!subpages_apart.count(id))
            missing += "\n  sub-page " + std::to_string(id) + " " + sub_page_class_name_or(id);
    }
    for (int id : panels) {
        if (shown.panels.count(id)) ++panels_shown;
        else if (panels_gap.count(id)) {
            ++panel_gaps;
            std::printf("known gap: panel %d %s (%s)\n", id, panel_class_name_or(id).c_str(), panels_gap.at(id));
        } else if (!panels_apart.count(id))
            missing += "\n  panel " + std::to_string(id) + " " + panel_class_name_or(id);
    }
    for (const auto& [id, why] : subpages_gap)
        if (shown.subpages.count(id)) std::printf("known gap now shown, take it off the list: sub-page %d\n", id);
    for (const auto& [id, why] : panels_gap)
        if (shown.panels.count(id)) std::printf("known gap now shown, take it off the list: panel %d\n", id);
    if (std::getenv("PAGE_REACH_LIST"))
        for (const auto& [id, by] : shown.panels) std::printf("panel %d shown by %s\n", id, by.c_str());
    // Icons of controls no device of the dialog shows, and why.
    const std::map<int, const char*> icons_apart{
        {3163, "the older activation panel's basic lighting: its controls need feature 115 (type 426 from 5.0.56), "
               "and the motion page gives that panel only below 5.0.56; the other sensor type (477) the dialog does "
               "not give"},
    };
    // Every information icon a page showed could be seen: a size and the
    // information picture.
    for (const auto& [id, what] : information_icons()) {
        const auto at = shown.icons.find(id);
        if (at == shown.icons.end()) {
            if (icons_apart.count(id)) {
                std::printf("information icon %d (%s) apart: %s\n", id, what, icons_apart.at(id));
                continue;
            }
            ADD_FAILURE() << "information icon " << id << " (" << what << ") shown by no offer";
            continue;
        }
        EXPECT_EQ(at->second.second, "") << "information icon " << id << " (" << what << ") shown by "
                                         << at->second.first;
    }
    std::printf("offered kinds %zu, devices added %zu\n", offers.size(), devices_.size());
    std::printf("page kinds registered %zu, shown %zu\n", kinds.size(), kinds_shown);
    std::printf("tab sub-pages registered %zu, shown %zu, apart %zu, known gaps %zu (tab table ids without a sub-page: %zu)\n",
                subpages.size(), subpages_shown, subpages_apart.size(), subpage_gaps, unregistered_tab_subpages().size());
    std::printf("panels registered %zu, shown %zu, apart %zu, known gaps %zu\n", panels.size(), panels_shown,
                panels_apart.size(), panel_gaps);
    EXPECT_TRUE(missing.empty()) << "shown by no device the offline devices dialog offers:" << missing;
    // The group folders' own tab is built and shown.
    const std::vector<int> open = unregistered_tab_subpages();
    EXPECT_EQ(std::find(open.begin(), open.end(), 63), open.end()) << "the group page is registered";
    EXPECT_TRUE(shown.subpages.count(63)) << "a group folder shows the group page";
}

// ---- Every offered kind read and written as a user would ----

// The lists and boxes of a page a user may change (never the device's
// address, which moves the device), in the page's order.
std::vector<QWidget*> changeable_controls(BaseDevicePage& page)
{
    std::vector<QWidget*> out;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled()) continue;
        bool in_info = false;
        for (QWidget* p = w->parentWidget(); p && p != &page && !in_info; p = p->parentWidget())
            in_info = dynamic_cast<DeviceInfoPanel*>(p) != nullptr;
        // The Device Info box of a page built without the info panel holds the address list too.
        if (in_info || w->objectName() == "info_address") continue;
        if (auto* c = qobject_cast<QComboBox*>(w); c && c->count() >= 2 && !c->isEditable()) out.push_back(w);
        else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QSpinBox*>(w)) out.push_back(w);
        else if (qobject_cast<QRadioButton*>(w)) out.push_back(w);
        else if (auto* e = qobject_cast<QLineEdit*>(w); e && !e->isReadOnly() && !qobject_cast<QAbstractSpinBox*>(e->parentWidget()))
            out.push_back(w);
        else if (auto* l = qobject_cast<QAbstractSlider*>(w); l && l->maximum() > l->minimum())
            out.push_back(w);
    }
    // Lists first: a box often switches a protection or a mode that asks for more.
    std::stable_partition(out.begin(), out.end(), [](QWidget* w) { return qobject_cast<QComboBox*>(w) != nullptr; });
    return out;
}

QString value_of(QWidget* w)
{
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* b = qobject_cast<QCheckBox*>(w)) return b->isChecked() ? "checked" : "unchecked";
    if (auto* n = qobject_cast<QSpinBox*>(w)) return QString::number(n->value());
    if (auto* r = qobject_cast<QRadioButton*>(w)) return r->isChecked() ? "chosen" : "not chosen";
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<QAbstractSlider*>(w)) return QString::number(l->value());
    return {};
}

// As the user changes it: the list's next entry, or a click on the box.
void change(QWidget* w)
{
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        int next = (c->currentIndex() + 1) % c->count();
        // A list showing no choice whose first entry stands for none (item
        // data -1, "not used") keeps that entry as no choice: the user's
        // change is the entry after it.
        if (c->currentIndex() < 0 && c->count() > 1 && c->itemData(0).toInt() == -1 && c->itemData(0).isValid()) next = 1;
        c->setCurrentIndex(next);
        emit c->activated(next);
    } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
        b->click();
    } else if (auto* n = qobject_cast<QSpinBox*>(w)) {
        // Typed, as the user does: the next value up (or down at the top).
        const int next = n->value() < n->maximum() ? n->value() + 1 : n->value() - 1;
        if (auto* edit = n->findChild<QLineEdit*>()) edit->setText(QString::number(next));
        n->interpretText();
        emit n->editingFinished();
    } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
        r->click();
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        const int v = e->text().toInt();
        e->setText(QString::number(v > 0 ? v - 1 : v + 1));
        emit e->textEdited(e->text());
        emit e->editingFinished();
    } else if (auto* l = qobject_cast<QAbstractSlider*>(w)) {
        l->triggerAction(l->value() < l->maximum() ? QAbstractSlider::SliderSingleStepAdd
                                                   : QAbstractSlider::SliderSingleStepSub);
    }
    QApplication::processEvents();
}

// Where a control stands, for a problem's text: its name and the box around it.
std::string where(const QWidget* w)
{
    std::string out = std::string(w->metaObject()->className()) + " '" + w->objectName().toStdString() + "'";
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* box = qobject_cast<const QGroupBox*>(p); box && !box->title().isEmpty())
            return out + " in box \"" + box->title().toStdString() + "\"";
    return out;
}

// A group of option buttons with none chosen shown asks for a choice (an
// operating mode) before anything else on the page is taken.
bool in_unchosen_group(QWidget* w)
{
    auto* r = qobject_cast<QRadioButton*>(w);
    if (!r || r->isChecked()) return false;
    QList<QAbstractButton*> group;
    if (r->group()) group = r->group()->buttons();
    else if (r->parentWidget())
        for (QRadioButton* b : r->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) group << b;
    // A chosen button the page hides (a mode this device's view does not
    // offer) leaves the user nothing chosen.
    return std::none_of(group.begin(), group.end(), [](QAbstractButton* b) { return b->isChecked() && !b->isHidden(); });
}

// A table whose chosen row opens the editors under it (a rule, an entry)
// gets its first row chosen, as the user clicks it, when none is.
void choose_first_rows(BaseDevicePage& page)
{
    for (QTableWidget* t : page.findChildren<QTableWidget*>())
        if (t->isVisible() && t->isEnabled() && t->rowCount() > 0 && t->selectedItems().isEmpty() &&
            t->selectionBehavior() == QAbstractItemView::SelectRows)
            t->selectRow(0);
    QApplication::processEvents();
}

// The text fields of the page a user can type into now.
std::set<QLineEdit*> open_fields(BaseDevicePage& page)
{
    std::set<QLineEdit*> out;
    for (QLineEdit* e : page.findChildren<QLineEdit*>())
        if (e->isVisible() && e->isEnabled() && !e->isReadOnly() && !qobject_cast<QAbstractSpinBox*>(e->parentWidget()))
            out.insert(e);
    return out;
}

// A box that opens an empty field (a PIN) is followed by what the user
// types there: four digits, as a PIN of 0 to 9999 takes. A box that opens
// fields all still showing "MASK" (a scene the gear is not in yet, its level
// and colour) is followed by a level of 50 % in the first of them, the level.
void fill_opened_fields(BaseDevicePage& page, const std::set<QLineEdit*>& before)
{
    const std::set<QLineEdit*> open = open_fields(page);
    std::vector<QLineEdit*> opened;
    // In the page's order: a scene's level comes before its colour.
    for (QLineEdit* e : page.findChildren<QLineEdit*>())
        if (open.count(e) && !before.count(e)) opened.push_back(e);
    const bool all_mask = !opened.empty() && std::all_of(opened.begin(), opened.end(), [](QLineEdit* e) {
        return e->text() == "MASK";
    });
    for (QLineEdit* e : opened) {
        if (all_mask && e == opened.front()) e->setText("50");
        else if (e->text().isEmpty()) e->setText("4711");
        else continue;
        emit e->textEdited(e->text());
        emit e->editingFinished();
    }
    QApplication::processEvents();
}

// Shows a value without telling the page (as a page that never reloaded a
// control would still show it).
void show_quietly(QWidget* w, const QString& value)
{
    const QSignalBlocker block(w);
    if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentIndex(c->findText(value));
    else if (auto* b = qobject_cast<QCheckBox*>(w)) b->setChecked(value == "checked");
    else if (auto* n = qobject_cast<QSpinBox*>(w)) n->setValue(value.toInt());
    else if (auto* r = qobject_cast<QRadioButton*>(w)) r->setChecked(value == "chosen");
    else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(value);
    else if (auto* l = qobject_cast<QAbstractSlider*>(w)) l->setValue(value.toInt());
}

// The value changed on a page: the tab it is on and its place among the
// page's changeable controls there, to find it again on the page of the
// device opened from the file.
struct changed_value {
    int tab = -1;
    size_t place = 0;  // among the page's changeable controls of its class and object name
    QPointer<QWidget> control;
    QString before, wanted;
    const QMetaObject* meta = nullptr;
    QString name;
};

bool same_control(const QWidget* a, const QWidget* b)
{
    return a->metaObject() == b->metaObject() && a->objectName() == b->objectName();
}

class PageReachKinds : public PageReachWalk, public ::testing::WithParamInterface<int> {
protected:
    static constexpr int slices = 5;

    void wait_idle()
    {
        EXPECT_TRUE(wait_for(
            [&] {
                BaseDevicePage* p = shown_page() ? shown_device_page(shown_page()) : nullptr;
                return !QApplication::activeModalWidget() && (!p || !p->operation_running());
            },
            60s));
        wait_for([] { return false; }, 100ms);
    }
    void press(QToolButton* button)
    {
        ASSERT_TRUE(button->isEnabled()) << button->toolTip().toStdString();
        button->click();
        wait_idle();
    }
    void select_tab(BaseDevicePage& page, int tab)
    {
        auto* main = dynamic_cast<CommonDeviceMainPage*>(&page);
        if (!main || tab < 0 || !main->tab_bar() || tab >= main->tab_bar()->count()) return;
        main->tab_bar()->setCurrentIndex(tab);
        QApplication::processEvents();
    }

    // The first control of the page whose change the page takes as an edit
    // (its modified state), on the tab shown and then on the others.
    std::optional<changed_value> change_one_value(BaseDevicePage& page)
    {
        auto* main = dynamic_cast<CommonDeviceMainPage*>(&page);
        const int tabs = main && main->tab_bar() ? main->tab_bar()->count() : 0;
        const int shown = tabs ? main->tab_bar()->currentIndex() : -1;
        std::vector<int> order{shown};
        for (int t = 0; t < tabs; ++t)
            if (t != shown) order.push_back(t);
        // First what the page asks for before anything else: a mode of a
        // group of options with none chosen, on whichever tab it stands.
        for (int tab : order) {
            select_tab(page, tab);
            for (QWidget* w : changeable_controls(page))
                if (in_unchosen_group(w)) change(w);
        }
        for (int tab : order) {
            select_tab(page, tab);
            choose_first_rows(page);
            const std::vector<QWidget*> in_page_order = changeable_controls(page);
            const std::vector<QWidget*>& controls = in_page_order;
            for (size_t i = 0; i < controls.size() && i < 30; ++i) {
                QWidget* w = controls[i];
                // A chosen radio button is changed by choosing another; a
                // text field only when it holds a number.
                if (auto* r = qobject_cast<QRadioButton*>(w); r && r->isChecked()) continue;
                bool number = true;
                if (auto* e = qobject_cast<QLineEdit*>(w)) e->text().toInt(&number);
                if (!number) continue;
                const QString before = value_of(w);
                const std::set<QLineEdit*> fields = open_fields(page);
                change(w);
                fill_opened_fields(page, fields);
                if (page.is_modified() && value_of(w) != before) {
                    size_t place = 0;
                    // Counted in the page's order, as the page opened from the file lists them.
                    for (size_t j = 0; j < in_page_order.size() && in_page_order[j] != w; ++j)
                        place += same_control(in_page_order[j], w);
                    return changed_value{tab, place, w, before, value_of(w), w->metaObject(), w->objectName()};
                }
                if (qobject_cast<QCheckBox*>(w)) change(w);
                else show_quietly(w, before);
            }
        }
        return std::nullopt;
    }

    BaseDevicePage* open_device(uint32_t id)
    {
        click_device(id);
        BaseDevicePage* page = nullptr;
        EXPECT_TRUE(wait_for([&] {
            page = shown_page() ? shown_device_page(shown_page()) : nullptr;
            return page && page->device_id == id;
        })) << "the device opens a page";
        wait_idle();
        return page && page->device_id == id ? page : nullptr;
    }
};

// One device of every kind the dialog offers: its page is read, one value is
// changed and written, and a second read shows the value kept, without a
// word of error; a kind without a simulated twin is edited, saved in the
// network file and opened again with the value kept. Each page fits the
// property view at 1160 pixels after its read.
TEST_P(PageReachKinds, EveryOfferedKindKeepsAValueWrittenOrSaved)
{
    window().resize(1160, 800);
    struct kind {
        std::string offer;
        uint32_t id = 0;
        int address = 0;
        int device_class = 0;
        bool control = false;
        int category = 0;
    };
    std::vector<kind> kinds;
    const std::shared_ptr<CDALINetwork> network =
        start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) {
            int i = 0;
            for (bool control : {false, true}) {
                (control ? dialog.control_radio : dialog.gear_radio)->click();
                std::vector<int> categories;
                for (int c = 0; c < dialog.category->count(); ++c) categories.push_back(dialog.category->itemData(c).toInt());
                for (int category : categories) {
                    if (i++ % slices != GetParam()) continue;
                    const offer o{control, category, {}};
                    choose(dialog, o);
                    // The JT device keeps a setting of its own (the tunable-white
                    // panel) only as its "-BS" article, the third model.
                    if (control && category == 27 && dialog.options[0]->count() > 2) dialog.options[0]->setCurrentIndex(2);
                    std::set<uint32_t> before;
                    for (const device_ptr& d : n.get_children()) before.insert(d->id);
                    ASSERT_TRUE(dialog.add_button->isEnabled()) << o.text();
                    dialog.add_button->click();
                    for (const device_ptr& d : n.get_children())
                        if (!before.count(d->id)) {
                            kinds.push_back({o.text(), d->id, d->short_address, d->device_class, control, category});
                            break;
                        }
                }
            }
        });
    ASSERT_TRUE(network);
    ASSERT_FALSE(kinds.empty());
    window().rebuild_tree();
    new_boxes();

    struct saved {
        const kind* k;
        changed_value value;
    };
    std::vector<saved> offline;
    std::vector<std::string> problems;
    // A problem is known by its kind and what went wrong ("gear 6 fit"), the
    // key of the known gaps.
    struct found {
        std::string key, text;
    };
    std::vector<found> found_problems;
    const auto problem = [&](const kind& k, const char* what_kind, const std::string& what) {
        found_problems.push_back({k.offer + " " + what_kind, k.offer + ": " + what});
    };
    // A question or a note on the way is the page's own dialogue; a warning
    // or an error box is what the user must never meet here.
    size_t seen = 0;
    const auto serious_boxes = [&] {
        logging::flush();
        std::ifstream in(home_ / "walk.log");
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);)
            if (line.find("message box") != std::string::npos &&
                (line.find("WARN|") != std::string::npos || line.find(" ERR|") != std::string::npos))
                all.push_back(line.substr(line.find("message box")));
        std::vector<std::string> fresh(all.begin() + std::min(seen, all.size()), all.end());
        seen = all.size();
        return fresh;
    };
    serious_boxes();
    const auto no_word = [&](const kind& k, const char* step) {
        for (const std::string& box : serious_boxes()) problem(k, step, std::string(step) + " told \"" + box + "\"");
    };
    // The pages that keep no settings of their own: they act on the device
    // at once, so the walk finds that no change is taken as an edit.
    const std::map<std::pair<bool, int>, const char*> keeps_no_settings{
        {{true, 33}, "the KOLM page sets and checks each byte on the device as it writes"},
        {{true, 34}, "every button of the QMTouch page sends its frames at once"},
        {{false, 36}, "the SD sequencer's group and test buttons act on the bus at once"},
        {{false, 54}, "the motor interface page talks to the device directly"},
        {{false, 55}, "the temperature sensor page only reads and polls the temperatures"},
    };
    size_t on_the_bus = 0;
    for (const kind& k : kinds) {
        SCOPED_TRACE(k.offer);
        // The DALI-1 bus power supply keeps no settings: its page shows what
        // it reads from the device, so it has no offline half.
        if (k.control && k.category == 66) continue;
        const device_ptr node = network->find_subdevice_recursively([&](const device_ptr& d) { return d->id == k.id; });
        ASSERT_TRUE(node);
        BaseDevicePage* page = open_device(k.id);
        if (!page) {
            problem(k, "page", "opens no page");
            continue;
        }
        const bool twin = !node->is_offline();
        if (twin && bar().read_button()->isEnabled()) press(bar().read_button());
        no_word(k, "Read");
        if (const std::vector<std::string> faults = page_fit::page_fit_faults(*window().property_view()->properties_bar());
            !faults.empty())
            problem(k, "fit", "does not fit the view at 1160 pixels (" + std::to_string(faults.size()) + " faults), first: " +
                           faults.front());
        std::optional<changed_value> value = change_one_value(*page);
        if (!value && std::getenv("PAGE_REACH_LIST")) {
            std::printf("%s: %s, no value among", k.offer.c_str(), demangled(typeid(*page).name()).c_str());
            for (QWidget* w : page->findChildren<QWidget*>())
                if (w->isVisible() && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                       qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSlider*>(w)))
                    std::printf(" [%s '%s' %s%s]", w->metaObject()->className(), value_of(w).toStdString().c_str(),
                                w->isEnabled() ? "" : "disabled ",
                                qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text().toStdString().c_str() : "");
            std::printf("\n");
        }
        if (!value && keeps_no_settings.count({k.control, k.category})) {
            // Such a page sends at once what its buttons ask; there is nothing to write or save.
            std::printf("%s keeps no settings (%s): no change is taken as an edit\n", k.offer.c_str(),
                        keeps_no_settings.at({k.control, k.category}));
            continue;
        }
        if (!value) {
            problem(k, "no value", "the page offers no value to change");
            continue;
        }
        if (!bar().write_button()->isEnabled()) {
            problem(k, "no write", "Write is not offered after an edit");
            continue;
        }
        press(bar().write_button());
        no_word(k, "Write");
        if (!twin) {
            offline.push_back({&k, *value});
            continue;
        }
        ++on_the_bus;
        show_quietly(value->control, value->before);
        press(bar().read_button());
        if (!value->control) problem(k, "read back", "the changed control is gone after Read");
        else if (value_of(value->control) != value->wanted)
            problem(k, "read back", "wrote \"" + value->wanted.toStdString() + "\" in " + where(value->control) +
                                        ", read back \"" + value_of(value->control).toStdString() + "\"");
        no_word(k, "Read again");
    }

    // The offline half: the network file keeps the edits.
    const fs::path file = home_ / "offline_kinds.dnc";
    if (!offline.empty()) {
        // The walk's frame counter is no device of the network: it stays out of the file.
        if (auto* bus = dynamic_cast<DALISimBus*>(network->bus_interface.get()))
            std::erase_if(bus->devices, [&](const auto& d) { return d.get() == listener_; });
        listener_ = nullptr;
        ASSERT_TRUE(window().save_to(file));
        ASSERT_TRUE(window().open_files({file}));
        window().rebuild_tree();
        std::shared_ptr<CDALINetwork> opened;
        {
            std::lock_guard guard(doc().list.mutex);
            ASSERT_EQ(doc().list.networks.size(), 1u);
            opened = doc().list.networks.front();
        }
        for (const saved& s : offline) {
            SCOPED_TRACE(s.k->offer + " (opened from the file)");
            device_ptr again;
            for (const device_ptr& d : opened->get_children())
                if (d->short_address == s.k->address && d->device_class == s.k->device_class) again = d;
            if (!again) {
                problem(*s.k, "file", "the file lost the device");
                continue;
            }
            BaseDevicePage* page = open_device(again->id);
            if (!page) {
                problem(*s.k, "file", "opened from the file, opens no page");
                continue;
            }
            select_tab(*page, s.value.tab);
            choose_first_rows(*page);
            std::vector<QWidget*> alike;
            for (QWidget* w : changeable_controls(*page))
                if (w->metaObject() == s.value.meta && w->objectName() == s.value.name) alike.push_back(w);
            if (s.value.place >= alike.size()) problem(*s.k, "file", "opened from the file, the changed control is gone");
            else if (value_of(alike[s.value.place]) != s.value.wanted)
                problem(*s.k, "file", "saved \"" + s.value.wanted.toStdString() + "\", opened \"" +
                                  value_of(alike[s.value.place]).toStdString() + "\"");
        }
    }
    std::printf("slice %d: %zu kinds, %zu read and written on the virtual bus, %zu offline (saved and opened)\n",
                GetParam(), kinds.size(), on_the_bus, offline.size());
    // Known gaps: faults the walk finds that are being mended apart, pages
    // where the walk's choice of value is not yet one the page takes, and
    // pages whose device keeps them closed offline. Printed, not failed on;
    // any other problem fails.
    const std::map<std::string, const char*> known_gaps{
        {"control 78 no value",
         "the air sensor of firmware 1.1 stays offline (its twin's bank 3 ends before the filter's cell B6) and its "
         "family has no factory values, so offline its page has nothing to change before a read"},
        {"control 77 no value",
         "the 0-10 V converter has no factory values for the power cycle notification and the application "
         "controller, so offline both boxes stay disabled until a read fills their cells (a cell never read is not "
         "written), and its other tabs' controls need a read as well"},
        {"control 61 no value",
         "the BT40 general panel's option and power-up boxes follow the feature flags and power-up values, which only a "
         "read of the panel gives; offline the page takes the layout slot count alone, so it offers no layouts either"},
    };
    std::string all;
    size_t gaps = 0;
    std::set<std::string> seen_keys;
    for (const found& f : found_problems) {
        seen_keys.insert(f.key);
        if (const auto gap = known_gaps.find(f.key); gap != known_gaps.end()) {
            ++gaps;
            std::printf("known gap: %s (%s)\n", f.text.c_str(), gap->second);
        } else {
            problems.push_back(f.text);
        }
    }
    for (const kind& k : kinds)
        for (const auto& [key, why] : known_gaps)
            if (key.rfind(k.offer + " ", 0) == 0 && !seen_keys.count(key))
                std::printf("known gap no longer seen, take it off the list: %s\n", key.c_str());
    std::printf("slice %d: %zu known gaps\n", GetParam(), gaps);
    for (const std::string& p : problems) all += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:" << all;
}

INSTANTIATE_TEST_SUITE_P(Slices, PageReachKinds, ::testing::Range(0, 5));

// ---- Tabs a user reaches by the page's own choices ----

class PageReachChoices : public PageReach {
protected:
    // The main page shown for the device, once it has read; null when
    // another page opens.
    MultiDeviceMainPage* main_page_of(uint32_t id)
    {
        MultiDeviceMainPage* page = nullptr;
        wait_for([&] {
            page = shown_page() ? dynamic_cast<MultiDeviceMainPage*>(shown_device_page(shown_page())) : nullptr;
            return page && page->device_id == id && !page->operation_running() && !QApplication::activeModalWidget();
        });
        wait_for([] { return false; }, 200ms);
        return page && page->device_id == id ? page : nullptr;
    }
    // The device clicked again after its network, and read with the bar's
    // Read: the page then shown, null when none.
    MultiDeviceMainPage* reopened_and_read(uint32_t network_id, uint32_t id)
    {
        click_network(network_id);
        wait_for([] { return false; }, 200ms);
        click_device(id);
        if (!main_page_of(id)) return nullptr;
        bar().read_button()->click();
        return main_page_of(id);
    }
};

QStringList tab_texts(MultiDeviceMainPage& page)
{
    QStringList texts;
    for (int t = 0; page.tab_bar() && t < page.tab_bar()->count(); ++t) texts << page.tab_bar()->tabText(t);
    return texts;
}

void select_tab(MultiDeviceMainPage& page, const QString& text)
{
    for (int t = 0; page.tab_bar() && t < page.tab_bar()->count(); ++t)
        if (page.tab_bar()->tabText(t) == text) page.tab_bar()->setCurrentIndex(t);
    QApplication::processEvents();
}

// A DALI-2 LED driver whose firmware keeps extended scenes (the four-channel
// colour driver, from 5.3): its own item opens the main device page with its
// parameters and the extended scenes tab, a row for each of the 16 scenes.
// A start delay of one second set for scene 2 reaches bank 10 of the twin
// as the duration code 0x0A (ten tenths, below 16: no shift) in the third
// byte of the scene's record, and the page shows it again after the next
// Read.
TEST_F(PageReachChoices, AnLedDriversExtendedScenesTabOnItsOwnItemWritesAStartDelayToTheTwin)
{
    device_ptr driver;
    const std::shared_ptr<CDALINetwork> network = start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) {
        dialog.gear_radio->click();
        dialog.category->setCurrentIndex(dialog.category->findData(4));
        dialog.options[0]->setCurrentIndex(dialog.options[0]->findText("Constant Voltage"));
        dialog.options[1]->setCurrentIndex(dialog.options[1]->findText("8"));
        // The driver of the largest load current.
        const int load = dialog.options[2]->findText("16", Qt::MatchStartsWith);
        ASSERT_GE(load, 0);
        dialog.options[2]->setCurrentIndex(load);
        ASSERT_TRUE(dialog.add_button->isEnabled());
        dialog.add_button->click();
        for (const device_ptr& d : n.get_children()) driver = d;
    });
    ASSERT_TRUE(network && driver);
    ASSERT_TRUE(driver->is_dali2_dimmer_part());
    window().rebuild_tree();
    new_boxes();

    click_device(driver->id);
    MultiDeviceMainPage* page = main_page_of(driver->id);
    ASSERT_TRUE(page) << "the driver's own item opens the main device page";
    EXPECT_EQ(tab_texts(*page), (QStringList{QString::fromUtf8("Geräteparameter"), "Erweiterte Szenen"}));
    bar().read_button()->click();
    page = main_page_of(driver->id);
    ASSERT_TRUE(page);

    select_tab(*page, "Erweiterte Szenen");
    QCheckBox* extended = nullptr;
    for (QCheckBox* b : page->findChildren<QCheckBox*>("extended_scenes"))
        if (b->isVisible()) extended = b;
    ASSERT_TRUE(extended) << "the extended scenes switch";
    if (!extended->isChecked()) extended->click();
    std::vector<ExtendedScenePanel*> scenes;
    for (QWidget* w : page->findChildren<QWidget*>())
        if (auto* e = dynamic_cast<ExtendedScenePanel*>(w); e && e->isVisible()) scenes.push_back(e);
    ASSERT_EQ(scenes.size(), 16u) << "a row of its own for every scene";
    // No hours, no minutes, one second, as the lists offer them.
    ExtendedScenePanel::duration_lists& delay = scenes[2]->start_delay;
    for (QComboBox* c : {delay.hours, delay.minutes})
        if (c->isEnabled() && c->findData(0) >= 0) c->setCurrentIndex(c->findData(0));
    QApplication::processEvents();
    const int one_second = delay.seconds->findData(10);
    ASSERT_GE(one_second, 0);
    ASSERT_TRUE(delay.seconds->isEnabled());
    delay.seconds->setCurrentIndex(one_second);
    ASSERT_TRUE(bar().write_button()->isEnabled());
    bar().write_button()->click();
    page = main_page_of(driver->id);
    ASSERT_TRUE(page);
    auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();

    // Scene 2's record: cells 13 to 17 of bank 10; the start delay is cell 15.
    const std::vector<int> held = dimmer_twin_cells(*network, 10, 3 + 5 * 2 + 2);
    EXPECT_EQ(std::count(held.begin(), held.end(), 0x0A), 1) << "the addressed channel of the twin holds the delay";

    // Opened again and read: both tabs, and the delay as the twin holds it.
    page = reopened_and_read(network->id, driver->id);
    ASSERT_TRUE(page);
    EXPECT_EQ(tab_texts(*page), (QStringList{QString::fromUtf8("Geräteparameter"), "Erweiterte Szenen"}));
    select_tab(*page, "Erweiterte Szenen");
    scenes.clear();
    for (QWidget* w : page->findChildren<QWidget*>())
        if (auto* e = dynamic_cast<ExtendedScenePanel*>(w); e && e->isVisible()) scenes.push_back(e);
    ASSERT_EQ(scenes.size(), 16u);
    EXPECT_EQ(scenes[2]->start_delay.seconds->currentData().toInt(), 10);
    told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}

// The two-channel tunable-white driver of the extended scenes (5.3), one
// colour unit: its own item's parameters tab shows the colour temperature
// step size; a new step size typed in and written reaches bank 2 location 13
// of the twin, and the page shows it again after the next Read.
TEST_F(PageReachChoices, ATunableWhiteDriversStepSizeIsWrittenToTheTwinAndReadBack)
{
    device_ptr driver;
    const std::shared_ptr<CDALINetwork> network = start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) {
        dialog.gear_radio->click();
        dialog.category->setCurrentIndex(dialog.category->findData(2));
        dialog.options[0]->setCurrentIndex(dialog.options[0]->findText("Constant Current"));
        dialog.options[1]->setCurrentIndex(dialog.options[1]->findText("8"));
        ASSERT_TRUE(dialog.add_button->isEnabled());
        dialog.add_button->click();
        for (const device_ptr& d : n.get_children()) driver = d;
    });
    ASSERT_TRUE(network && driver);
    window().rebuild_tree();
    new_boxes();

    const auto step_edit = [](MultiDeviceMainPage& page) -> QLineEdit* {
        for (QLineEdit* e : page.findChildren<QLineEdit*>("tc_step_size"))
            if (e->isVisible()) return e;
        return nullptr;
    };
    click_device(driver->id);
    MultiDeviceMainPage* page = main_page_of(driver->id);
    ASSERT_TRUE(page) << "the driver's own item opens the main device page";
    bar().read_button()->click();
    page = main_page_of(driver->id);
    ASSERT_TRUE(page);
    select_tab(*page, QString::fromUtf8("Geräteparameter"));
    QLineEdit* edit = step_edit(*page);
    ASSERT_TRUE(edit) << "the step size on the parameters tab";
    ASSERT_TRUE(edit->isEnabled());
    const int wanted = edit->text().toInt() == 7 ? 9 : 7;
    edit->setText(QString::number(wanted));
    emit edit->textEdited(edit->text());
    ASSERT_TRUE(bar().write_button()->isEnabled());
    bar().write_button()->click();
    page = main_page_of(driver->id);
    ASSERT_TRUE(page);
    auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
    const std::vector<int> held = dimmer_twin_cells(*network, 2, 13);
    EXPECT_NE(std::find(held.begin(), held.end(), wanted), held.end()) << "the twin holds the step size";

    page = reopened_and_read(network->id, driver->id);
    ASSERT_TRUE(page);
    select_tab(*page, QString::fromUtf8("Geräteparameter"));
    edit = step_edit(*page);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), QString::number(wanted));
    told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}

// The multi-sensor of the newest firmware starts in brightness thresholds;
// the installer chooses motion detection on the general tab: the mode goes
// to bank 3 of the twin (cell 3, bit 4 cleared), and the page, opened and
// read again, shows the motion tab with the motion parameters and the
// operating behaviour; from 5.0.56 only the sensor type 477 has an
// activation panel there, so this one shows neither the newer nor the older.
TEST_F(PageReachChoices, AMultiSensorChangedToMotionDetectionShowsTheMotionTabWithoutActivationPanel)
{
    device_ptr sensor;
    const std::shared_ptr<CDALINetwork> network = start_on_the_virtual_bus([&](OfflineDevicesAddDialog& dialog, CDALINetwork& n) {
        dialog.control_radio->click();
        dialog.category->setCurrentIndex(dialog.category->findData(21));
        dialog.options[0]->setCurrentIndex(dialog.options[0]->findText("Model 0"));
        dialog.options[1]->setCurrentIndex(0);
        ASSERT_TRUE(dialog.add_button->isEnabled());
        dialog.add_button->click();
        for (const device_ptr& d : n.get_children()) sensor = d;
    });
    ASSERT_TRUE(network && sensor);
    window().rebuild_tree();
    new_boxes();
    const auto mode_cell = [&] { return multi_sensor_twin_cell(*network, 3, 3); };
    ASSERT_GE(mode_cell(), 0) << "the sensor's twin on the virtual bus";
    ASSERT_NE(mode_cell() & 0x10, 0) << "the twin starts in brightness thresholds";

    click_device(sensor->id);
    MultiDeviceMainPage* page = main_page_of(sensor->id);
    ASSERT_TRUE(page);
    bar().read_button()->click();
    page = main_page_of(sensor->id);
    ASSERT_TRUE(page);
    EXPECT_FALSE(tab_texts(*page).contains("Bewegungsmelder"));
    select_tab(*page, "Allgemein");
    QRadioButton* motion = nullptr;
    for (QRadioButton* r : page->findChildren<QRadioButton*>())
        if (r->isVisible() && r->isEnabled() && r->text() == "Bewegungsmeldung") motion = r;
    ASSERT_TRUE(motion) << "the operating mode offers motion detection";
    motion->click();
    page = main_page_of(sensor->id);
    ASSERT_TRUE(page);
    EXPECT_TRUE(tab_texts(*page).contains("Bewegungsmelder")) << tab_texts(*page).join(" | ").toStdString();
    ASSERT_TRUE(bar().write_button()->isEnabled());
    bar().write_button()->click();
    page = main_page_of(sensor->id);
    ASSERT_TRUE(page);
    auto told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
    EXPECT_EQ(mode_cell() & 0x30, 0) << "motion detection: neither brightness nor constant light";

    page = reopened_and_read(network->id, sensor->id);
    ASSERT_TRUE(page);
    ASSERT_TRUE(tab_texts(*page).contains("Bewegungsmelder")) << tab_texts(*page).join(" | ").toStdString();
    select_tab(*page, "Bewegungsmelder");
    std::set<int> panels;
    for (QWidget* w : page->findChildren<QWidget*>())
        if (const int id = shown_panel_id(w); id >= 0) panels.insert(id);
    EXPECT_TRUE(panels.count(42)) << "the motion parameters";
    EXPECT_TRUE(panels.count(46)) << "the operating behaviour";
    EXPECT_FALSE(panels.count(44)) << "no newer activation panel: not the sensor type 477";
    EXPECT_FALSE(panels.count(43)) << "not the older one";
    told = new_boxes();
    EXPECT_TRUE(told.empty()) << told.front();
}

}  // namespace
