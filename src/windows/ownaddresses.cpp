/*
 * Walks the system's interface list once and turns each IPv4 address on an interface that is up
 * and not loopback into text, paired with the interface's name.
 */
#include "ownaddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>

namespace talvorw {

std::vector<OwnAddress> ownIPv4Addresses()
{
    ifaddrs *first = nullptr;
    if (getifaddrs(&first) != 0)
        return {};
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> list(first, &freeifaddrs);
    std::vector<OwnAddress> addresses;
    for (const ifaddrs *entry = first; entry; entry = entry->ifa_next) {
        // An interface can be listed without an address, so the null test has to come before the
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP)
            || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *address = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            addresses.push_back({QString::fromLatin1(text), QString::fromLocal8Bit(entry->ifa_name)});
    }
    return addresses;
}

} // namespace talvorw
