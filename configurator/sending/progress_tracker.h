#pragma once
// The progress sink that a device or network points at while someone watches
// its bus work (a page, the addressing engine). Every frame a node sends
// advances the tracker of the nearest node that has one. Implementations may
// be called from worker threads.

#include <string>

class ProgressTrackerInterface {
public:
    virtual void advance() = 0;
    virtual void set_position(int position) = 0;
    virtual void set_range(int range) = 0;
    virtual int get_range() = 0;
    virtual void set_text(const std::wstring& text) = 0;
    virtual ~ProgressTrackerInterface() = default;
};
