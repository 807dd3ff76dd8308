// Machine identity for the installation id: the hardware addresses of the Ethernet adapters and
// freshly made GUIDs.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>

namespace os {

// Upper-case hexadecimal (12 digits) of every Ethernet adapter's 6-byte address, sorted.
std::set<std::string> ethernet_addresses();

// A new random GUID in its 16 bytes, in the byte order of its text form.
std::array<std::uint8_t, 16> make_guid();

}  // namespace os
