/*
 * Reads identity data from the system. getifaddrs lists link-level addresses, and those of 6-byte
 * Ethernet adapters become 12 upper-case hex digits; libuuid makes random GUIDs.
 */
#include "platform/os/adapters.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <uuid/uuid.h>

#include <cstring>

namespace os {

std::set<std::string> ethernet_addresses() {
    static const char digits[] = "0123456789ABCDEF";
    std::set<std::string> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return result;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // Only link-layer entries carry hardware addresses.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        if (ll->sll_hatype != ARPHRD_ETHER || ll->sll_halen != 6) continue;
        std::string hex;
        bool all_zero = true;
        for (int i = 0; i < 6; ++i) {
            hex += digits[ll->sll_addr[i] >> 4];
            hex += digits[ll->sll_addr[i] & 15];
            all_zero = all_zero && ll->sll_addr[i] == 0;
        }
        // All-zero addresses are skipped, and the set drops duplicates and keeps the rest sorted.
        if (!all_zero) result.insert(hex);
    }
    freeifaddrs(list);
    return result;
}

std::array<std::uint8_t, 16> make_guid() {
    uuid_t id;
    // uuid_generate fills 16 bytes, which are copied as they are.
    uuid_generate(id);
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), id, bytes.size());
    return bytes;
}

}  // namespace os
