/*
 * Gives each way a firmware update can end its own number, so that the transfer paths can return a
 * plain int and the caller can turn it into text with one function. Zero is success, positive
 * values are failures, and a negative value marks an update that has not ended.
 */
#pragma once
// Result codes of a firmware update and their texts (shown by the dialog as
// they stand).

#include <string>

namespace update_result {
inline constexpr int ok = 0;
inline constexpr int security_code = 1;
inline constexpr int still_in_bootloader = 2;
inline constexpr int erase_failed = 3;
inline constexpr int block_failed = 4;
inline constexpr int file_not_opened = 5;
inline constexpr int wrong_device_type = 6;
inline constexpr int bootloader_not_supported = 7;
inline constexpr int enter_failed = 8;
inline constexpr int left_during_erase = 9;
inline constexpr int no_connection = 10;
inline constexpr int erase_command_failed = 11;
inline constexpr int write_block_failed = 12;
inline constexpr int verify_failed = 13;
// 14 and 15 stand for no result in this list.
inline constexpr int file_format = 16;
inline constexpr int not_compatible = 17;
inline constexpr int device_not_available = 18;
inline constexpr int bus_busy = 19;
inline constexpr int multiple_networks = 20;
inline constexpr int bus_activity = 21;
inline constexpr int multiple_bootloaders = 22;
inline constexpr int bootloader_not_found = 23;
inline constexpr int bootloader_not_opened = 24;
inline constexpr int device_info = 25;
inline constexpr int bootloader_command = 26;
inline constexpr int not_reopened = 27;
inline constexpr int already_running = 28;
inline constexpr int unexpected = 99;
// Negative, so it cannot be mistaken for a final result, which is 0 or above.
inline constexpr int running = -1;
}  // namespace update_result

std::wstring update_result_text(int code);
