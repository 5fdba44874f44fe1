/*
 * Plain lookups over constant tables, with a fallback for values outside them, so a caller needs
 * no error path for an unknown port, kind or result.
 */
#include "configurator/app/tree_bar_logic.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace {

// The -1 row must stay last: interface_kind_for returns the last element for a kind it does not
// find.
constexpr interface_kind_row interface_kinds[] = {
    {15, 7, 0},  {16, 2, 0},   {17, 5, 0},   {18, 8, 0}, {19, 1, 444},
    {20, 1, 458}, {21, 10, 465}, {22, 1, 0}, {-1, 1, 0},
};

struct port_range {
    int32_t first, last;
    open_operation operation;
};
// Both ends are inclusive and the ranges do not overlap, so the row order has no effect.
constexpr port_range port_ranges[] = {
    {0x1000000, 0x1000FFF, open_operation::host_3},
    {0x2000000, 0x2000FFF, open_operation::named},
    {0x1001000, 0x1001FFF, open_operation::host},
    {0x3000000, 0x3000FFF, open_operation::url},
    {0x4000000, 0x4000FFF, open_operation::cloud_token},
};

}  // namespace

// Id 0x1001000 lies just past the host_3 range and gives host; 1280 is in no range and gives port.
open_operation open_operation_for_port(int32_t port_id)
{
    for (const port_range& r : port_ranges)
        if (port_id >= r.first && port_id <= r.last) return r.operation;
    return open_operation::port;
}

const interface_kind_row& interface_kind_for(int kind)
{
    for (const interface_kind_row& row : interface_kinds)
        if (row.kind == kind) return row;
    return interface_kinds[std::size(interface_kinds) - 1];
}

std::optional<std::wstring> open_failure_text(int result, const std::wstring& ipv4)
{
    if (result <= -100) return std::nullopt;
    switch (result) {
    case -4: return fmt::format(L"No device was found at address {}!", ipv4);
    case -5: return fmt::format(L"The device at address {} refused connection!", ipv4);
    case -6: return std::wstring(L"The maximal connections limit is reached for the selected device!");
    case -8: return std::wstring(L"The anonymous connections are not allowed!");
    case -9: return std::wstring(L"The server have no suitable authentication methods!");
    default: return std::wstring(L"Unable to open the selected DALI Bus.");
    }
}

std::wstring dotted_ipv4(uint32_t a)
{
    return fmt::format(L"{}.{}.{}.{}", a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 0xFF, (a >> 24) & 0xFF);
}

bus_tool_services& bus_tool_hooks()
{
    // Built on the first call and shared from then on, so a tool set through the reference is seen
    // by later callers.
    static bus_tool_services services;
    return services;
}
