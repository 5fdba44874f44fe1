/*
 * Shows the inputs of a ZR NFC device as two nested tab strips: the outer one picks the input, the
 * inner one its standard or alternate configuration. Leaving a tab in either strip first stores
 * what is shown, and a refused store puts the old tab back. The inner strip does not store by
 * itself but sends a notice up to the outer panel, which stores and reloads the selected input.
 * Both strips keep the accepted tab apart from the tab bar's own index, and a flag silences their
 * handlers while code moves the tabs.
 */
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_input_tabs.h"

#include "configurator/pages/multi_controller/store_errors.h"

#include <algorithm>
#include <array>

#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QTabBar>
#include <QVBoxLayout>

#include "configurator/io/control/zr_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_alt_config_panel.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/products/device_queries.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"

namespace zr_nfc {

// The input is 0-based and the caption 1-based, so input 0 becomes "Taste 1" or "Eingang 1". A
// text without %d is used unchanged.
std::wstring input_tab_caption(const CDALIDevice& device, int input)
{
    const bool buttons = device.type == 383 || device.type == 478 ||
                         (device.type == 456 &&
                          device.is_article(static_cast<uint32_t>(catalogue_article::zr_456_extended), nullptr));
    std::wstring text = buttons ? page_text(237, L"Taste %d") : page_text(372, L"Eingang %d");
    if (const size_t at = text.find(L"%d"); at != std::wstring::npos) text.replace(at, 2, std::to_wstring(input + 1));
    return text;
}

}  // namespace zr_nfc

namespace {

constexpr int multi_device_picture_notice = 1186;
constexpr int standard_tab_text = 322, alternate_tab_text = 323;

// Holds the standard configuration's place while no library offers the
// input panel.
class input_panel_placeholder : public panel_base {
public:
    input_panel_placeholder(CommonDeviceMainPage* page, QWidget* parent) : panel_base(page, parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Standard Konfiguration"), this));
        layout->addStretch(1);
    }
};

QString localized(uint16_t id) { return QString::fromStdWString(get_localized_text(id, settings().language_id)); }

}  // namespace

DALI2_ZR_InactivePanel::DALI2_ZR_InactivePanel(CommonDeviceMainPage* page, QWidget* parent) : panel_base(page, parent)
{
    auto* layout = new QVBoxLayout(this);
    notice = new QLabel(QStringLiteral(" Eingang 4 wird als alternativer Konfigurationsschlüssel verwendet."), this);
    notice->setObjectName(QStringLiteral("inactive_notice"));
    notice->setProperty("dlg_item_id", 2820);
    QFont font = notice->font();
    // Adds 3.75 points to the inherited size, so a 9 point font becomes 12.75.
    font.setPointSizeF(font.pointSizeF() + 5 * 0.75);
    font.setWeight(QFont::Medium);
    notice->setFont(font);
    layout->addWidget(notice);
    layout->addStretch(1);
}

// ---- the standard / alternate tabs ----

namespace {

// The area of the two configurations asks for the height of the taller one
// plus 3 dialog units, whichever is shown, so the page keeps its height when
// the user switches between them.
class configuration_area : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override
    {
        // The width comes from the layout, but a layout leaves hidden widgets out of its hint, so
        // the height is worked out from both configurations. With hints of 200 and 260 pixels the
        // result is 260 plus the 3 units, whichever one is visible.
        QSize hint = QWidget::sizeHint();
        int tallest = 0;
        for (QWidget* w : configurations)
            if (w) tallest = std::max(tallest, w->sizeHint().height());
        hint.setHeight(tallest + dialog_units_to_pixels_y(this, 3));
        return hint;
    }
    // Empty until the panel's constructor has made both configurations; a null entry is skipped.
    // The inactive notice is not among them and does not affect the height.
    std::array<QWidget*, 2> configurations{};
};

}  // namespace

DALI_ZR_NFC_Comb_Input_Panel::DALI_ZR_NFC_Comb_Input_Panel(CommonDeviceMainPage* page, QWidget* parent)
    : subpage(page, parent)
{
    auto* layout = new QVBoxLayout(this);
    // The configuration area right under the tabs; the panel ends 5 dialog
    // units below it.
    layout->setContentsMargins(0, 0, 0, dialog_units_to_pixels_y(this, 5));
    layout->setSpacing(0);
    tabs = new QTabBar(this);
    tabs->setObjectName(QStringLiteral("configuration_tabs"));
    tabs->setProperty("dlg_item_id", 2690);
    tabs->addTab(localized(standard_tab_text));
    tabs->addTab(localized(alternate_tab_text));
    layout->addWidget(tabs);
    auto* area = new configuration_area(this);
    area_ = area;
    auto* area_layout = new QVBoxLayout(area_);
    area_layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area_, 1);

    // The standard panel comes from the registry, so this code needs no knowledge of its class.
    // Without a registered factory or without a page, the placeholder takes over, and input_panel_
    // is therefore set in the code that follows.
    if (const subpage_factory* make = tab_page_registry::find(input_panel_id); make && page) {
        input_panel_.reset((*make)(page));
    }
    if (!input_panel_) input_panel_ = std::make_shared<input_panel_placeholder>(page, area_);
    if (QWidget* w = input_panel_->widget()) {
        w->setParent(area_);
        area_layout->addWidget(w);
    }
    alternate_ = new ZrNFCAltConfigPanel(page, area_);
    area_layout->addWidget(alternate_);
    area->configurations = {input_panel_->widget(), alternate_};
    inactive_ = new DALI2_ZR_InactivePanel(page, area_);
    area_layout->addWidget(inactive_);
    // The qualified name picks the page interface's show(bool), as QWidget has a show() of its
    // own.
    inactive_->DeviceSubpageInterface::show(false);
    alternate_->DeviceSubpageInterface::show(false);
    input_panel_->show(true);

    connect(tabs, &QTabBar::currentChanged, this, [this](int index) {
        // setCurrentIndex emits currentChanged at once, so putting a refused tab back would run
        // this handler again without the flag.
        if (switching_ || index == current_tab_) return;
        // The configuration shown is stored (and the input reloaded) before
        // the other one is shown; a refused store keeps this tab.
        forget_store_errors(parent_page);
        // The nearest application panel above stores and reloads the input
        // (1185); without one the change is refused.
        bool stored = false;
        // sendEvent delivers immediately and returns what the application panel's event() returns,
        // which is the outcome of the store. current_tab_ still names the old tab here, so it is
        // the configuration being left that gets stored.
        for (QWidget* p = parentWidget(); p; p = p->parentWidget())
            if (auto* app = dynamic_cast<DALI_ZR_NFC_AppPanel*>(p)) {
                page_notice request(DALI_ZR_NFC_AppPanel::store_and_reload_notice, 0, 0);
                stored = QCoreApplication::sendEvent(app, &request);
                break;
            }
        if (!stored) {
            show_refused_store_errors(parent_page);
            switching_ = true;
            tabs->setCurrentIndex(current_tab_);
            switching_ = false;
            return;
        }
        // The reload has already filled both configurations, so only their visibility has to
        // change.
        current_tab_ = index;
        show_selected_configuration();
    });
}

void DALI_ZR_NFC_Comb_Input_Panel::show_selected_configuration()
{
    input_panel_->show(current_tab_ == 0);
    alternate_->DeviceSubpageInterface::show(current_tab_ != 0);
    relayout();
}

// Tells the layouts around the area, the parent and this panel that their size hints may have
// changed.
void DALI_ZR_NFC_Comb_Input_Panel::relayout()
{
    area_->updateGeometry();
    if (QWidget* p = parentWidget()) p->updateGeometry();
    updateGeometry();
}

// Lets other code ask for a new layout by sending this event, without knowing the class.
bool DALI_ZR_NFC_Comb_Input_Panel::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + page_message::relayout)) {
        relayout();
        return true;
    }
    return subpage::event(e);
}

void DALI_ZR_NFC_Comb_Input_Panel::update_device_view()
{
    // Both configurations are kept up to date, the hidden one too, because switching tabs does not
    // call these methods again.
    input_panel_->update_device_view();
    alternate_->update_device_view();
}

void DALI_ZR_NFC_Comb_Input_Panel::disable_controls()
{
    input_panel_->disable_controls();
    alternate_->disable_controls();
}

void DALI_ZR_NFC_Comb_Input_Panel::enable_controls()
{
    input_panel_->enable_controls();
    alternate_->enable_controls();
}

void DALI_ZR_NFC_Comb_Input_Panel::load_from_settings(int input)
{
    auto* settings = dynamic_cast<DALIZR_NFCDeviceSettings*>(get_device_settings());
    if (!settings) return;
    input_ = input;
    // Input 3 is the fourth input. While it serves as the key, neither configuration is loaded, so
    // their controls may still hold another input's values; store_to_settings must test the same
    // condition to keep those from being written to input 3.
    if (input == 3 && settings->uses_input4_as_alt_key()) {
        tabs->hide();
        inactive_->DeviceSubpageInterface::show(true);
        input_panel_->show(false);
        alternate_->DeviceSubpageInterface::show(false);
        return;
    }
    tabs->show();
    inactive_->DeviceSubpageInterface::show(false);
    input_panel_->load_from_settings(input);
    // The offset marks the index as one for the alternate configuration: input 2 is passed as 102.
    // Storing has to add the same offset.
    alternate_->load_from_settings(input + ZrNFCAltConfigPanel::index_offset);
    show_selected_configuration();
}

bool DALI_ZR_NFC_Comb_Input_Panel::store_to_settings(int input)
{
    auto* settings = dynamic_cast<DALIZR_NFCDeviceSettings*>(get_device_settings());
    // Reports success without writing, so the user can still leave the tab of an input that serves
    // as the key.
    if (input == 3 && settings && settings->uses_input4_as_alt_key()) return true;
    // Only the configuration shown is stored. The hidden one needs no store, as it was stored when
    // its tab was left.
    if (current_tab_ != 0) return alternate_->store_to_settings(input + ZrNFCAltConfigPanel::index_offset);
    return input_panel_->store_to_settings(input);
}

// ---- the input tabs ----

DALI_ZR_NFC_AppPanel::DALI_ZR_NFC_AppPanel(CommonDeviceMainPage* page, QWidget* parent) : subpage(page, parent)
{
    // The input tabs run along the top (placed in resizeEvent); the combined
    // panel sits in their display area, 4 dialog units in and 21 down.
    auto* layout = new QVBoxLayout(this);
    // The tab bar is not part of this layout; the top margin keeps its strip free.
    layout->setContentsMargins(dialog_units_to_pixels_x(this, 4), dialog_units_to_pixels_y(this, 21), 0, 0);
    layout->setSpacing(0);
    tabs = new QTabBar(this);
    tabs->setObjectName(QStringLiteral("input_tabs"));
    tabs->setProperty("dlg_item_id", 1736);
    combined_ = new DALI_ZR_NFC_Comb_Input_Panel(page, this);
    layout->addWidget(combined_, 1);
    // 378 dialog units is the width the tabs and the input's controls need;
    // as a minimum the panel still follows its host's layout when that is
    // wider, instead of leaving a strip the tab bar does not reach.
    setMinimumWidth(dialog_units_to_pixels_x(this, 378));

    connect(tabs, &QTabBar::currentChanged, this, [this](int index) {
        // Code that moves or rebuilds the tabs sets the flag, so only a real change of input gets
        // past this line.
        if (switching_ || index == current_tab_) return;
        if (current_tab_ >= 0) {
            // The input shown is stored first; a refused store keeps its tab.
            const bool was_modified = combined_->modified;
            forget_store_errors(parent_page);
            // The tab index can stand for the input here because rebuild_tabs gives each tab its
            // own index as data.
            if (!combined_->store_to_settings(current_tab_)) {
                show_refused_store_errors(parent_page);
                switching_ = true;
                tabs->setCurrentIndex(current_tab_);
                switching_ = false;
                return;
            }
            // Carries the edit over to this panel, so a change made on one input still counts
            // after moving to the next.
            if (was_modified) modified = true;
        }
        // Must be set before the load, since selected_input() reads it.
        current_tab_ = index;
        combined_->load_from_settings(selected_input());
        post_to_multi_device_main_page(this, multi_device_picture_notice);
    });
}

int DALI_ZR_NFC_AppPanel::selected_input() const
{
    return current_tab_ < 0 ? -1 : tabs->tabData(current_tab_).toInt();
}

void DALI_ZR_NFC_AppPanel::rebuild_tabs()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const int count = device ? get_device_input_count(*device) : 0;
    // Adding, removing or selecting tabs can emit currentChanged. Without the flag the handler
    // would store and load inputs in the middle of the rebuild.
    switching_ = true;
    const int keep = current_tab_;
    while (tabs->count() > count) tabs->removeTab(tabs->count() - 1);
    // Existing tabs are renamed and only the lacking ones added, so a reload does not tear down
    // the strip.
    for (int i = 0; i < count; ++i) {
        const QString caption = QString::fromStdWString(zr_nfc::input_tab_caption(*device, i));
        if (i < tabs->count())
            tabs->setTabText(i, caption);
        else
            tabs->addTab(caption);
        tabs->setTabData(i, i);
    }
    // Keeps the selected input if it still exists: tab 2 stays with 4 inputs, tab 5 falls back to
    // 0, and with no inputs the result is -1.
    current_tab_ = count == 0 ? -1 : (keep >= 0 && keep < count ? keep : 0);
    if (current_tab_ >= 0) tabs->setCurrentIndex(current_tab_);
    switching_ = false;
    place_tabs();
}

// No layout manages the bar, so it has to be placed again after every resize and every rebuild.
void DALI_ZR_NFC_AppPanel::place_tabs() { tabs->setGeometry(0, 0, width(), tabs->sizeHint().height()); }

void DALI_ZR_NFC_AppPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place_tabs();
}

void DALI_ZR_NFC_AppPanel::update_device_view() { combined_->update_device_view(); }
void DALI_ZR_NFC_AppPanel::disable_controls() { combined_->disable_controls(); }
void DALI_ZR_NFC_AppPanel::enable_controls() { combined_->enable_controls(); }

void DALI_ZR_NFC_AppPanel::load_from_settings(int)
{
    // Settings of another family leave the tabs as they are.
    if (!dynamic_cast<DALIZR_NFCDeviceSettings*>(get_device_settings())) return;
    // The tabs come first, as they decide which input is selected and whether there is one to
    // load.
    rebuild_tabs();
    if (current_tab_ >= 0) {
        combined_->DeviceSubpageInterface::show(true);
        combined_->load_from_settings(selected_input());
    } else {
        combined_->DeviceSubpageInterface::show(false);
    }
    // Cleared after the load, so that filling the controls does not leave the panels marked as
    // edited.
    modified = false;
    combined_->modified = false;
}

bool DALI_ZR_NFC_AppPanel::store_to_settings(int)
{
    // The index argument is ignored; the selected tab decides. Without a tab there is nothing to
    // store, which counts as a failure.
    if (current_tab_ < 0) return false;
    return combined_->store_to_settings(selected_input());
}

bool DALI_ZR_NFC_AppPanel::store_and_reload_selected()
{
    if (current_tab_ < 0) return false;
    const bool was_modified = combined_->modified;
    // On a refused store the reload is skipped, so the user's entries stay on screen to be
    // corrected.
    if (!combined_->store_to_settings(selected_input())) return false;
    if (was_modified) modified = true;
    combined_->load_from_settings(selected_input());
    return true;
}

bool DALI_ZR_NFC_AppPanel::event(QEvent* e)
{
    // The result becomes the return value of sendEvent in the combined panel, where false keeps
    // the old configuration tab.
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + store_and_reload_notice)) return store_and_reload_selected();
    return subpage::event(e);
}

void DALI_ZR_NFC_AppPanel::show(bool on)
{
    DeviceSubpageInterface::show(on);
    // Posted when hiding as well as when showing.
    post_to_multi_device_main_page(this, multi_device_picture_notice);
}

bool DALI_ZR_NFC_AppPanel::get_selected_item(int& item)
{
    // Without a tab the caller's item is left untouched.
    if (current_tab_ < 0) return false;
    item = current_tab_;
    return true;
}

void install_zr_nfc_pages()
{
    // The nested panels don't rely on this: the application panel creates the combined one
    // directly, and that one creates the alternate panel.
    DALI_ZR_NFC_AppPanel::register_factory();
    DALI_ZR_NFC_Comb_Input_Panel::register_factory();
    ZrNFCAltConfigPanel::register_factory();
}
