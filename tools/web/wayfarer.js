// The caller's side of a wayfarer node in a browser: an 80 x 25 xterm.js
// terminal on a WebSocket that a bridge (websockify) joins to the node's
// telnet listener. The node sends UTF-8 (its UTF8 parameter); this page
// speaks just enough telnet to take the node's negotiations off the screen.
"use strict";

const IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
const BINARY = 0, ECHO = 1, SGA = 3;

// Splits the bytes a telnet server sends into screen bytes and the answers
// owed to its negotiations. Keeps its state between calls, so a command cut
// between two frames is still understood. Each option is answered once:
// the server may echo, suppress go-ahead and send 8-bit data (WILL answered
// with DO), this page suppresses go-ahead and sends 8-bit data (DO answered
// with WILL); any other option is refused (DONT, WONT).
function makeTelnetFilter() {
  let state = "data";
  let command = 0;
  const answered = new Set();
  return function filter(bytes) {
    const screen = [];
    const replies = [];
    for (const b of bytes) {
      switch (state) {
        case "data":
          if (b === IAC) state = "iac";
          else screen.push(b);
          break;
        case "iac":
          if (b === IAC) {
            screen.push(IAC);
            state = "data";
          } else if (b === WILL || b === WONT || b === DO || b === DONT) {
            command = b;
            state = "option";
          } else if (b === SB) {
            state = "sub";
          } else {
            state = "data";  // NOP, GA and the rest
          }
          break;
        case "option":
          if ((command === WILL || command === DO) && !answered.has(command * 256 + b)) {
            answered.add(command * 256 + b);
            if (command === WILL) replies.push(IAC, [BINARY, ECHO, SGA].includes(b) ? DO : DONT, b);
            else replies.push(IAC, [BINARY, SGA].includes(b) ? WILL : WONT, b);
          }
          state = "data";
          break;
        case "sub":
          if (b === IAC) state = "subiac";
          break;
        case "subiac":
          state = b === SE ? "data" : "sub";
          break;
      }
    }
    return { screen: Uint8Array.from(screen), replies: Uint8Array.from(replies) };
  };
}

// The caller's keys as telnet bytes: UTF-8, Enter as CR NUL, 0xFF doubled.
function keysToTelnet(text) {
  const bytes = [];
  for (const b of new TextEncoder().encode(text)) {
    bytes.push(b);
    if (b === 13) bytes.push(0);
    if (b === IAC) bytes.push(IAC);
  }
  return Uint8Array.from(bytes);
}

// The PC's sixteen text colours, in ANSI order.
const PC_COLOURS = {
  black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
  blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
  brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55", brightYellow: "#ffff55",
  brightBlue: "#5555ff", brightMagenta: "#ff55ff", brightCyan: "#55ffff", brightWhite: "#ffffff",
  background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa",
};

// The bridge's address: ?ws=URL, else the page's own host and port (where
// websockify serves the page and the WebSocket together).
function bridgeAddress(location) {
  const given = new URLSearchParams(location.search).get("ws");
  if (given) return given;
  return (location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/websockify";
}

async function start() {
  const status = document.getElementById("status");
  const fontFamily = '"Wayfarer Mono", monospace';
  // The terminal measures its cells once: the font must be there first.
  try {
    await Promise.all([document.fonts.load('16px "Wayfarer Mono"'),
                       document.fonts.load('bold 16px "Wayfarer Mono"')]);
  } catch (e) {
    // The browser's own monospace font then.
  }
  const term = new Terminal({
    cols: 80, rows: 25, scrollback: 0, fontFamily, fontSize: 16, lineHeight: 1,
    theme: PC_COLOURS, drawBoldTextInBrightColors: true, cursorBlink: true,
  });
  term.open(document.getElementById("terminal"));
  window.wayfarerTerminal = term;  // for the page's tests

  const socket = new WebSocket(bridgeAddress(window.location), ["binary"]);
  socket.binaryType = "arraybuffer";
  const filter = makeTelnetFilter();
  const send = (bytes) => {
    if (socket.readyState === WebSocket.OPEN && bytes.length > 0) socket.send(bytes);
  };

  // The keypad walks in every direction whether Num Lock is on or not.
  term.attachCustomKeyEventHandler((event) => {
    const digit = /^Numpad([0-9])$/.exec(event.code);
    if (!digit) return true;
    if (event.type === "keydown") send(keysToTelnet(digit[1]));
    return false;
  });
  term.onData((text) => send(keysToTelnet(text)));

  socket.onopen = () => {
    status.textContent = "Connected.";
    term.focus();
  };
  socket.onmessage = (message) => {
    const { screen, replies } = filter(new Uint8Array(message.data));
    send(replies);
    term.write(screen);
  };
  let ended = false;
  const end = (text) => {
    if (ended) return;
    ended = true;
    term.write("\x1b[0m\r\n\x1b[1;33m*** " + text + " ***\x1b[0m\x1b[?25l");
    status.textContent = text + " Reload the page to call again.";
    status.className = "ended";
    document.body.dataset.connection = "ended";
  };
  socket.onclose = () => end("The connection has ended.");
  socket.onerror = () => end("The connection failed.");
}

if (typeof module !== "undefined") {
  module.exports = { makeTelnetFilter, keysToTelnet, bridgeAddress };
} else {
  start();
}
