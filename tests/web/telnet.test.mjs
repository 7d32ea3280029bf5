// The page's telnet layer: negotiations off the screen and answered once,
// commands cut between frames, Enter as CR NUL, 0xFF doubled.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import path from "node:path";

const require = createRequire(import.meta.url);
const { makeTelnetFilter, keysToTelnet, bridgeAddress } =
  require(path.join(process.env.WF_SOURCE_DIR, "tools/web/wayfarer.js"));

const IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;

test("the filter keeps screen bytes and answers each option once", () => {
  const cases = [
    // frames sent by the server, screen bytes, replies
    { frames: [[65, 66]], screen: [65, 66], replies: [] },
    { frames: [[IAC, WILL, 1, IAC, WILL, 3, 67]], screen: [67], replies: [IAC, DO, 1, IAC, DO, 3] },
    { frames: [[IAC, WILL, 1], [IAC, WILL, 1]], screen: [], replies: [IAC, DO, 1] },
    { frames: [[IAC, WILL, 24]], screen: [], replies: [IAC, DONT, 24] },
    { frames: [[IAC, DO, 31, IAC, DO, 31]], screen: [], replies: [IAC, WONT, 31] },
    { frames: [[IAC, WILL, 0, IAC, DO, 0, IAC, DO, 3]], screen: [],
      replies: [IAC, DO, 0, IAC, WILL, 0, IAC, WILL, 3] },  // 8-bit both ways
    { frames: [[IAC, WONT, 1, IAC, DONT, 3, 68]], screen: [68], replies: [] },
    { frames: [[IAC, IAC, 0xe2]], screen: [IAC, 0xe2], replies: [] },
    { frames: [[69, IAC], [WILL], [3, 70]], screen: [69, 70], replies: [IAC, DO, 3] },
    { frames: [[IAC, SB, 24, 1, IAC, IAC, 2, IAC, SE, 71]], screen: [71], replies: [] },
    { frames: [[IAC, 241, 72, IAC, 249]], screen: [72], replies: [] },  // NOP, GA
  ];
  for (const { frames, screen, replies } of cases) {
    const filter = makeTelnetFilter();
    const got = { screen: [], replies: [] };
    for (const frame of frames) {
      const out = filter(Uint8Array.from(frame));
      got.screen.push(...out.screen);
      got.replies.push(...out.replies);
    }
    assert.deepEqual(got, { screen, replies }, JSON.stringify(frames));
  }
});

test("keys go out as telnet bytes and the bridge is the page's own host", () => {
  assert.deepEqual([...keysToTelnet("y\r")], [121, 13, 0]);
  assert.deepEqual([...keysToTelnet("\x1b[A")], [27, 91, 65]);
  assert.deepEqual([...keysToTelnet("Ω")], [0xce, 0xa9]);
  assert.equal(bridgeAddress({ protocol: "http:", host: "127.0.0.1:6080", search: "" }),
               "ws://127.0.0.1:6080/websockify");
  assert.equal(bridgeAddress({ protocol: "https:", host: "bbs.example:443", search: "" }),
               "wss://bbs.example:443/websockify");
  assert.equal(bridgeAddress({ protocol: "http:", host: "h", search: "?ws=ws%3A%2F%2Fh%3A1%2F" }), "ws://h:1/");
});
