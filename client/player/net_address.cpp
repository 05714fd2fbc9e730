#include "player/net_address.h"

#include <cctype>

namespace vdplay {
namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool HostCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'; }

}  // namespace

std::string DescribeNetAddress(const NetAddress& address) {
    if (address.protocol != NetProtocol::kRtsp || !address.hasCredentials) return address.text;
    // rtsp://user:password@host... -> rtsp://user@host...
    const size_t pathStart = address.text.find('/', 7);
    const size_t at = address.text.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
    const size_t colon = address.text.find(':', 7);
    if (at == std::string::npos || at < 7 || colon == std::string::npos || colon > at) return address.text;
    return address.text.substr(0, colon) + address.text.substr(at);
}

bool ParseNetAddress(const std::string& text, NetAddress* out, std::string* problem) {
    *out = NetAddress();
    problem->clear();
    std::string rest;
    if (StartsWithNoCase(text, "tcp://")) {
        out->protocol = NetProtocol::kTcp;
        rest = text.substr(6);
    } else if (StartsWithNoCase(text, "udp://")) {
        out->protocol = NetProtocol::kUdp;
        rest = text.substr(6);
    } else if (StartsWithNoCase(text, "rtsp://")) {
        out->protocol = NetProtocol::kRtsp;
        rest = text.substr(7);
        // The credentials end at the last '@' before the path.
        const size_t pathStart = rest.find('/');
        const size_t at = rest.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
        if (at != std::string::npos && (pathStart == std::string::npos || at < pathStart)) {
            out->hasCredentials = true;
            rest = rest.substr(at + 1);
        }
        const size_t slash = rest.find('/');
        if (slash != std::string::npos) rest = rest.substr(0, slash);
        if (!rest.empty() && rest.find(':') == std::string::npos) rest += ":554";
    } else {
        return false;
    }
    out->text = text;
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        *problem = text + " wants HOST:PORT after the protocol";
        return true;
    }
    out->host = rest.substr(0, colon);
    for (char c : out->host) {
        if (!HostCharacter(c)) {
            *problem = text + ": \"" + out->host + "\" is not a host name or IPv4 address";
            return true;
        }
    }
    const std::string port = rest.substr(colon + 1);
    long value = 0;
    for (char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c)) || value > 65535) {
            value = -1;
            break;
        }
        value = value * 10 + (c - '0');
    }
    if (port.empty() || value < 1 || value > 65535) {
        *problem = text + ": the port must be a number from 1 to 65535";
        return true;
    }
    out->port = int(value);
    return true;
}

}  // namespace vdplay
