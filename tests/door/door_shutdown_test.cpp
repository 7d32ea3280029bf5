// The end of a call: the caller's terminal is left in plain colours on a new line.
#include <gtest/gtest.h>

#include "door/door.h"
#include "door_peer.h"

namespace {

TEST(DoorShutdown, ResetsTheColoursAndEndsTheLineOnce) {
    for (bool ansi : {true, false}) {
        DoorPeer peer(ansi);
        DoorSetColor(peer.door, 0, 1, 7, 0);
        DoorWrite(peer.door, "Quit Game");
        DoorShutdown(peer.door);
        EXPECT_EQ(peer.Received(), ansi ? "\x1b[0;1;37;40mQuit Game\x1b[0m\r\n" : "Quit Game\r\n")
            << "ansi " << ansi;
        DoorShutdown(peer.door);
        EXPECT_EQ(peer.Received(), "") << "ansi " << ansi;
    }
}

}  // namespace
