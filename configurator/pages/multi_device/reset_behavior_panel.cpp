#include "configurator/pages/multi_device/reset_behavior_panel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/adapters/reset_behavior_adapter.h"
#include "configurator/pages/framework/page_base.h"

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
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box = new QGroupBox(QStringLiteral("Verhalten bei DALI Rücksetzbefehl"), this);
    outer->addWidget(box);
    auto* row = new QHBoxLayout(box);
    text = new QLabel(box);
    text->setObjectName(QStringLiteral("reset_behavior_text"));
    text->setWordWrap(true);
    change_button = new QPushButton(QStringLiteral("Ändern…"), box);
    row->addWidget(text, 1);
    row->addWidget(change_button);
    row->addSpacing(5);
    connect(change_button, &QPushButton::clicked, this, [this] { change(); });
    adjustSize();
}

void reset_behavior_panel::load_from_settings(int)
{
    const reset_behavior_adapter adapter(get_device());
    const QString shown = QString::fromStdWString(reset_behavior_text(adapter.is_valid() ? adapter.get_option() : 0));
    if (text->text() != shown) text->setText(shown);
}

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

void reset_behavior_panel::change()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    if (const auto& run = reset_behavior_panel_hooks().run_dialog) run(device, this);
    load_from_settings(0);
}
