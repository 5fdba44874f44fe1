#pragma once
// What a composite device page asks of each sub-page it hosts (one per kind
// of part: two-channel, multi-channel, DALI-2 dimmer part). The host reads
// and writes the device through these operations; a sub-page works on its
// own copy of the device's settings and takes it from and gives it back to
// the device with fetch_settings and apply_settings.

class DALICompositePage;

class CompositeDeviceSubpageInterface {
public:
    virtual ~CompositeDeviceSubpageInterface() = default;

    // Worker thread, after the host's own read and for the write. The names
    // are those of the page's own bus steps (BaseDevicePage), which the host
    // runs in the same places.
    virtual bool do_read_device() = 0;
    virtual bool do_write_device() = 0;
    virtual void on_read_skipped() = 0;
    virtual void update_device_view() = 0;
    // User-interface thread, after a successful read or write.
    virtual void on_after_read() = 0;
    virtual void on_after_write() = 0;
    // False stops the apply.
    virtual bool store_to_settings() = 0;
    virtual void disable_controls() = 0;
    virtual void enable_controls() = 0;
    // Bit 0 read button enabled, bit 1 write button enabled, bit 2 the
    // factory-preset button shown.
    virtual int get_bus_update_buttons() = 0;
    virtual void show(bool on) = 0;
    // True makes the host mark the settings read-required before a read.
    virtual bool is_full_read_required() = 0;

    // The host calls none of the four below: they are the steps the
    // sub-pages that keep a working copy share among themselves, with bodies
    // for the sub-pages that need no such step.
    // The device was not read (offline): the sub-page's defaults.
    virtual void prepare_defaults() {}
    // The controls from the working copy.
    virtual void load_from_settings() {}
    // Working copy := the device's settings; clears the modified flag.
    virtual void fetch_settings() { modified = false; }
    // The device's settings := the working copy; clears the modified flag.
    virtual void apply_settings() { modified = false; }

    // Set by the host right after construction.
    DALICompositePage* parent_page = nullptr;
    bool modified = false;
};
