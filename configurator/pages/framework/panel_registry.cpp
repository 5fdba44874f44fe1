/*
 * Keeps the factories that make tab sub-pages and panels by numeric id, next to constant tables
 * that describe those ids. Registration calls fill the two registries, and find_subpage_factory
 * and create_panel read them later; the tables take no part in making anything and only answer
 * questions about names and arguments. The registries treat a repeated id differently: the first
 * sub-page factory stays and a clash is noted, while the last panel factory replaces the earlier
 * one. Sub-page ids and panel ids are separate number ranges, so 2 is DeviceInfoPanel in one and
 * OmbrelCalibrationPanel in the other.
 */
#include "configurator/pages/framework/panel_registry.h"

#include <algorithm>
#include <map>

namespace {

// The names say which class each id stands for. Pages are made by id
// through the registry alone: nothing asks for a page by its class name
// (the network file names settings classes, which the archive makes, never
// pages), so no factory by name is kept beside the one by id.
// clang-format off
constexpr sub_page_registration sub_page_table[] = {
    {2, "DeviceInfoPanel", false},
    {4, "VavezeZazoIndicatorsPanel", false},
    {5, "VavezeZazoPanel", false},
    {6, "DALISwitchGeneralPanel", false},
    {8, "DALI_LCD_GeneralPanel", false},
    {9, "DALI_LCD_RoomPanel", false},
    {10, "DALI_ZR_NFC_AppPanel", false},
    {11, "DALI_ZR_NFC_Comb_Input_Panel", false},
    {13, "ZrNFCAltConfigPanel", false},
    {15, "d2zr_enocean_page", true},
    {16, "generic_dali24_control_page", true},
    {17, "DALI_ROT_SettingsPanel", false},
    {18, "DALI_ROT_NFC_SettingsPanel", false},
    {20, "DALI_TP2_AppPanel", true},
    {21, "DALI_TP2_ButtonPanel", false},
    {22, "DALI2_Switch_AppPanel", false},
    {23, "DALI2_Switch_Button_Panel", false},
    {24, "DALISoftstartConfigPanel", false},
    {25, "dali_dt6_2_vor2ezir_panel", true},
    {28, "dali2_qvswitch_wb_page", true},
    {29, "dali2_qv_synchronization_page", true},
    {30, "dali2_qvswitch_motion_ctrl_page", true},
    {31, "dali2_qvswitch_light_sensor_page", true},
    {32, "dali2_qv_sensor_page", true},
    {34, "dali24_instance_page", true},
    {35, "ombrel_device_panel", true},
    {36, "ombrel_dali_parameters_panel", true},
    {37, "ombrel_enhanced_scenes_page", true},
    {39, "zera_dali_socket_device_panel", true},
    {40, "common_gear_parameters_panel", true},
    {41, "dali2_ps_page", true},
    {42, "DALI_ROT_NFC_Btn_AppPage", false},
    {43, "dali_rot_nfc_button_page", true},
    {44, "dali2_rot_nfc_n_cmds_page", false},
    {45, "dali_qv_air_monitor_page", true},
    {46, "dali_rtc_page", true},
    {47, "dali2_psrtc_page", true},
    {48, "dali2_rtc_sequencer_app_page", true},
    {49, "dali2_emg_settings_page", true},
    {50, "dali2_emg_status_page", true},
    {51, "dali2_sequencer_general_page", true},
    {52, "dali2_sequencer_sequence_page", true},
    {59, "DT5_parameters_panel", true},
    {60, "DT7_parameters_panel", true},
    {61, "dali_bus_page", true},
    {62, "dali_bus_measurement_page", true},
    {63, "dali_group_page", true},
    {64, "duzu_dd_channel_1_page", true},
    {65, "duzu_dd_channel_2_page", true},
    {66, "dali2_pd_parameters_panel", true},
    {67, "dali2_rm_parameters_panel", true},
    {68, "dali2_jalousie_parameters_panel", true},
    {69, "dali2_010v_parameters_panel", true},
    {70, "dali2_expander_parameters_panel", true},
    {71, "dali2_radio_main_parameters_panel", true},
    {72, "DALI2_Radio_scene_panel", false},
    {73, "dali2_radio_sound_panel", true},
    {74, "dali2_KB07WT_composite_page", true},
    {75, "dali2_ulvo_general_page", true},
    {76, "dali2_ulvo_triger_action_page", true},
    {77, "c0_10v_properties_page", true},
    {78, "zera_dali_socket_tool_panel", false},
    {79, "common_gear_tool_panel", false},
    {80, "dt8_rgbwaf_set_tool_panel", false},
    {81, "dali_rtc_sync_panel", false},
    {82, "jalousie_tool_panel", false},
    {83, "dali2_dt8_to_dt6_qx_ext_panel", true},
    {84, "doviza_connect31ctrl_app_page", true},
    {85, "dali2_usb_bootloader_page", true},
};

// One class may stand under several ids; 10 to 19 are all ActSliderPanel and differ by their rows
// in argument_table. The ids have gaps, such as 140, 144 and 153, so a row's position is not its
// id and lookups must compare the id field. A row here does not make a panel available:
// create_panel needs a factory registered under the same id.
constexpr panel_registration panel_table[] = {
    {0, "oper_mode_panel"},
    {1, "Ombrel_PWM_panel"},
    {2, "OmbrelCalibrationPanel"},
    {3, "Ombrel_DT4_ActiveEdgePanel"},
    {4, "Ombrel_output_mode_panel"},
    {5, "Ombrel_Analog_settings_panel"},
    {6, "CommonDALIPanel"},
    {7, "DALIGroupsPanel"},
    {8, "GeneralDALIParamPanel"},
    {9, "reset_behavior_panel"},
    {10, "ActSliderPanel"},
    {11, "ActSliderPanel"},
    {12, "ActSliderPanel"},
    {13, "ActSliderPanel"},
    {14, "ActSliderPanel"},
    {15, "ActSliderPanel"},
    {16, "ActSliderPanel"},
    {17, "ActSliderPanel"},
    {18, "ActSliderPanel"},
    {19, "ActSliderPanel"},
    {20, "BalanceSliderPanel"},
    {21, "BalanceSliderPanel"},
    {22, "ActSliderPanel"},
    {23, "DT8_scenes_panel"},
    {24, "Vor2Ezir_Panel"},
    {25, "device_description_panel"},
    {26, "Zephal_BT5_pairing_panel"},
    {27, "Zephal_BT5_group_panel"},
    {28, "oper_mode_panel"},
    {29, "dali24_main_parameters_panel"},
    {30, "DALI24GroupsPanel"},
    {31, "DALITP2_GeneralPanel"},
    {32, "DALIQV2_GeneralPanel"},
    {33, "DALI2_QVSwitch_GeneralPanel"},
    {34, "DALI2_QVSwitch_OpModePanel"},
    {35, "DALI2_QVSwitch_PowerUpPanel"},
    {36, "dali2_qv_dest_address_panel"},
    {37, "dali2_qv_dest_address_panel"},
    {38, "dali2_qv_dest_address_panel"},
    {39, "DALI2_QVSwitch_SensorsPanel"},
    {40, "DALI2_QVSwitch_SensorsPanel"},
    {41, "DALI2_QVSwitch_SensorsPanel"},
    {42, "DALI2_QVSwitch_MotionParametersPanel"},
    {43, "DALI2_QVSwitch_ActivationPanel"},
    {44, "DALI2_QVSwitch_ActivationPanel_v56"},
    {45, "DALI2_QVSwitch_ExtCommandsBehaviorPanel"},
    {46, "DALI2_QVSwitch_OperBehaviorPanel"},
    {47, "DALI2_QV_LS_SettingsPanel"},
    {48, "DALI2_QV_threshold_group_panel"},
    {49, "dali2_qv_sensor_mode_panel"},
    {50, "dali2_qv_settings_visualization_type_panel"},
    {51, "dali2_qv_gpi_sensor_agregation_panel"},
    {52, "dali2_gpi_sensor_filter_panel"},
    {53, "DALI_ROT_NB_Turn_Panel"},
    {54, "DALI_ROT_NB_Push_Panel"},
    {55, "dali_rot_nfc_btn_dest_addr_x4_def_panel"},
    {56, "dali_rot_nfc_button_dali_command_panel"},
    {57, "dali_rot_nfc_button_rfunc_panel"},
    {58, "dali_qv_air_view_panel"},
    {59, "button_panel"},
    {60, "dali_rtc_schedules_list_panel"},
    {61, "dali_rtc_schedule_entry_panel"},
    {62, "dali_rtc_utc_panel"},
    {63, "dali_rtc_coordinates_panel"},
    {64, "tc_limits_panel"},
    {65, "Ombrel_tc_stepsize_panel"},
    {66, "dt7_status_panel"},
    {67, "dt7_thresholds_panel"},
    {68, "dali2_sequencer_dest_addr_x4_panel"},
    {69, "dali2_sequencer_dest_addr_x1_panel"},
    {70, "d2s_powerup_panel"},
    {71, "d2s_start_commands_panel"},
    {72, "d2_sequence_panel"},
    {73, "d2zr_enocean_panel"},
    {74, "d2zr_enocean_manual_learn_panel"},
    {75, "bus_main_controls_panel"},
    {76, "bus_power_panel"},
    {77, "bus_flash_panel"},
    {78, "multiline_bus_selection_panel"},
    {79, "line_scan_selection_panel"},
    {80, "ulvo_sensor_panel"},
    {81, "ulvo_trigger_actions_panel"},
    {82, "ulvo_scan_panel"},
    {83, "bus_fw_update_panel"},
    {84, "hdd_channel_1_panel"},
    {85, "hdd_channel_2_panel"},
    {86, "dali_jt_tw_panel"},
    {87, "GeneralDALIParamPanel"},
    {88, "broadcast_disable_panel"},
    {89, "gen_button_panel"},
    {90, "gen_button_panel"},
    {91, "led_calibration_panel"},
    {92, "dt5_curve_selection_panel"},
    {93, "dt5_out_range_panel"},
    {94, "dt5_physical_min_panel"},
    {95, "gen_button_panel"},
    {96, "dt5_tavrish_ext_custom_range_panel"},
    {97, "dt5_tavrish_ext_auto_calibration_panel"},
    {98, "dt5_tavrish_ext_invert_pwm_panel"},
    {99, "expmini_broadcast_disable_panel"},
    {100, "expmini_dap_repetition_panel"},
    {101, "expmini_master_ping_panel"},
    {102, "expmini_dali_dev_type_panel"},
    {103, "d2_expander_primary_fail_mode_panel"},
    {104, "d2_expander_group_cmds_forwarding_panel"},
    {105, "d2_expander_dev_settings_sending_panel"},
    {106, "zephal2_bridge_mode_panel"},
    {107, "zephal2_bridge_query_mode_panel"},
    {108, "zephal2_bridge_pairing_panel"},
    {109, "DALI2_Radio_scenes_block"},
    {110, "common_broadcast_disable_panel"},
    {111, "d2radio_default_station_panel"},
    {112, "d2radio_out_channels_panel"},
    {113, "d2radio_freq_equalizer_panel"},
    {114, "d2radio_wifi_settings_panel"},
    {115, "d2radio_pwr_reduction_panel"},
    {116, "d2ps_logs_panel"},
    {117, "d2ps_commands_panel"},
    {118, "d2ps_commands_panel"},
    {119, "Ombrel_tc_stepsize_panel"},
    {120, "dt8_to_dt6_out_mode_panel"},
    {121, "dt8_to_dt6_ping_enable_panel"},
    {122, "dt8_to_dt6_dap_cycle_panel"},
    {123, "d2switch_brightness_panel"},
    {124, "d2zr_adv_powerup_panel"},
    {125, "dali2_jalousie_sequences_panel"},
    {126, "dali2_psrtc_utc_panel"},
    {127, "rtc_coordinates_panel"},
    {128, "dali2_psrtc_schedules_list_panel"},
    {129, "doviza_op_mode_panel"},
    {130, "doviza_app_panel"},
    {131, "doviza_manual_control_panel"},
    {132, "doviza_light_sensor_panel"},
    {133, "dali2_tp_led_panel"},
    {134, "dali2_tp_buttons_panel"},
    {135, "d2t_adv_powerup_panel"},
    {136, "d2rot_btn_brightness_panel"},
    {137, "d2_rmx_powerup_delay_panel"},
    {138, "d2_rmx_del_switching_panel"},
    {139, "d2rmx_standby_panel"},
    {141, "generic_slider_panel"},
    {142, "generic_slider_panel"},
    {143, "doviza_connect31ctrl_dali_par_panel"},
    {145, "generic_radio_panel"},
    {146, "display_links_panel"},
    {147, "dali2_emg_interval_panel"},
    {148, "dali2_emg_reported_errors_panel"},
    {149, "dali2_emg_relay_settings_panel"},
    {150, "dali2_emg_status_panel"},
    {151, "dt6vor2ezir_dt_panel"},
    {152, "dt6_to_vor2ezir_dest_addr"},
    {154, "dali2_rot_nfc_n_status_query_panel"},
    {155, "dali24_instance_select_panel"},
    {156, "dali24_common_instance_parameters_panel"},
    {157, "dali24_event_filter_panel"},
    {158, "dali24_push_btn_instance_panel"},
    {159, "dali24_abs_input_instance_panel"},
    {160, "dali24_occupancy_sensor_instance_panel"},
    {161, "dali24_light_sensor_instance_panel"},
    {162, "dali24_gen_purpose_type6_instance_panel"},
    {163, "dali24_gen_purpose_nonstd_instance_panel"},
    {164, "DALI_DT6_Vor2Ezir_Panel"},
    {165, "d2Vor2Ezir_forward_sysfail"},
    {166, "d2rtc_seq_powerup_panel"},
    {167, "d2rtc_seq_schedules_list_panel"},
    {168, "dali_group_operations_panel"},
    {169, "c0_10v_dest_addr_panel"},
    {170, "input_function_panel"},
    {171, "output_function_panel"},
    {172, "low_voltage_behavior_panel"},
    {173, "c0_10v_dali_fade_time_panel"},
    {174, "c0_10v_dali_activation_rpt_panel"},
    {175, "c0_10v_dali_activation_rpt_panel"},
    {176, "generic_slider_panel"},
    {177, "generic_slider_panel"},
    {178, "c0_10v_dali2_act_values_panel"},
    {179, "zephal2_remote_receiver_pairing_panel"},
    {180, "bus_status_panel"},
    {181, "bus_utilization_panel"},
    {182, "bus_voltage_panel"},
    {183, "bus_signal_integrity_panel"},
    {184, "bus_current_panel"},
    {185, "bus_powerup_voltage_panel"},
    {186, "dali2_usb_msg_panel"},
    {187, "line_frequency_panel"},
    {188, "dali_group_edit_panel"},
    {189, "dali_group_edit_panel"},
    {190, "dali_group_name_edit_panel"},
    {191, "dali_group_name_edit_panel"},
    {192, "dali_actions_panel"},
    {193, "dali_actions_panel"},
    {194, "generic_dali_commands_panel"},
    {195, "generic_dali_commands_slider_panel"},
    {196, "generic_dali_commands_slider_panel"},
    {197, "generic_dali_commands_slider_panel"},
    {198, "generic_dali_commands_slider_panel"},
    {199, "generic_dali_commands_slider_panel"},
    {200, "generic_dali_commands_slider_panel"},
    {201, "generic_dali_commands_slider_panel"},
    {202, "generic_dali_commands_slider_panel"},
    {203, "generic_dali_commands_slider_panel"},
    {204, "generic_dali_commands_slider_panel"},
    {205, "generic_dali_commands_slider_panel"},
    {206, "generic_dali_commands_slider_panel"},
    {207, "generic_dali_commands_button_panel"},
    {208, "generic_dali_commands_button_panel"},
    {209, "generic_dali_commands_button_panel"},
    {210, "generic_dali_commands_button_panel"},
    {211, "generic_dali_commands_button_panel"},
    {212, "generic_dali_commands_button_panel"},
    {213, "generic_dali_commands_button_panel"},
    {214, "generic_dali_commands_button_panel"},
    {215, "generic_dali_commands_button_panel"},
    {216, "generic_dali_scene_recall_panel"},
    {217, "dali_parameters_units_switch_panel"},
    {218, "save_current_to_scene_panel"},
    {219, "lora_freq_panel"},
    {220, "range_select_panel"},
};
// Arguments as text, for the ids that have any. They distinguish uses of a shared class: panels 10
// and 14 are both ActSliderPanel, with "0, 1" and "0, 2". The rows 195 to 215 repeat their own id
// as the argument, so renumbering one of those panels means changing both fields. Nothing in this
// code parses the text or passes it to a factory, so a change here does not alter how a panel is
// built.
constexpr panel_arguments argument_table[] = {
    {0, "true"},
    {6, "0xE03"},
    {8, "0x697"},
    {10, "0, 1"},
    {11, "1, 1"},
    {12, "2, 1"},
    {13, "3, 1"},
    {14, "0, 2"},
    {15, "1, 2"},
    {16, "0, 3"},
    {17, "0, 4"},
    {18, "0, 5"},
    {19, "1, 5"},
    {20, "1"},
    {21, "3"},
    {22, "1, 6"},
    {28, "false"},
    {36, "0"},
    {37, "1"},
    {38, "2"},
    {39, "1"},
    {40, "2"},
    {41, "3"},
    {48, "0"},
    {59, "1"},
    {65, "false"},
    {87, "0x6A7"},
    {89, "1354, 1"},
    {90, "1551, 2"},
    {95, "1555, 1"},
    {117, "1"},
    {118, "2"},
    {119, "true"},
    {141, "0"},
    {142, "1"},
    {143, "0"},
    {145, "1"},
    {174, "0"},
    {175, "0"},
    {176, "2"},
    {177, "3"},
    {188, "false"},
    {189, "true"},
    {190, "false"},
    {191, "true"},
    {192, "false"},
    {193, "true"},
    {194, "0"},
    {195, "195"},
    {196, "196"},
    {197, "197"},
    {198, "198"},
    {199, "199"},
    {200, "200"},
    {201, "201"},
    {202, "202"},
    {203, "203"},
    {204, "204"},
    {205, "205"},
    {206, "206"},
    {207, "207"},
    {208, "208"},
    {209, "209"},
    {210, "210"},
    {211, "211"},
    {212, "212"},
    {213, "213"},
    {214, "214"},
    {215, "215"},
};
// clang-format on

std::map<unsigned, subpage_factory>& subpage_registry()
{
    // Built on first use (by the first registration, during static
    // initialisation) and destroyed at exit after every registrant.
    static std::map<unsigned, subpage_factory> registry;
    // Callers share this one map by reference, so what register_subpage_factory adds is what
    // find_subpage_factory sees.
    return registry;
}

}  // namespace

namespace {
std::vector<unsigned>& subpage_conflicts()
{
    // Local to the function for the same reason as the registry: a clash can be found while static
    // initialisation is still running, before a namespace-scope vector would be sure to exist.
    static std::vector<unsigned> conflicts;
    return conflicts;
}
}  // namespace

// The id is returned whether or not the factory was taken, so the result does not report a clash;
// subpage_registration_conflicts does. Returning a value also lets the call stand as the
// initialiser of a static variable.
unsigned register_subpage_factory(unsigned id, subpage_factory factory)
{
    // try_emplace leaves its argument unmoved when the key already exists. The check below depends
    // on this, because it still reads factory after the std::move; emplace or insert would not
    // promise that. The factory stored first stays in place.
    const auto [at, added] = subpage_registry().try_emplace(id, std::move(factory));
    // The same factory again (an install run twice) is no conflict; another
    // page's factory under a taken id would show that page's tab instead.
    if (!added && factory && at->second && at->second.target_type() != factory.target_type()) {
        auto& conflicts = subpage_conflicts();
        // An id is listed once however many pages compete for it: if three different lambdas
        // register under 40, the first one stays and 40 appears a single time.
        if (std::find(conflicts.begin(), conflicts.end(), id) == conflicts.end()) conflicts.push_back(id);
    }
    return id;
}

// Returns a copy, so a list fetched early does not show clashes from later registrations.
std::vector<unsigned> subpage_registration_conflicts() { return subpage_conflicts(); }

// The slot number is the panel id, and an empty function marks an id without a factory. The
// reference is writable, so a caller can also fill or replace slots directly, past the range check
// in register_panel_factory.
std::array<panel_factory, panel_slot_count>& get_panel_factories()
{
    // Built on first use like the tab-page registry, destroyed at exit.
    static std::array<panel_factory, panel_slot_count> registry;
    return registry;
}

unsigned register_panel_factory(unsigned id, panel_factory factory)
{
    // An id at or above panel_slot_count is dropped without notice, and the id is still returned
    // as if it had been stored. A new panel id beyond the present range therefore needs a larger
    // panel_slot_count first. A second registration under one id overwrites the first, and no
    // clash is recorded.
    if (id < panel_slot_count) get_panel_factories()[id] = std::move(factory);
    return id;
}

const subpage_factory* find_subpage_factory(unsigned id)
{
    const auto& registry = subpage_registry();
    const auto it = registry.find(id);
    // An unknown id and an entry holding an empty factory both give null, so a non-null result can
    // be called straight away. The pointer leads into the map itself; std::map does not move its
    // elements when others are added, and nothing here erases any, so it stays valid through later
    // registrations.
    return it == registry.end() || !it->second ? nullptr : &it->second;
}

DeviceSubpageInterface* create_panel(unsigned id, base_modular_device_panel* parent, std::string* error)
{
    DeviceSubpageInterface* panel = nullptr;
    // The range test has to come first, since it guards the array index. Testing the slot next
    // matters as well, because calling an empty std::function throws.
    if (id < panel_slot_count && get_panel_factories()[id]) panel = get_panel_factories()[id](parent);
    // The text is also set when a registered factory itself returns null. On success *error is
    // left as it was, so callers should judge by the returned pointer and not by the string.
    if (!panel && error) *error = "unknown panel!";
    return panel;
}

// The three spans view constant arrays that live as long as the program, so they can be kept
// without copying. They list what the tables describe, not what has been registered so far.
std::span<const sub_page_registration> sub_page_registrations() { return sub_page_table; }
std::span<const panel_registration> panel_registrations() { return panel_table; }
std::span<const panel_arguments> panel_factory_arguments() { return argument_table; }

const char* panel_class_name(unsigned id)
{
    // Searches by the id field because of the gaps in the table; 140 runs to the end and gives
    // null. The answer comes from the table alone, so a name does not prove that create_panel can
    // make the panel.
    for (const auto& p : panel_table)
        if (p.id == id) return p.class_name;
    return nullptr;
}

const char* sub_page_class_name(unsigned id)
{
    // Reads the sub-page table, so the same number names something else than in panel_class_name:
    // 4 is VavezeZazoIndicatorsPanel here and Ombrel_output_mode_panel there. Mixing up the two
    // lookups gives a plausible but wrong name instead of null.
    for (const auto& p : sub_page_table)
        if (p.id == id) return p.class_name;
    return nullptr;
}

const char* panel_arguments_of(unsigned id)
{
    for (const auto& a : argument_table)
        if (a.id == id) return a.arguments;
    // An id without a row gets a string and not the null pointer that the two name lookups return,
    // so the result can be used without a null test. It also means that a known panel without
    // arguments, such as 7, and an id that does not exist look alike here.
    return "";
}

bool panel_takes_modular_page(unsigned id)
{
    // These seven ids are all in the list of panel_sets_no_id too, which adds 68 and 69. The two
    // lists are written out separately and neither is derived from the other, so a new panel to
    // which both apply has to be entered twice.
    constexpr unsigned ids[] = {36, 37, 38, 55, 124, 135, 169};
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

bool panel_sets_no_id(unsigned id)
{
    // The ids are panel ids, not sub-page ids. The search is linear, so their order does not
    // matter, and an id that is not listed, even one unknown to panel_table, gives false.
    constexpr unsigned ids[] = {36, 37, 38, 55, 68, 69, 124, 135, 169};
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}
