/*
 * Writes clicks in the address pickers straight into a schedule task. A click on a value box
 * reaches value_clicked(), which turns the boxes into a mask and hands it to the owner's setter;
 * hollin_task_owner stores it in the task and then runs changed. The selection toggle goes through
 * toggled() instead, which sets a whole mask and reloads the boxes from the owner. attach() has to
 * come first: without an owner, clicks reach no task.
 */
#include "configurator/gateways/pages/hollin_address_popups.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

void hollin_task_owner::set_line_broadcast(int line, uint8_t on)
{
    task_.lines[size_t(line & 3)].broadcast = on != 0;
    if (changed) changed();
}

void hollin_task_owner::set_line_groups(int line, uint16_t mask)
{
    task_.lines[size_t(line & 3)].groups = mask;
    if (changed) changed();
}

void hollin_task_owner::set_line_devices(int line, uint64_t mask)
{
    task_.lines[size_t(line & 3)].addresses = mask;
    if (changed) changed();
}

void hollin_task_owner::set_zones(uint16_t mask)
{
    task_.zone_mask = mask;
    if (changed) changed();
}

namespace {

// "Toggle selection" cycles unchecked, checked (everything), indeterminate
// (the mask the user built).
class cycling_toggle : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // Qt's own three-state step goes from unchecked to partially checked first, hence the
    // override. clicked is emitted after this step, so toggled() receives the new state.
    void nextCheckState() override
    {
        const Qt::CheckState s = checkState();
        setCheckState(s == Qt::Unchecked ? Qt::Checked : s == Qt::Checked ? Qt::PartiallyChecked : Qt::Unchecked);
    }
};

}  // namespace

hollin_address_popup::hollin_address_popup(QWidget* parent, const QString& title, int count, int per_row,
                                           bool with_toggle)
    : QWidget(parent, Qt::Popup)
{
    // A popup closes when the user clicks elsewhere; it is gone then.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(title, this);
    auto* grid = new QGridLayout(group);
    // Box i stands for bit i, and boxes_ keeps that order for load_boxes() and boxes_mask(). With
    // 8 per row, box 13 lands in row 1, column 5.
    for (int i = 0; i < count; ++i) {
        auto* box = new QCheckBox(count == 1 ? title : QString::number(i), group);
        grid->addWidget(box, i / per_row, i % per_row);
        connect(box, &QCheckBox::clicked, this, [this] { value_clicked(); });
        boxes_.push_back(box);
    }
    layout->addWidget(group);
    if (with_toggle) {
        toggle_ = new cycling_toggle("Toggle selection", this);
        toggle_->setTristate(true);
        connect(toggle_, &QCheckBox::clicked, this, [this] { toggled(toggle_->checkState()); });
        layout->addWidget(toggle_);
    }
}

void hollin_address_popup::show_above(const QWidget* button)
{
    // The size must be settled before height() is read. A button whose top is at y 500 and a popup
    // 180 high give y 320.
    adjustSize();
    const QPoint top_left = button->mapToGlobal(QPoint(0, 0));
    move(top_left.x(), top_left.y() - height());
    show();
}

void hollin_address_popup::load_boxes(uint64_t mask)
{
    for (size_t i = 0; i < boxes_.size(); ++i) {
        const QSignalBlocker block(boxes_[i]);
        boxes_[i]->setChecked(mask >> i & 1);
    }
}

uint64_t hollin_address_popup::boxes_mask() const
{
    uint64_t mask = 0;
    // The shifted one must be 64 bits wide because the address popup reaches bit 63. Boxes 0, 2
    // and 5 ticked give 0x25.
    for (size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i]->isChecked()) mask |= uint64_t{1} << i;
    return mask;
}

// ------------------------------------------------------------------ broadcast

DALIHOLLINScheduledBcastAddressEditDialog::DALIHOLLINScheduledBcastAddressEditDialog(QWidget* parent)
    : hollin_address_popup(parent, "Broadcast", 1, 1, false)
{
}

void DALIHOLLINScheduledBcastAddressEditDialog::attach(schedule_task_owner* owner, int line)
{
    owner_ = owner;
    line_ = line;
    // A null owner leaves the box as it was; the other popups clear theirs.
    if (owner_) load_boxes(owner_->get_line_broadcast(line_) ? 1 : 0);
}

void DALIHOLLINScheduledBcastAddressEditDialog::value_clicked()
{
    if (owner_) owner_->set_line_broadcast(line_, value_box(0)->isChecked() ? 1 : 0);
}

// --------------------------------------------------------------------- groups

DALIHOLLINScheduledGroupAddressEditDialog::DALIHOLLINScheduledGroupAddressEditDialog(QWidget* parent)
    : hollin_address_popup(parent, "Groups", 16, 8, true)
{
}

// The toggle box isn't set from the mask and starts unchecked. With groups 0x0005, the first
// toggle click therefore selects 0xFFFF, the second restores 0x0005 and the third clears all.
void DALIHOLLINScheduledGroupAddressEditDialog::attach(schedule_task_owner* owner, int line)
{
    owner_ = owner;
    line_ = line;
    remembered_ = owner_ ? owner_->get_line_groups(line_) : 0;
    load_boxes(remembered_);
}

void DALIHOLLINScheduledGroupAddressEditDialog::value_clicked()
{
    // A single click redefines what the toggle restores: unticking box 3 after "everything"
    // remembers 0xFFF7, not the earlier mask.
    remembered_ = uint16_t(boxes_mask());
    if (owner_) owner_->set_line_groups(line_, remembered_);
}

void DALIHOLLINScheduledGroupAddressEditDialog::toggled(Qt::CheckState state)
{
    if (!owner_) return;
    owner_->set_line_groups(line_, state == Qt::Unchecked ? 0 : state == Qt::Checked ? 0xFFFF : remembered_);
    // Read back from the owner, so the boxes show what the task now holds.
    load_boxes(owner_->get_line_groups(line_));
}

// ------------------------------------------------------------ short addresses

DALIHOLLINScheduledDeviceAddressEditDialog::DALIHOLLINScheduledDeviceAddressEditDialog(QWidget* parent)
    : hollin_address_popup(parent, "Addresses", 64, 8, true)
{
}

void DALIHOLLINScheduledDeviceAddressEditDialog::attach(schedule_task_owner* owner, int line)
{
    owner_ = owner;
    line_ = line;
    remembered_ = owner_ ? owner_->get_line_devices(line_) : 0;
    load_boxes(remembered_);
}

void DALIHOLLINScheduledDeviceAddressEditDialog::value_clicked()
{
    remembered_ = boxes_mask();
    if (owner_) owner_->set_line_devices(line_, remembered_);
}

void DALIHOLLINScheduledDeviceAddressEditDialog::toggled(Qt::CheckState state)
{
    if (!owner_) return;
    // All 64 bits set selects short addresses 0 to 63.
    owner_->set_line_devices(line_, state == Qt::Unchecked ? 0 : state == Qt::Checked ? ~uint64_t{0} : remembered_);
    load_boxes(owner_->get_line_devices(line_));
}

// ---------------------------------------------------------------------- zones

DALIHOLLINScheduledZonesEditDialog::DALIHOLLINScheduledZonesEditDialog(QWidget* parent)
    : hollin_address_popup(parent, "Zones", 15, 8, true)
{
}

void DALIHOLLINScheduledZonesEditDialog::attach(schedule_task_owner* owner)
{
    owner_ = owner;
    remembered_ = owner_ ? owner_->get_zones() : 0;
    load_boxes(remembered_);
}

// Unlike groups and addresses, remembered_ keeps its value from attach() here.
void DALIHOLLINScheduledZonesEditDialog::value_clicked()
{
    if (owner_) owner_->set_zones(uint16_t(boxes_mask()));
}

void DALIHOLLINScheduledZonesEditDialog::toggled(Qt::CheckState state)
{
    if (!owner_) return;
    owner_->set_zones(state == Qt::Unchecked ? 0 : state == Qt::Checked ? 0xFFFF : remembered_);
    load_boxes(owner_->get_zones());
}
