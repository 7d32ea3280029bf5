// A node of the game forked from the test process: in the child, a `Game`
// whose caller is one end of a socket pair; the test plays the caller on the
// other end. Nodes forked side by side share the current directory's files,
// the way a BBS's nodes do, and each holds its own locks.
//
//   ForkedNode node;
//   ASSERT_TRUE(StartNode(node, "Jane Doe", [](Game& g) {
//       FindCharacter(g);
//       return std::to_string(g.current_slot);
//   }));
//   SendNodeKeys(node, "N");
//   EXPECT_EQ(FinishNode(node, 5000), "0");
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "game/game.h"

struct ForkedNode {
    ForkedNode() = default;
    ~ForkedNode();  // kills the node if it still runs
    ForkedNode(const ForkedNode&) = delete;
    ForkedNode& operator=(const ForkedNode&) = delete;

    pid_t pid = -1;
    int caller_fd = -1;  // the caller's end of the connection
    int result_fd = -1;  // what the node's run returned, sent as it ends
    std::string output;  // every byte the node sent to its caller
    std::string result;
    bool exited = false;
    int exit_code = -1;
};

// Forks a node. In the child the game's caller is `user_name`, remote, with
// ANSI, 60 minutes, random seed 1 and no local screen; `run` sets up the
// rest, runs what the node does and returns a result for the test. With a
// `start_fd` the child first waits until that descriptor is readable (one
// byte written to a pipe lets every node waiting on it go at once).
bool StartNode(ForkedNode& node, std::string_view user_name,
               const std::function<std::string(Game&)>& run, int start_fd = -1);
// Types `keys` as the node's caller.
void SendNodeKeys(ForkedNode& node, std::string_view keys);
// Reads the node's output until the raw bytes `text` arrive at or after
// offset `from` of `node.output`; false on time-out or when the node ended
// without them.
bool WaitForNodeOutput(ForkedNode& node, std::string_view text, int timeout_ms, size_t from = 0);
// The caller hangs up: the caller's end is closed.
void HangUpNode(ForkedNode& node);
// Kills the node at once (a node that dies), as kill -9 does.
void KillNode(ForkedNode& node);
// Waits for the node to end, reading its output meanwhile; returns what its
// run returned ("" when it was killed). After `timeout_ms` the node is
// killed and the test fails.
std::string FinishNode(ForkedNode& node, int timeout_ms);
