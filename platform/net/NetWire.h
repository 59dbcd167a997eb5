#pragma once
// The messages between a session's host and its joiners: one ENet packet per
// message, a kind byte first, fields little-endian. Every message received
// is checked against these sizes before it is read.
//
//  kind          channel     bytes after the kind
//  1 Join        control     u32 version, 16 instance, 16 x u16 name      (joiner -> host)
//  2 Accept      control     u8 number, u32 id, 164 desc, 336 players     (host -> joiner)
//  3 Refuse      control     u8 reason                                    (host -> joiner)
//  4 Players     control     336 players                                  (host -> joiner)
//  5 Desc        control     164 desc                                     (host -> joiner)
//  6 Left        control     u8 number, u32 id                            (host -> joiner)
//  7 Data        data        u8 sender, u16 destination, 1..16384 bytes   (both ways)
//  8 Guaranteed  guaranteed  u8 sender, u16 destination, u32 sequence, 1..16384 bytes (both ways)
//  9 Chat        chat        u8 sender, u16 destination, u16 count, count x u16 (both ways)
// 10 Ack         control     u8 origin, u32 sequence                      (joiner -> host)
// 11 Result      control     u32 sequence, u8 status, u8 count, count x u32 id (host -> joiner)
// 12 Bundle      any         (u16 length, message) two or more times
//
// The sender byte of a message from a joiner is never believed: the host
// writes the number it gave that connection over it.
//
// Session queries are plain UDP datagrams to the host's port, 172 bytes
// each way so that an answer is never larger than its question:
//   query  "ZKQ?", u32 nonce, 16 application identifier, zeros
//   answer "ZKQ!", u32 nonce, 164 desc
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace netwire {

enum Kind : uint8_t {
    kJoin = 1,
    kAccept = 2,
    kRefuse = 3,
    kPlayers = 4,
    kDesc = 5,
    kLeft = 6,
    kData = 7,
    kGuaranteed = 8,
    kChat = 9,
    kAck = 10,
    kResult = 11,
    kBundle = 12,
};

// A bundle carries two or more messages of one channel in one packet, in
// their order: after the kind, each as u16 length and its bytes. It is at
// most kBundleLimit bytes, below one datagram, and never holds a bundle.
constexpr size_t kBundleLimit = 1200;

enum Channel : uint8_t {
    kControlChannel = 0,
    kGuaranteedChannel = 1,
    kDataChannel = 2,
    kChatChannel = 3,
    kChannelCount = 4,
};

enum RefuseReason : uint8_t {
    kRefuseFull = 1,
    kRefuseClosed = 2,
    kRefuseVersion = 3,
    kRefuseOtherSession = 4,
};

constexpr size_t kJoinSize = 1 + 4 + 16 + 32;
constexpr size_t kAcceptSize = 1 + 1 + 4 + 164 + 336;
constexpr size_t kRefuseSize = 2;
constexpr size_t kPlayersSize = 1 + 336;
constexpr size_t kDescSize = 1 + 164;
constexpr size_t kLeftSize = 6;
constexpr size_t kDataHeader = 4;
constexpr size_t kGuaranteedHeader = 8;
constexpr size_t kChatHeader = 6;
constexpr size_t kAckSize = 6;
constexpr size_t kResultHeader = 7;
constexpr uint32_t kMaxChatChars = 4096;

constexpr size_t kQuerySize = 172;
constexpr char kQueryMagic[4] = {'Z', 'K', 'Q', '?'};
constexpr char kAnswerMagic[4] = {'Z', 'K', 'Q', '!'};

// The channel each kind travels on.
inline uint8_t ChannelOf(uint8_t kind)
{
    switch (kind) {
    case kData: return kDataChannel;
    case kGuaranteed: return kGuaranteedChannel;
    case kChat: return kChatChannel;
    default: return kControlChannel;
    }
}

// Little-endian field access over a range the caller has checked.
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void Put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace netwire
