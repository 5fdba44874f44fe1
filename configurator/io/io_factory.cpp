/*
 * Picks the I/O object for a device or a network from its class and type id. A sorted table turns
 * an id into a class name and a family; plain gear and the generic control device are built here,
 * while the other names go to makers that libraries register at run time. The makers sit in one
 * mutex-guarded object; a lookup copies the maker out under the lock and calls it afterwards. A
 * family has to be registered before its ids resolve to their listed class. Devices of classes 1
 * to 255 bypass the table and are matched by a few fixed cases.
 */
#include "configurator/io/io_factory.h"

#include <mutex>

#include "configurator/io/control_device_io.h"
#include "configurator/io/gear_io.h"
#include "configurator/model/dali_network.h"
#include "configurator/products/catalogue_data.h"

namespace {

using f = io_factory_row;

// Sorted by first id, ranges disjoint.
constexpr io_factory_row rows[] = {
    {247, 247, "BaseDALI_GearIO", f::framework},
    {251, 251, "BaseDALI_GearIO", f::framework},
    {266, 266, "DALI_0_10V_IO", f::gear},
    {275, 275, "DALI_0_10V_IO", f::gear},
    {301, 301, "DALI_0_10V_IO", f::gear},
    {324, 324, "DALI_0_10V_IO", f::gear},
    {328, 328, "DALI_RTC_IO", f::control},
    {355, 355, "DALIPS_ZRVLGIO", f::control},
    {359, 375, "DALI2LedDimmersIO", f::gear},
    {376, 376, "DALI2ZR4LIO", f::control},
    {378, 379, "DALI2LedDimmersIO", f::gear},
    {380, 380, "DALI2ZR4LIO", f::control},
    {382, 382, "DALI2ZR4LIO", f::control},
    {383, 383, "DALI2_ZR_IO", f::control},
    {384, 384, "DALIDrehGIO", f::control},
    {385, 388, "DALI2LedDimmersIO", f::gear},
    {390, 390, "DALI2LedDimmersIO", f::gear},
    {403, 403, "DALI_0_10V_IO", f::gear},
    {405, 405, "DALIVavezeZazoIO", f::gear},
    {406, 406, "DALI2LedDimmersIO", f::gear},
    {408, 408, "DALIDrehGIO", f::control},
    {411, 411, "DALI2_ZR_IO", f::control},
    {412, 412, "DALI_QV2_IO", f::control},
    {413, 413, "DALI_TP2_IO", f::control},
    {414, 414, "DALI_Softstart_IO", f::control},
    {415, 415, "DT6Vor2EzirIO", f::gear},
    {417, 417, "DALI_JT_IO", f::control},
    {426, 426, "DALI2_QVSwitch_IO", f::control},
    {427, 427, "zera_dali_socket_io", f::gear},
    {428, 428, "Zephal_BT5_Group_Tr_IO", f::control},
    {429, 429, "Zephal_BT5_Group_Rcv_IO", f::control},
    {430, 430, "DALI_ROT_NFC_Btn_IO", f::control},
    {431, 432, "DALI_QV_AIR_IO", f::control},
    {433, 433, "DALI2_ZR_IO", f::control},
    {434, 434, "DALI2_Sequencer_IO", f::control},
    {435, 435, "DALI2_ZR_IO", f::control},
    {437, 437, "DUZUDualDALI_IO", f::control},
    {438, 438, "dali_pd2_io", f::gear},
    {439, 439, "dali2_0_10v_io", f::gear},
    {440, 440, "dali_expander_mini_io", f::gear},
    {441, 441, "Zephal2BridgeIO", f::control},
    {442, 442, "dali2_radio_io", f::gear},
    {443, 443, "dali2_rm_io", f::gear},
    {445, 449, "DALI2LedDimmersIO", f::gear},
    {452, 452, "Vivovi_c31_IO", f::control},
    {453, 453, "Zephal2BridgeIO", f::control},
    {454, 454, "dali2_dt8_to_dt6_io", f::gear},
    {455, 455, "dali2_rm_io", f::gear},
    {456, 457, "DALI2_ZR_IO", f::control},
    {459, 459, "dali2_jalousie_io", f::gear},
    {460, 460, "DALI2LedDimmersIO", f::gear},
    {461, 461, "DALI2_PSRTC_IO", f::control},
    {462, 462, "Zephal_BT5_Group_Tr_IO", f::control},
    {463, 464, "Zephal_BT5_Group_Rcv_IO", f::control},
    {466, 467, "DALI2LedDimmersIO", f::gear},
    {468, 468, "DALI_TP2_IO", f::control},
    {469, 471, "DALI2LedDimmersIO", f::gear},
    {472, 472, "DALI2_EM_Guard_IO", f::control},
    {473, 473, "dali2_rot_nfc_n_io", f::control},
    {474, 474, "DALI2_RTCSeq_IO", f::control},
    {475, 475, "dali2_rm_io", f::gear},
    {476, 476, "c0_10v_DALI2_IO", f::control},
    {477, 477, "DALI2_QVSwitch_IO", f::control},
    {478, 478, "DALI2_ZR_IO", f::control},
    {481, 481, "DALI_QV_AIR_IO", f::control},
    {482, 483, "dali2_rm_io", f::gear},
    {485, 486, "dali2_rm_io", f::gear},
    {487, 487, "DALI2_ZR_IO", f::control},
    {488, 488, "c0_10v_DALI2_IO", f::control},
};

// One lock covers the three makers; an empty function means that the family is not registered.
struct makers_t {
    std::mutex lock;
    device_io_maker gear, control;
    network_io_maker network;
};
makers_t& makers()
{
    // Constructed on first use, so a library may register from its own static initialiser whatever
    // the start-up order.
    static makers_t m;
    return m;
}

device_io_maker maker_of(io_factory_row::family_t family)
{
    makers_t& m = makers();
    std::lock_guard guard(m.lock);
    // The copy is made before the guard is released, so a concurrent registration cannot change
    // the maker a caller is about to run. Any family other than gear gets the control maker, which
    // is why build_listed deals with framework rows first.
    return family == io_factory_row::gear ? m.gear : m.control;
}

std::shared_ptr<BaseDeviceIO> build_listed(const io_factory_row& row)
{
    if (row.family == io_factory_row::framework) return std::make_shared<BaseDALI_GearIO>();
    device_io_maker make = maker_of(row.family);
    // Null stands for a missing maker as well as for a name the maker does not build;
    // create_device_io treats both as an unlisted id.
    return make ? make(row.class_name) : nullptr;
}

}  // namespace

std::span<const io_factory_row> io_factory_rows() { return rows; }

const io_factory_row* find_io_factory_row(int32_t type)
{
    // These bounds repeat the first and last id of the table; a row added outside them is not
    // found unless they move too.
    if (type < 247 || type > 488) return nullptr;
    for (const io_factory_row& r : rows) {
        // Relies on the sort order: 377 lies past the row of 376 and before that of 378, so the
        // search stops there with null.
        if (type < r.first_type) return nullptr;
        if (type <= r.last_type) return &r;
    }
    return nullptr;
}

void register_gear_io_families(device_io_maker maker)
{
    std::lock_guard guard(makers().lock);
    makers().gear = std::move(maker);
}

void register_control_device_io_families(device_io_maker maker, network_io_maker network_maker)
{
    std::lock_guard guard(makers().lock);
    makers().control = std::move(maker);
    // Both makers are replaced together; leaving out the second argument also removes a network
    // maker registered earlier.
    makers().network = std::move(network_maker);
}

void clear_io_families()
{
    std::lock_guard guard(makers().lock);
    makers().gear = {};
    makers().control = {};
    makers().network = {};
}

std::shared_ptr<BaseDeviceIO> create_device_io(std::shared_ptr<CDALIDevice> device)
{
    if (!device) return nullptr;
    const int32_t cls = device->device_class;
    const int32_t type = device->type;
    device.reset();
    if (cls >= 1 && cls <= 255) {
        // The daylight sensor of the same class, id 13.
        if (cls == 5 && type == 13) {
            device_io_maker make = maker_of(io_factory_row::control);
            return make ? make("DALIDaylightDeviceIO") : nullptr;
        }
        // In classes 1 to 255 only class 5 with type 5, 13 or 33 has an I/O object; other pairings
        // end here and never reach the table.
        if (cls != 5 || (type != 5 && type != 33)) return nullptr;
        device_io_maker make = maker_of(io_factory_row::control);
        return make ? make(type == 5 ? "DALISwitchDeviceIO" : "DALI_LCDDeviceIO") : nullptr;
    }
    // With no makers registered, id 434 in class 257 falls through to the generic object.
    if (const io_factory_row* row = find_io_factory_row(type))
        if (std::shared_ptr<BaseDeviceIO> io = build_listed(*row)) return io;
    // Unlisted ids, and listed families whose library has not registered:
    // the generic control device for class 257, nothing for gear.
    if (cls == device_class::dali2_control_device) return std::make_shared<GenericDALI2_ControlDeviceIO>();
    return nullptr;
}

std::shared_ptr<base_dali_network_io> create_network_io(std::shared_ptr<CDALINetwork> network)
{
    if (!network || (network->type != 436 && network->type != 465)) return nullptr;
    if (!network->is_article(static_cast<uint32_t>(catalogue_article::ulvo_gateway), nullptr)) return nullptr;
    network_io_maker make;
    {
        // The inner block frees the mutex before the maker runs; std::mutex is not recursive, so a
        // maker that came back to this registry would otherwise deadlock.
        std::lock_guard guard(makers().lock);
        make = makers().network;
    }
    return make ? make(std::move(network)) : nullptr;
}

bool has_device_io(std::shared_ptr<CDALIDevice> device)
{
    if (!device) return false;
    // Builds an object and drops it, so the answer follows what is registered at the moment of the
    // call.
    if (create_device_io(device)) return true;
    if (auto network = std::dynamic_pointer_cast<CDALINetwork>(device)) return create_network_io(network) != nullptr;
    return false;
}
