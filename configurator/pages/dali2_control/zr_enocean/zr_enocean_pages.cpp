#include "configurator/pages/dali2_control/zr_enocean/zr_enocean_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/io/control/zr_settings.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/texts/localized_texts.h"

namespace zr_enocean {

std::wstring id_text(uint32_t id) { return fmt::format(L"{:08X}", id); }

std::optional<uint32_t> parse_id(const std::wstring& text)
{
    if (text.empty() || text.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (const wchar_t c : text) {
        unsigned d;
        if (c >= L'0' && c <= L'9')
            d = static_cast<unsigned>(c - L'0');
        else if (c >= L'a' && c <= L'f')
            d = static_cast<unsigned>(c - L'a' + 10);
        else if (c >= L'A' && c <= L'F')
            d = static_cast<unsigned>(c - L'A' + 10);
        else
            return std::nullopt;
        v = v << 4 | d;
    }
    return v;
}

// ---- one input row ----

enocean_input_cfg_panel::enocean_input_cfg_panel(int n, QWidget* parent) : QWidget(parent), input(n)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    enabled = new QCheckBox(QStringLiteral("Eingang %1").arg(n), this);
    id_edit = new QLineEdit(this);
    id_edit->setMaxLength(8);
    buttons = new QComboBox(this);
    for (const auto& [text, data] : {std::pair{"A0", 2}, std::pair{"A1", 1}, std::pair{"B0", 8}, std::pair{"B1", 4}})
        buttons->addItem(QString::fromLatin1(text), data);
    row->addWidget(enabled);
    row->addWidget(new QLabel(QStringLiteral("ID"), this));
    row->addWidget(id_edit, 1);
    row->addWidget(new QLabel(QStringLiteral("Button"), this));
    row->addWidget(buttons);
    const auto changed = [this] {
        modified = true;
        if (auto* panel = dynamic_cast<d2zr_enocean_panel*>(parentWidget()->parentWidget()))
            panel->mark_modified(true, 560, 0);
        else if (auto* direct = dynamic_cast<d2zr_enocean_panel*>(parentWidget()))
            direct->mark_modified(true, 560, 0);
    };
    connect(enabled, &QCheckBox::clicked, this, [this, changed] {
        refresh();
        changed();
    });
    connect(id_edit, &QLineEdit::textEdited, this, changed);
    connect(buttons, QOverload<int>::of(&QComboBox::activated), this, changed);
}

void enocean_input_cfg_panel::set_values(uint32_t new_id, uint8_t new_button)
{
    id = new_id;
    button = new_button;
    enabled->setChecked(id != 0);
    refresh();
    modified = false;
}

bool enocean_input_cfg_panel::get_values(uint32_t& out_id, uint8_t& out_button) const
{
    if (!enabled->isChecked()) {
        out_id = 0;
        out_button = 0;
        return true;
    }
    const std::optional<uint32_t> parsed = parse_id(id_edit->text().trimmed().toStdWString());
    if (!parsed) return false;
    out_id = *parsed;
    out_button = static_cast<uint8_t>(buttons->currentIndex() < 0 ? 2 : buttons->currentData().toInt());
    return true;
}

void enocean_input_cfg_panel::refresh()
{
    const bool on = enabled->isChecked();
    id_edit->setEnabled(on);
    buttons->setEnabled(on);
    if (!on) {
        const QSignalBlocker quiet(id_edit);
        id_edit->clear();
        buttons->setCurrentIndex(-1);
    } else if (id != 0) {
        const QSignalBlocker quiet(id_edit);
        id_edit->setText(QString::fromStdWString(id_text(id)));
        buttons->setCurrentIndex(buttons->findData(button));
    } else {
        id_edit->setFocus();
    }
}

void enocean_input_cfg_panel::set_enabled_all(bool on)
{
    enabled->setEnabled(on);
    id_edit->setEnabled(on && enabled->isChecked());
    buttons->setEnabled(on && enabled->isChecked());
}

// ---- 73 ----

namespace {

DALIZR_NFCDeviceSettings* zr_settings(const DeviceSubpageInterface& panel)
{
    return dynamic_cast<DALIZR_NFCDeviceSettings*>(panel.get_device_settings());
}

}  // namespace

d2zr_enocean_panel::d2zr_enocean_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QStringLiteral("Manuelle ID Eingabe"), this);
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    for (int i = 0; i < 4; ++i) {
        rows[static_cast<size_t>(i)] = new enocean_input_cfg_panel(i + 1, box);
        column->addWidget(rows[static_cast<size_t>(i)]);
    }
}

void d2zr_enocean_panel::load_from_settings(int)
{
    loaded = false;
    DALIZR_NFCDeviceSettings* s = zr_settings(*this);
    if (!s || !s->has_memory_bank(enocean_bank)) {
        disable_controls();
        return;
    }
    const DALI2MemoryBank& b = s->find_bank(enocean_bank);
    bool any = false;
    for (size_t c = 0; c < memory_bank_cells && !any; ++c) any = b[c].has_value();
    if (!any) {
        disable_controls();
        return;
    }
    enable_controls();
    for (unsigned i = 0; i < 4; ++i) {
        const uint8_t at = input_block(i);
        if (!b.has_values(at, 5)) continue;
        uint32_t id = 0;
        for (unsigned k = 0; k < 4; ++k) id = id << 8 | b[at + k].value();
        rows[i]->set_values(id, b[at + 4u].value());
    }
    loaded = true;
}

bool d2zr_enocean_panel::store_to_settings(int)
{
    if (!loaded) return true;
    DALIZR_NFCDeviceSettings* s = zr_settings(*this);
    if (!s) {
        if (parent_page) parent_page->add_store_error(L"Unexpected error when handling Inputs data!");
        return false;
    }
    // Every row is checked before any is stored: a refused ID changes nothing.
    std::array<std::pair<uint32_t, uint8_t>, 4> values{};
    for (unsigned i = 0; i < 4; ++i)
        if (!rows[i]->get_values(values[i].first, values[i].second)) {
            if (parent_page)
                parent_page->add_store_error(
                    fmt::format(fmt::runtime(get_localized_text(154, settings().language_id)), i + 1));
            return false;
        }
    DALI2MemoryBank& b = s->get_memory_bank(enocean_bank);
    for (unsigned i = 0; i < 4; ++i) {
        const uint8_t at = input_block(i);
        for (unsigned k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(values[i].first >> (24 - 8 * k));
        b[at + 4u] = values[i].second;
    }
    return true;
}

void d2zr_enocean_panel::disable_controls()
{
    for (enocean_input_cfg_panel* r : rows) r->set_enabled_all(false);
}

void d2zr_enocean_panel::enable_controls()
{
    for (enocean_input_cfg_panel* r : rows) r->set_enabled_all(true);
}

void d2zr_enocean_page::load_from_settings(int context)
{
    base_modular_device_panel::load_from_settings(context);
    post_to_multi_device_main_page(this, MultiDeviceMainPage::picture_notice);
}

void install_zr_enocean_pages()
{
    modular_subpage_interface<d2zr_enocean_page, d2zr_enocean_page::page_id>::register_factory();
    panel_variant<d2zr_enocean_panel, d2zr_enocean_panel::panel_id>::register_factory();
}

}  // namespace zr_enocean
