#include "configurator/pages/framework/destination_popups.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "configurator/addressing/address_combos.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_network.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"

namespace {

// The popup's size in dialog units of its font; never smaller than its
// controls need, so that a larger font still shows every control whole.
void size_by_dialog_units(QWidget& popup, const QLayout& layout, int width, int height)
{
    const QSize wanted(dialog_units_to_pixels_x(&popup, width), dialog_units_to_pixels_y(&popup, height));
    popup.setMinimumSize(wanted.expandedTo(layout.minimumSize()));
    popup.resize(popup.minimumSize());
}

}  // namespace

std::wstring address_list_text(const uint8_t* bytes, size_t count)
{
    std::wstring out;
    for (size_t i = 0; i < count; ++i) {
        std::wstring t;
        dali_utilities::DALI::address_byte_text(bytes[i], t);
        if (t.empty()) continue;
        if (!out.empty()) out += L",";
        out += t;
    }
    return out;
}

// A borderless popup; an owner that wants a frame round it gives it the thin
// border (set_thin_border), as the QV sensor's scene tab does. The border is
// the owner's choice because the owners differ: the QVSwitch panels show the
// popups without a frame, the QV sensor's scene tab with one.
DestinationAddressPopupDialog::DestinationAddressPopupDialog(QWidget* parent) : base_popup_dialog(parent, dialog_id)
{
    setObjectName("DestinationAddressPopupDialog");
    apply_dialog_template(this, {dialog_id, 268, 94, L"Tahoma", 8});
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox("Zieladressen", this);
    auto* grid = new QGridLayout(box);
    box->setProperty("dlg_item_id", 1424);
    // The dialog item ids of the rows' label, kind and value combos.
    static constexpr int row_ids[4][3] = {{1147, 1144, 1357}, {1150, 1355, 1359}, {1151, 1356, 1360}, {1152, 1358, 1361}};
    for (int row = 0; row < 4; ++row) {
        auto* label = new QLabel(QString("%1:").arg(row + 1), box);
        label->setProperty("dlg_item_id", row_ids[row][0]);
        grid->addWidget(label, row, 0);
        kinds[size_t(row)] = new QComboBox(box);
        values[size_t(row)] = new QComboBox(box);
        kinds[size_t(row)]->setProperty("dlg_item_id", row_ids[row][1]);
        values[size_t(row)]->setProperty("dlg_item_id", row_ids[row][2]);
        grid->addWidget(kinds[size_t(row)], row, 1);
        grid->addWidget(values[size_t(row)], row, 2);
    }
    outer->addWidget(box);
    size_by_dialog_units(*this, *outer, 268, 94);
    OnInitDialog();
    for (int row = 0; row < 4; ++row) {
        connect(kinds[size_t(row)], &QComboBox::currentIndexChanged, this, [this, row](int) { on_kind_changed(row); });
        connect(values[size_t(row)], &QComboBox::currentIndexChanged, this, [this, row](int) { on_value_changed(row); });
    }
}

bool DestinationAddressPopupDialog::OnInitDialog()
{
    // Every row offers the four kinds: broadcast, group, short address, none.
    namespace k = allowed_address_kinds;
    for (size_t row = 0; row < 4; ++row) {
        dali_utilities::init_address_selection(*kinds[row], *values[row],
                                               k::none | k::short_address | k::group | k::broadcast);
        kinds[row]->setCurrentIndex(address_kind_item::none);
    }
    return false;
}

void DestinationAddressPopupDialog::set_value(const void* value)
{
    field_ = static_cast<uint8_t*>(const_cast<void*>(value));
    if (!field_) return;
    loading_ = true;
    for (size_t row = 0; row < 4; ++row) {
        bytes[row] = field_[row];
        const QSignalBlocker a(kinds[row]), b(values[row]);
        dali_utilities::select_address(bytes[row], network, *kinds[row], *values[row]);
    }
    loading_ = false;
    update();
}

void DestinationAddressPopupDialog::on_kind_changed(int row)
{
    if (loading_) return;
    {
        const QSignalBlocker b(values[size_t(row)]);
        dali_utilities::on_address_kind_changed(network, *kinds[size_t(row)], *values[size_t(row)], last_group_[size_t(row)],
                                                last_address_[size_t(row)]);
    }
    update();
}

void DestinationAddressPopupDialog::on_value_changed(int row)
{
    if (loading_) return;
    const int kind = kinds[size_t(row)]->currentIndex();
    if (kind == address_kind_item::group) last_group_[size_t(row)] = values[size_t(row)]->currentIndex();
    if (kind == address_kind_item::short_address) last_address_[size_t(row)] = values[size_t(row)]->currentIndex();
    update();
}

void DestinationAddressPopupDialog::update()
{
    for (size_t row = 0; row < 4; ++row) {
        const int a = dali_utilities::get_selected_address_byte(*kinds[row], *values[row]);
        bytes[row] = a < 0 ? 0 : static_cast<uint8_t>(a | 1);
    }
    // Without the owner's text control nothing is written back.
    if (!target || !field_) return;
    target->setText(QString::fromStdWString(address_list_text(bytes.data(), bytes.size())));
    for (size_t row = 0; row < 4; ++row) field_[row] = bytes[row];
}

// A borderless popup.
SceneSelectPopupDialog::SceneSelectPopupDialog(QWidget* parent) : base_popup_dialog(parent, dialog_id)
{
    setObjectName("SceneSelectPopupDialog");
    apply_dialog_template(this, {dialog_id, 184, 52, L"Tahoma", 8});
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox("Szene", this);
    auto* g = new QVBoxLayout(group);
    group->setProperty("dlg_item_id", 1424);
    scene = new QComboBox(group);
    scene->setProperty("dlg_item_id", 2436);
    g->addWidget(scene);
    outer->addWidget(group);
    OnInitDialog();
    size_by_dialog_units(*this, *outer, 184, 52);
    connect(scene, &QComboBox::activated, this, [this](int) { update(); });
}

bool SceneSelectPopupDialog::OnInitDialog()
{
    // GO TO SCENE 0..15 (commands 16..31) by their names, no "none" entry.
    static constexpr int scene_commands[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, -1};
    dali_utilities::fill_command_combo(*scene, scene_commands, false);
    return false;
}

// Taking a value selects it in the popup only, without writing the owner's
// text or byte: the QVSwitch panels, which share this popup, set their row's
// command name themselves and expect set_value to leave it alone; the
// address popup's set_value does refresh the owner's text.
void SceneSelectPopupDialog::set_value(const void* v)
{
    field_ = static_cast<uint8_t*>(const_cast<void*>(v));
    if (!field_) return;
    value = *field_;
    {
        const QSignalBlocker block(scene);
        scene->setCurrentIndex(scene->findData(int(value)));
    }
}

void SceneSelectPopupDialog::update()
{
    if (scene->currentIndex() < 0) return;
    value = static_cast<uint8_t>(scene->currentData().toInt());
    // Without the owner's text control nothing is written back: the sensor
    // panels' popups are made so. The QVSwitch panels always give their
    // row's text control, so for them every choice reaches the byte.
    if (!target) return;
    std::wstring name;
    dali_utilities::DALI::get_command_name(value, name);
    target->setText(QString::fromStdWString(name));
    if (field_) *field_ = value;
}
