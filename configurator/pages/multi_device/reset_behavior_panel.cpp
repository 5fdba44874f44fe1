#include "configurator/pages/multi_device/reset_behavior_panel.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/adapters/reset_behavior_adapter.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/macros/shared_controls.h"
#include "configurator/ui/dialog_template.h"

reset_behavior_panel_services& reset_behavior_panel_hooks()
{
    static reset_behavior_panel_services services;
    return services;
}

std::wstring reset_behavior_text(uint32_t option)
{
    switch (option) {
    case reset_mode::standard: return page_text(1251, L"Die Parameter werden auf DALI-Standardwerte zurückgesetzt.");
    case reset_mode::ignore: return page_text(1249, L"Der DALI-Rücksetzbefehl wird ignoriert.");
    case reset_mode::user_settings:
        return page_text(1250, L"Die Parameter werden auf benutzerdefinierte Werte zurückgesetzt.");
    case reset_mode::factory_settings:
        return page_text(1390, L"Die Parameter werden auf werkdefinierte Werte zurückgesetzt.");
    default: return page_text(1248, L"Unbekannt");
    }
}

reset_behavior_panel::reset_behavior_panel(CommonDeviceMainPage* page, QWidget* parent) : default_panel(page, parent)
{
    apply_dialog_template(this, {503});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    status_text_rules rules;
    rules.text = [this] {
        const reset_behavior_adapter adapter(get_device());
        return reset_behavior_text(adapter.is_valid() ? adapter.get_option() : 0);
    };
    // The dialog keeps the choice itself; the text follows without a read.
    rules.run_dialog = [this](QWidget* parent) {
        const std::shared_ptr<CDALIDevice> device = get_device();
        if (!device) return false;
        if (const auto& run = reset_behavior_panel_hooks().run_dialog) run(device, parent);
        return true;
    };
    rules.tell_holder = false;
    status = new status_text_panel(this, QStringLiteral("Verhalten bei DALI Rücksetzbefehl"), std::move(rules));
    outer->addWidget(status);
    box = status->group();
    box->setProperty("dlg_item_id", 3230);
    text = status->line();
    text->setObjectName(QStringLiteral("reset_behavior_text"));
    text->setProperty("dlg_item_id", 2874);
    change_button = status->button();
    change_button->setProperty("dlg_item_id", 1940);
    // The row 4 dialog units below the box's caption: 5 before the text,
    // 4 between text and button, 5 after the button. The status form's row
    // layout holds these gaps rather than a one-time layout_row_of_3
    // placement, so the text keeps the free width when the host resizes the
    // panel to its width.
    const int x5 = dialog_units_to_pixels_x(this, 5);
    status->set_row_geometry(QMargins(x5, dialog_units_to_pixels_y(this, 4), x5, 0), dialog_units_to_pixels_x(this, 4));
    adjustSize();
    // 49 dialog units high, the whole room of the host.
    setFixedHeight(dialog_units_to_pixels_y(this, 49));
    fit_panel_width(12);
    // Its own enabling, or the host's, runs enable_controls / disable_controls.
    follow_window_enable();
}

void reset_behavior_panel::load_from_settings(int) { status->reload(); }

void reset_behavior_panel::disable_controls()
{
    for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(text), static_cast<QWidget*>(change_button)}) {
        if (w->hasFocus()) w->nextInFocusChain()->setFocus();
        w->setEnabled(false);
    }
}

void reset_behavior_panel::enable_controls()
{
    box->setEnabled(true);
    text->setEnabled(true);
    change_button->setEnabled(true);
}

void reset_behavior_panel::change() { status->change(); }
