/*
 * Shows one bit of a device's memory bank as a check box and, beside it, two fixed colour
 * temperatures that swap places when the box changes. Loading sets the box from the bank and then
 * refreshes the temperatures; a click marks the panel modified and refreshes them as well. Storing
 * writes the box alone, because the temperatures are derived from it and cannot be edited. The
 * factory registered here builds the panel for its host, and a separate function gives an offline
 * device its starting values.
 */
#include "configurator/pages/controllers/jt/jt_panel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/ui/dialog_template.h"

namespace {

constexpr uint8_t jt_bank = 3;
constexpr unsigned invert_cell = 94;
// In kelvin, as the K labels beside the two fields say. Both are constants of the panel; no
// setting is read for them.
constexpr int warm = 1800, cold = 3000;

// Equal text is left alone, because setText would drop the user's selection and move the cursor
// even when nothing changes.
void show_value(QLineEdit* edit, int value)
{
    const QString text = QString::number(value);
    if (edit->text() != text) edit->setText(text);
}

}  // namespace

dali_jt_tw_panel::dali_jt_tw_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {dialog_id, 0, 0, nullptr, 0});
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Einstellungen Betriebsmodus 1"), this);
    box->setProperty("dlg_item_id", 3069);
    auto* grid = new QGridLayout(box);
    phase_on = new QLineEdit(QString::number(cold), box);
    phase_off = new QLineEdit(QString::number(warm), box);
    phase_on->setObjectName(QStringLiteral("tc_phase_on"));
    phase_off->setObjectName(QStringLiteral("tc_phase_off"));
    phase_on->setProperty("dlg_item_id", 3128);
    phase_off->setProperty("dlg_item_id", 3129);
    for (QLineEdit* e : {phase_on, phase_off}) e->setReadOnly(true);
    const auto label = [box](const char* text, int id) {
        auto* l = new QLabel(QString::fromUtf8(text), box);
        l->setProperty("dlg_item_id", id);
        return l;
    };
    grid->addWidget(label("Farbtemperatur(TC) bei eingeschalteter Steuerphase:", 3368), 0, 0);
    grid->addWidget(phase_on, 0, 1);
    grid->addWidget(label("K", 3370), 0, 2);
    grid->addWidget(label("Farbtemperatur(TC) bei ausgeschalteter Steuerphase:", 3369), 1, 0);
    grid->addWidget(phase_off, 1, 1);
    grid->addWidget(label("K", 3130), 1, 2);
    invert = new QCheckBox(QStringLiteral("Farbtemperatur invertieren"), box);
    invert->setObjectName(QStringLiteral("tc_invert"));
    invert->setProperty("dlg_item_id", 3131);
    grid->addWidget(invert, 2, 0, 1, 3);
    // The rows keep to the top of the box; the box fills the panel.
    grid->setRowStretch(3, 1);
    outer->addWidget(box, 1);
    // clicked comes from the user and not from setChecked, so loading a device does not mark the
    // panel modified.
    connect(invert, &QCheckBox::clicked, this, [this] {
        notify_modified();
        update_temperatures();
    });
}

// Unticked shows 3000 with the phase on and 1800 with it off; ticked shows 1800 and 3000.
void dali_jt_tw_panel::update_temperatures()
{
    const bool inverted = invert->isChecked();
    show_value(phase_on, inverted ? warm : cold);
    show_value(phase_off, inverted ? cold : warm);
}

void dali_jt_tw_panel::load_from_settings(int)
{
    // Loading only reads what is there: it makes no bank 3 where the
    // settings hold none, so showing a device leaves its settings (and the
    // project file saved from them) as they were; the store makes the bank.
    // Settings the adapter accepts always keep banks, so there is nothing a
    // load could fail to have and nothing to raise.
    const memory_bank_adapter adapter(jt_bank, get_device_settings());
    if (adapter.is_valid())
        if (const DALI2MemoryBank* bank = adapter.get_existing_settings_bank(); bank && (*bank)[invert_cell])
            invert->setChecked(((*bank)[invert_cell].value() & 0x01) != 0);
    // Needed here because setChecked raises no clicked signal, so the fields would keep the values
    // of the device shown before.
    update_temperatures();
}

bool dali_jt_tw_panel::store_to_settings(int)
{
    const memory_bank_adapter adapter(jt_bank, get_device_settings());
    if (!adapter.is_valid()) return false;
    DALI2MemoryBank& bank = adapter.settings_bank_or_throw();
    // An unknown cell counts as 0. With the cell at 0x07, a cleared box stores 0x06 and a ticked
    // one 0x07, so bits 1 to 7 survive.
    const uint8_t kept = bank[invert_cell].value_or(0) & 0xFE;
    bank[invert_cell] = static_cast<uint8_t>(kept | (invert->isChecked() ? 1 : 0));
    return true;
}

void install_jt_panels()
{
    register_panel_factory(dali_jt_tw_panel::panel_id, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        if (!m) return nullptr;
        // The host becomes the Qt parent and so deletes the panel with itself.
        auto* p = new dali_jt_tw_panel(m->parent_page, m);
        p->registry_id = dali_jt_tw_panel::panel_id;
        return p;
    });
}

void jt_apply_offline_defaults(CDALIDevice& device)
{
    auto* s = dynamic_cast<DALI_JT_DeviceSettings*>(device.settings.get());
    if (!s) return;
    for (unsigned cell = 0; cell <= 4; ++cell) s->set_parameter(cell, 0);
    s->set_parameter(5, 0xFF);
    s->set_parameter(6, 0);
    DALI2MemoryBank& bank2 = s->get_memory_bank(2);
    for (unsigned cell = 0; cell < 32; ++cell) bank2[cell] = uint8_t{0};
    bank2[0] = uint8_t{0x1F};
    bank2[2] = uint8_t{0xFF};
    // Has to follow the loop, which gave this cell a 0. An empty cell means unknown, while 0 would
    // pass for a known value.
    bank2[1].reset();
}
