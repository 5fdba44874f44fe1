#pragma once
// The interface selection of the library's exports: the dialog in which the
// user picks a COM port, USB interface, network interface or cloud device,
// and the display names of the interface kinds.

#include <cstdint>

#include "access_library/dialogs/interface_names.h"

namespace ostrevan {

// Shows the selection dialog modally. `language` 1 is German, anything else
// English, and stays the library's language. Any pointer may be null; the
// descriptor is the caller's 480-byte block. The chosen port id on OK (with
// *handle, *port_id and the descriptor written), 0 on cancel or when no
// dialog can be shown on this thread (nothing written).
int32_t select_interface(int32_t* handle, int32_t* port_id, uint32_t* descriptor, int32_t language);

}  // namespace ostrevan
