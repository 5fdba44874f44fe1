/*
 * Keeps preset names and descriptions as parallel lists and lets the user pick one entry in a
 * modal dialog. The dialog works on its own copy of the list, which it loads into the combo box
 * both when presets are set and when it is shown. Changing the selection updates the description.
 * OK and Cancel run through the overridden accept and reject, and the caller reads the chosen
 * index afterwards.
 */
#include "configurator/pages/device_info/factory_config.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "configurator/ui/dialog_template.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/ui/message_boxes.h"

namespace {
// The lookups return references, so the fallback must outlive the call; a temporary would dangle.
const std::wstring no_text;
}

void FactoryConfig::add_preset(std::wstring name, std::wstring description)
{
    // Both lists grow together, so one index finds a preset's name and its description; count()
    // looks at the names alone.
    names_.push_back(std::move(name));
    descriptions_.push_back(std::move(description));
}

// The reference points into the list, so a later add_preset or clear invalidates it.
const std::wstring& FactoryConfig::name_at(size_t index) const { return index < names_.size() ? names_[index] : no_text; }

const std::wstring& FactoryConfig::description_at(size_t index) const
{
    return index < descriptions_.size() ? descriptions_[index] : no_text;
}

void FactoryConfig::clear()
{
    names_.clear();
    descriptions_.clear();
}

FactoryConfigurationSelectDialog::FactoryConfigurationSelectDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("FactoryConfigurationSelectDialog");
    apply_dialog_template(this, {252, 0, 0, nullptr, 0});
    setWindowTitle("Set Presets");
    auto* column = new QVBoxLayout(this);
    auto* group = new QGroupBox("Select preset", this);
    auto* inside = new QVBoxLayout(group);
    inside->addWidget(new QLabel("Preset:", group));
    preset_list = new QComboBox(group);
    preset_list->setProperty("dlg_item_id", 1515);
    inside->addWidget(preset_list);
    description = new QLabel(group);
    description->setProperty("dlg_item_id", 1513);
    description->setWordWrap(true);
    inside->addWidget(description);
    column->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setProperty("dlg_item_id", 1);
    buttons->button(QDialogButtonBox::Cancel)->setProperty("dlg_item_id", 2);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &FactoryConfigurationSelectDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FactoryConfigurationSelectDialog::reject);
    connect(preset_list, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { show_description(); });
}

void FactoryConfigurationSelectDialog::set_presets(const FactoryConfig& presets)
{
    presets_ = presets;
    fill();
}

void FactoryConfigurationSelectDialog::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

void FactoryConfigurationSelectDialog::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    // Showing the dialog selects the first preset again, even if another was chosen before.
    fill();
}

void FactoryConfigurationSelectDialog::fill()
{
    {
        // Clearing and adding entries changes the current index; unblocked, each change would run
        // show_description on a half-filled list.
        const QSignalBlocker block(preset_list);
        preset_list->clear();
        for (size_t i = 0; i < presets_.count(); ++i) preset_list->addItem(QString::fromStdWString(presets_.name_at(i)));
        preset_list->setCurrentIndex(presets_.count() ? 0 : -1);
    }
    // The blocked signals updated nothing, so the description is set here, once.
    show_description();
}

void FactoryConfigurationSelectDialog::show_description()
{
    const int index = preset_list->currentIndex();
    description->setText(index < 0 ? QString()
                                   : QString::fromStdWString(presets_.description_at(static_cast<size_t>(index))));
}

void FactoryConfigurationSelectDialog::OnCancel() { QDialog::reject(); }

void FactoryConfigurationSelectDialog::OnOK()
{
    const int index = preset_list->currentIndex();
    // The index is -1 when the preset list is empty.
    if (index < 0) {
        app_message_box(page_text(468, L"Please select configuration."), MB_OK | MB_ICONWARNING, 0, this);
        return;
    }
    selected_ = index;
    // The qualified call matters: plain accept() is overridden to call OnOK and would recurse
    // without end.
    QDialog::accept();
}
