#pragma once
// The small pickers the schedule task editor opens under its buttons: the
// broadcast flag, groups and short addresses of one line and the task's
// zones. Every click goes straight into the editor's task through
// schedule_task_owner; there is no OK, and a popup closes (and deletes
// itself) as soon as the user clicks elsewhere.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "configurator/gateways/hollin_schedule.h"

class QCheckBox;

// What the popups need of the task editor; each setter also refreshes the
// editor's display of that line or of the zones.
class schedule_task_owner {
public:
    virtual ~schedule_task_owner() = default;
    virtual uint8_t get_line_broadcast(int line) const = 0;
    virtual void set_line_broadcast(int line, uint8_t on) = 0;
    virtual uint16_t get_line_groups(int line) const = 0;
    virtual void set_line_groups(int line, uint16_t mask) = 0;
    virtual uint64_t get_line_devices(int line) const = 0;
    virtual void set_line_devices(int line, uint64_t mask) = 0;
    virtual uint16_t get_zones() const = 0;
    virtual void set_zones(uint16_t mask) = 0;
};

// The accessors over a task held elsewhere; changed() runs after every set.
class hollin_task_owner : public schedule_task_owner {
public:
    explicit hollin_task_owner(hollin_scheduled_task& task) : task_(task) {}
    uint8_t get_line_broadcast(int line) const override { return task_.lines[size_t(line & 3)].broadcast ? 1 : 0; }
    void set_line_broadcast(int line, uint8_t on) override;
    uint16_t get_line_groups(int line) const override { return task_.lines[size_t(line & 3)].groups; }
    void set_line_groups(int line, uint16_t mask) override;
    uint64_t get_line_devices(int line) const override { return task_.lines[size_t(line & 3)].addresses; }
    void set_line_devices(int line, uint64_t mask) override;
    uint16_t get_zones() const override { return task_.zone_mask; }
    void set_zones(uint16_t mask) override;

    std::function<void()> changed;

private:
    hollin_scheduled_task& task_;
};

// The common part: value boxes for bits 0..n-1 and the three-state
// "Toggle selection" box (none on the broadcast popup).
class hollin_address_popup : public QWidget {
    Q_OBJECT
public:
    QCheckBox* value_box(int bit) const { return boxes_.at(size_t(bit)); }
    QCheckBox* toggle_box() const { return toggle_; }
    // Below the button's upper edge: the popup's lower edge touches it,
    // left edges aligned; then shown.
    void show_above(const QWidget* button);

protected:
    hollin_address_popup(QWidget* parent, const QString& title, int count, int per_row, bool with_toggle);
    void load_boxes(uint64_t mask);
    uint64_t boxes_mask() const;
    virtual void value_clicked() = 0;
    virtual void toggled(Qt::CheckState state) = 0;

    schedule_task_owner* owner_ = nullptr;

private:
    std::vector<QCheckBox*> boxes_;
    QCheckBox* toggle_ = nullptr;
};

class DALIHOLLINScheduledBcastAddressEditDialog : public hollin_address_popup {
    Q_OBJECT
public:
    explicit DALIHOLLINScheduledBcastAddressEditDialog(QWidget* parent = nullptr);
    void attach(schedule_task_owner* owner, int line);

protected:
    void value_clicked() override;
    void toggled(Qt::CheckState) override {}

private:
    int line_ = 0;
};

class DALIHOLLINScheduledGroupAddressEditDialog : public hollin_address_popup {
    Q_OBJECT
public:
    explicit DALIHOLLINScheduledGroupAddressEditDialog(QWidget* parent = nullptr);
    void attach(schedule_task_owner* owner, int line);

protected:
    void value_clicked() override;
    void toggled(Qt::CheckState state) override;

private:
    int line_ = 0;
    uint16_t remembered_ = 0;
};

class DALIHOLLINScheduledDeviceAddressEditDialog : public hollin_address_popup {
    Q_OBJECT
public:
    explicit DALIHOLLINScheduledDeviceAddressEditDialog(QWidget* parent = nullptr);
    void attach(schedule_task_owner* owner, int line);

protected:
    void value_clicked() override;
    void toggled(Qt::CheckState state) override;

private:
    int line_ = 0;
    uint64_t remembered_ = 0;
};

class DALIHOLLINScheduledZonesEditDialog : public hollin_address_popup {
    Q_OBJECT
public:
    explicit DALIHOLLINScheduledZonesEditDialog(QWidget* parent = nullptr);
    void attach(schedule_task_owner* owner);

protected:
    void value_clicked() override;
    void toggled(Qt::CheckState state) override;

private:
    // The zones when the popup opened; what "indeterminate" restores.
    uint16_t remembered_ = 0;
};
