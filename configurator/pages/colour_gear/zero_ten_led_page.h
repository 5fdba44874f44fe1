#pragma once
// The page of the DALI-1 0-10 V LED interface (page kind 20): the shared
// DALI-1 gear page for its gear values with the physical minimum, and, for
// interfaces with the emergency part (device type 1), the emergency tab
// below them. A page found with plain gear settings on the device takes
// them over into the interface's settings first (on the user-interface
// thread).

#include "configurator/pages/colour_gear/dali1_gear_page.h"

class DALI0_10LE_DT1Page;
class QGroupBox;

class DALI0_10LEProperties : public dali1_gear_page<led_0_10_traits> {
public:
    using traits_type = led_0_10_traits;
    DALI0_10LEProperties();

    void read_device() override;
    int do_read_device() override;
    int do_write_device() override;
    void refresh_page() override;
    void disable_controls() override;
    void enable_controls() override;

    bool has_emergency_part() const;

    QGroupBox* emergency_box = nullptr;
    DALI0_10LE_DT1Page* emergency_tab = nullptr;
    QLabel* physical_minimum = nullptr;

protected:
    bool store_controls() override;
};
