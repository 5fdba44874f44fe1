#pragma once
// What the pages of the "Dad" LED drivers exchange with the device, tab by
// tab. Every routine runs on a worker that holds the bus's I/O token (a
// page's read or write, or an action of the bus-action runner); the frames
// go to the device's own address. Queries get three attempts; the
// configuration commands of IEC 62386-102 (32..129: the DTR stores, scene
// removals, ENABLE WRITE MEMORY) go out twice as the standard asks, every
// other frame once; and a frame the interface did not deliver fails the
// routine: a write whose frames did not reach the device must not be
// reported as done, or the page would take the edit copy for the device's
// values.
//
// Maker banks 3, 4 and 5 are written the IEC 62386-102 way: the bank is
// opened by 0x55 at location 2 and locked again by 0xFF there on every way
// out, a failure and an abort included.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDALIDevice;
class DALINor_DeviceSettings;

namespace nor_bus {

using progress_step = std::function<void()>;

inline constexpr uint8_t hours_bank = 3, settings_bank = 4, password_bank = 5;
// The dialog takes at most this many characters of a password.
inline constexpr size_t password_limit = 49;

// One bank kept open for a sequence of writes; locked again when it ends.
// It sends the same lock-byte frames as DALI::unlock_memory_bank and
// relock_memory_bank, but each of them once and checked for delivery, with
// a progress step per frame and the relock tied to the lock's lifetime; the
// shared helpers retry a frame and report only the whole write.
class bank_lock {
public:
    // each_frame, when given, runs after every frame the lock sends.
    bank_lock(CDALIDevice& device, uint8_t bank, progress_step each_frame = {});
    ~bank_lock();
    bank_lock(const bank_lock&) = delete;
    bank_lock& operator=(const bank_lock&) = delete;
    bool opened() const { return opened_; }
    // DTR0 := first, ENABLE WRITE MEMORY, then one WRITE MEMORY LOCATION per
    // byte (the device advances DTR0). False when a frame did not go out.
    bool write(uint8_t first, const std::vector<uint8_t>& bytes);
    // Locks now; its result (the end then sends nothing).
    bool close();

private:
    bool write_lock_byte(uint8_t value);
    bool sent(bool ok);
    CDALIDevice& device_;
    uint8_t bank_;
    progress_step each_frame_;
    bool opened_ = false;
    bool open_ = true;
};

// With bank 5 open: the password's characters written one WRITE MEMORY
// LOCATION each (the device advances DTR0), each sent once and logged
// masked; true when the last write is answered with exactly 1. An empty
// password is refused without a frame.
bool check_device_password(CDALIDevice& device, const std::string& password);

// The password written into bank 5 byte by byte; the device accepts it when
// it answers the last byte with 1. The frames that carry the password are
// logged masked. Bank 5 is locked again when the session ends, so whatever
// the password opened stays open only for the work done meanwhile.
class password_session {
public:
    password_session(CDALIDevice& device, const std::string& password);
    ~password_session();
    password_session(const password_session&) = delete;
    password_session& operator=(const password_session&) = delete;
    bool accepted() const { return accepted_; }

private:
    bank_lock lock_;
    bool accepted_ = false;
};

// ---- the tabs; a read fills the settings and their validity bits and
// answers whether the tab's values were read ----

// DALI DT0: scenes, MAX, MIN, POWER ON, fade time and rate (groups are read
// by the page). True when one of the tab's own values was read.
bool read_dt0(CDALIDevice& device, DALINor_DeviceSettings& s, const progress_step& step);
// Scenes (REMOVE FROM SCENE for 255), MAX, MIN, POWER ON, fade time (at most
// 15) and rate (1..15), each group only when its validity bit is set. False
// at the first frame that did not go out.
bool write_dt0(CDALIDevice& device, const DALINor_DeviceSettings& s, const progress_step& step);

// CLO and OTL: bank 4 locations 3..7, bank 3 locations 18..20.
bool read_clo(CDALIDevice& device, DALINor_DeviceSettings& s, const progress_step& step);
// Bank 4 locations 3, 6 and 7 (nothing without their validity bit).
bool write_clo(CDALIDevice& device, const DALINor_DeviceSettings& s, const progress_step& step);

// The corridor function: bank 4 locations 3 and 8..17.
bool read_corridor(CDALIDevice& device, DALINor_DeviceSettings& s, const progress_step& step);
bool write_corridor(CDALIDevice& device, const DALINor_DeviceSettings& s, const progress_step& step);

// The emergency mode: bank 4 locations 3 and 4 and the system failure level
// (its own validity: an unanswered query leaves the level unknown).
bool read_emergency(CDALIDevice& device, DALINor_DeviceSettings& s, const progress_step& step);
// What the emergency write must do: the DC settings (which need the
// password) when they differ from what the device holds, and the system
// failure level in bus-failure mode when it is known.
bool emergency_needs_password(const DALINor_DeviceSettings& edit, const DALINor_DeviceSettings& device_values);
enum class emergency_result { written, no_password, refused, failed };
emergency_result write_emergency(CDALIDevice& device, const DALINor_DeviceSettings& edit,
                                 const DALINor_DeviceSettings& device_values, const std::string& password,
                                 const progress_step& step);

// Further settings: bank 4 location 3.
bool read_further(CDALIDevice& device, DALINor_DeviceSettings& s, const progress_step& step);
bool write_further(CDALIDevice& device, const DALINor_DeviceSettings& s, const progress_step& step);

// The lamp-time reset: with the password accepted, bank 4 location 3 is read
// and written back with bit 7 set.
enum class reset_result { done, refused, failed };
reset_result reset_lamp_time(CDALIDevice& device, const std::string& password);

// A validity bit of the system failure level: the family's table has none,
// and an unknown level must not be written.
inline constexpr unsigned system_failure_level_bit = 16;

}  // namespace nor_bus
