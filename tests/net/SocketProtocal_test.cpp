/*
 * Pins the numeric value of each listed Protocal event code, so that renumbering one fails here.
 */
#include "net/Protocal.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

// Scripts compare the codes they receive with these numbers.
TEST(SocketProtocal, EventCodesAreTheScriptsContract) {
    const int codes[] = {Vaskor::Protocal::Connect,    Vaskor::Protocal::Exception,   Vaskor::Protocal::Disconnect,
                         Vaskor::Protocal::Message,    Vaskor::Protocal::SendError,   Vaskor::Protocal::SConnect,
                         Vaskor::Protocal::SException, Vaskor::Protocal::SDisconnect, Vaskor::Protocal::SMessage,
                         Vaskor::Protocal::SNeedNetMac};
    const int expected[] = {191, 192, 193, 194, 199, 291, 292, 293, 294, 295};
    // Both arrays are matched by position, so a new code needs its number at the same index; the
    // printed index tells which pair differs.
    for (size_t i = 0; i < std::size(codes); ++i) EXPECT_EQ(codes[i], expected[i]) << i;
}

} // namespace
