#pragma once
// One fuzz input through the network layer's dispatchers. The first byte picks the side: even,
// a client sends the rest as one packet to a real server; odd, a server sends it to a real
// client. Each input runs on fresh peers, so a finding replays from its input alone.
//
// Besides crashes and sanitizer reports, it checks that the side under attack still works
// afterwards (the server still runs an honest command; the client is still connected) and traps
// when it does not, so a stall counts as a finding too.

#include <cstddef>
#include <cstdint>

int FuzzNetworkInput(const std::uint8_t* data, std::size_t size);
