#pragma once
// Names of the registered window messages and the private message numbers
// that cross between the programs.

#include <cstdint>

namespace protocol {

// Frames and interface status, posted to client windows and the server window.
inline constexpr const char* dali_data_message_name = "DALI_DATA_QX-{710C388E-A776-4996-87EB-FC87513107D5}";
// Device events, sent to the server window inside the server.
inline constexpr const char* dali_notification_message_name = "DALI_NOTIFICATION-{610C388E-A776-4996-87EB-FC87513107D6}";
// Extended frame records and protocol events for the monitor.
inline constexpr const char* dali_ex_data_message_name = "TAVRISH_DALI_EX_DATA-{FCFD6DF9-A165-4BED-97EA-10130C07B168}";
inline constexpr const char* kirt_event_message_name = "TAVRISH_KIRT_EVENT-{D0D2513A-C115-4AD8-8FD7-FA8F2EC66613}";
// Inside the configuration program.
inline constexpr const char* picture_control_message_name = "PICTURECONTROL-{610C338E-C746-5996-87EB-FDF7513127E3}";
inline constexpr const char* doc_changed_message_name = "RWM_DOC_CHANGED-{610C388E-A776-4996-87EB-FC87513107E2}";

// Notification kinds of a frame fan-out (first argument).
namespace notify_kind {
inline constexpr int32_t sent = 256;
inline constexpr int32_t received = 512;
inline constexpr int32_t forced_close = 1024;
}  // namespace notify_kind
inline constexpr int32_t forced_close_descriptor = 32;
inline constexpr int32_t answer_descriptor = 1;

// The server window's idle timer: wParam 0 restart, 1 stop, 2 period = lParam.
inline constexpr uint32_t idle_timer_message = 0x8063;

#pragma pack(push, 1)
// Extended frame record, posted to the monitor in six 32-bit parts.
struct extended_frame_record {
    int32_t kind;
    int32_t value;
    uint64_t ms_since_1970;
    uint16_t tick;
    uint8_t measurement[4];
    uint16_t zero;
};
#pragma pack(pop)
static_assert(sizeof(extended_frame_record) == 24);

}  // namespace protocol
