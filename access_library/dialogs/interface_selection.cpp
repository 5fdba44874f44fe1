/*
 * Runs one modal choice of an interface and carries values between the caller's pointers and a
 * select_com_model. The caller's values seed the model, the port lists fill it, the dialog changes
 * it, and on OK the model is written back. Both ways out after the dialog has run wipe the model's
 * secrets.
 */
#include "access_library/dialogs/interface_selection.h"

#include <QDialog>

#include "access_library/dialogs/dialog_application.h"
#include "access_library/dialogs/dialog_seams.h"
#include "access_library/dialogs/library_texts.h"
#include "access_library/dialogs/select_com_dialog.h"
#include "common/registry/com_ports.h"

namespace ostrevan {

int32_t select_interface(int32_t* handle, int32_t* port_id, uint32_t* descriptor, int32_t language) {
    set_library_language(language);

    // Declared before the dialog so that it outlives it; the language set above stays even when no
    // dialog can be shown.
    dialog_application application;
    if (!application.usable()) return 0;

    select_com_model model(current_port_access());
    if (handle) model.open_handle = *handle;
    if (port_id) model.port_id = *port_id;
    if (descriptor) model.interface_type = static_cast<int32_t>(descriptor[0] & descriptor_type_mask);

    std::vector<com_port_info> com_ports;
    if (!enumerate_com_ports(com_ports)) com_ports.clear();
    model.set_up(list_configured_usb_serial_interfaces(), com_ports);

    int result = QDialog::Rejected;
    {
        // The inner scope destroys the dialog before the model's results are read or its secrets
        // wiped.
        CSelectCOM dialog(model);
        result = run_modal(dialog);
    }
    if (result != QDialog::Accepted) {
        model.forget_secrets();
        return 0;
    }

    if (handle) *handle = model.open_handle;
    if (port_id) *port_id = model.port_id;
    if (descriptor) {
        interface_setup setup = model.setup_data();
        write_interface_descriptor(reinterpret_cast<uint8_t*>(descriptor), setup);
        // `setup` is a separate object with its own token, which model.forget_secrets() does not
        // reach.
        wipe_secret(setup.cloud_token);
    }
    model.forget_secrets();
    return model.port_id;
}

}  // namespace ostrevan
