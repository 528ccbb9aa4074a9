#pragma once
// Received bytes to messages, stamped with what only the receiving side
// knows: the address the bytes came from and the MCS PDU that carried them.
// A refusal is a false result; the caller drops the bytes.
#include <cstdint>
#include <memory>
#include <vector>

namespace ombrix::messages { class COmbrixMessageBase; }

namespace ombrix::mcs {

// One UDP datagram, starting at the buffer's first byte. The out message is
// untouched on false.
bool ParseDiscoveryPacket(std::shared_ptr<ombrix::messages::COmbrixMessageBase>& spMessage, std::uint32_t nSenderAddress,
                          std::uint32_t nBytes, const std::vector<std::uint8_t>& vBuffer);

// The inner message carried by a channel-send PDU. The out message is
// untouched on false.
bool ParseChannelSendPacket(std::shared_ptr<ombrix::messages::COmbrixMessageBase>& spInnerMessage, std::uint32_t nRemoteAddress,
                            const std::shared_ptr<ombrix::messages::COmbrixMessageBase>& spPdu);

}  // namespace ombrix::mcs
