// The web page in a real browser: websockify serves the page and bridges its
// WebSocket to a socat listener running tools/telnet-node with UTF8, as
// docs/sysop.md sets it up; headless Chromium (puppeteer-core) logs on,
// creates a character, reaches the main menu and takes a step on the map,
// reading the terminal as xterm.js rendered it. Screenshots go to
// $WF_ARTIFACT_DIR.
//
// Environment: WF_PROGRAM (the game), WF_SOURCE_DIR, WF_WEB_PAGE (the
// assembled page), WF_ARTIFACT_DIR; WAYFARER_CHROMIUM names the browser
// (default: chromium on the PATH). Without a browser, websockify or socat
// the test is skipped, except under CI, where it fails.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

const source = process.env.WF_SOURCE_DIR;
const program = process.env.WF_PROGRAM;
const pageDir = process.env.WF_WEB_PAGE;
const artifacts = process.env.WF_ARTIFACT_DIR || os.tmpdir();
const require = createRequire(path.join(source, "tools/web/package.json"));

function onPath(name) {
  const found = spawnSync("sh", ["-c", 'command -v "$0"', name], { encoding: "utf8" });
  return found.status === 0 ? found.stdout.trim() : "";
}
const chromium = process.env.WAYFARER_CHROMIUM || onPath("chromium");
const missing = [[chromium, "chromium"], [onPath("websockify"), "websockify"], [onPath("socat"), "socat"]]
  .filter(([found]) => !found).map(([, name]) => name);
const skip = missing.length > 0 && !process.env.CI ? `not installed: ${missing.join(", ")}` : false;

// A free loopback port (another test may take it before we do: callers retry).
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Until `probe` answers true, every 50 ms, for at most `ms`.
async function until(probe, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    if (await probe()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

function connects(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1", () => { socket.destroy(); resolve(true); });
    socket.on("error", () => resolve(false));
  });
}

const children = [];
function start(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ["ignore", "pipe", "pipe"], detached: true, ...options });
  child.log = "";
  child.stdout.on("data", (d) => { child.log += d; });
  child.stderr.on("data", (d) => { child.log += d; });
  child.exited = new Promise((resolve) => child.on("exit", resolve));
  children.push(child);
  return child;
}
function stopAll() {
  for (const child of children) {
    if (child.exitCode === null && child.signalCode === null) {
      try { process.kill(-child.pid, "SIGTERM"); } catch (e) { /* gone already */ }
    }
  }
}

// Starts `command` listening on a free port given by `argsFor(port)`; tries
// other ports while the listener dies at once (its port was taken).
async function listen(command, argsFor, options = {}) {
  for (let attempt = 1; ; ++attempt) {
    const port = await freePort();
    const child = start(command, argsFor(port), options);
    const died = child.exited.then(() => "died");
    const ready = until(() => connects(port), 10000, `${command} on ${port}`).then(() => "ready");
    if ((await Promise.race([ready, died])) === "ready") return { child, port };
    if (attempt === 5) throw new Error(`${command} does not start:\n${child.log}`);
  }
}

// A game directory with the demo scenario and its player files, as
// docs/sysop.md sets one up.
function makeGameDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "wayfarer-web-"));
  fs.cpSync(path.join(source, "scenario/demo"), dir, {
    recursive: true,
    filter: (from) => !path.basename(from).startsWith(".") || from.endsWith("/demo"),
  });
  const made = spawnSync(program, ["PLAYERS", "CREATE"], { cwd: dir, encoding: "utf8", timeout: 20000 });
  assert.equal(made.status, 0, `PLAYERS CREATE: ${made.stderr}`);
  assert.ok(fs.existsSync(path.join(dir, "USER.STS")), "USER.STS was not created");
  return dir;
}

// The terminal's rows as xterm.js drew them into the page.
async function rows(page) {
  return page.$$eval(".xterm-rows > div", (divs) => divs.map((d) => d.textContent.replace(/\u00a0/g, " ")));
}
async function screenText(page) {
  return (await rows(page)).join("\n");
}
async function waitForText(page, text, ms = 15000) {
  try {
    await until(async () => (await screenText(page)).includes(text), ms, JSON.stringify(text));
  } catch (e) {
    throw new Error(`${e.message}; the screen:\n${await screenText(page)}`);
  }
}
// Types keys and waits for what they bring.
async function answer(page, keys, text) {
  await page.keyboard.type(keys);
  await waitForText(page, text);
}
// The rendered cell (1-based column and row): its character and colour.
async function cell(page, column, row) {
  return page.evaluate((column, row) => {
    const line = document.querySelectorAll(".xterm-rows > div")[row - 1];
    let at = 0;
    for (const span of line.childNodes) {
      const text = span.textContent;
      if (column - 1 < at + text.length) {
        const element = span.nodeType === 1 ? span : line;
        const style = getComputedStyle(element);
        return { char: text[column - 1 - at], color: style.color, weight: style.fontWeight };
      }
      at += text.length;
    }
    return { char: " ", color: "", weight: "" };
  }, column, row);
}
// Where the character's glyph stands, or null.
async function glyphAt(page) {
  const all = await rows(page);
  for (let r = 0; r < all.length; ++r) {
    const c = all[r].indexOf("\u03a9");
    if (c >= 0) return { column: c + 1, row: r + 1 };
  }
  return null;
}

// Headless Chromium with a fresh profile, removed when the browser closes.
async function launchBrowser() {
  const { default: puppeteer } = await import(require.resolve("puppeteer-core"));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "wayfarer-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--window-size=900,700"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");  // Chromium refuses root otherwise
  const browser = await puppeteer.launch({ executablePath: chromium, args, userDataDir: profile,
                                           headless: true, pipe: true });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

test("a caller plays the demo in Chromium through websockify", { skip, timeout: 120000 }, async () => {
  const game = makeGameDir();
  let browser;
  try {
    const node = await listen("socat", (port) => [
      `TCP-LISTEN:${port},bind=127.0.0.1,reuseaddr,fork`,
      `EXEC:${source}/tools/telnet-node -p ${program} -m 30 ${game} UTF8,nofork`,
    ], { env: { ...process.env, WAYFARER_SEED: "7" } });  // no monster on the first step
    const bridge = await listen("websockify", (port) => [
      "--web", pageDir, `127.0.0.1:${port}`, `127.0.0.1:${node.port}`,
    ]);
    browser = await launchBrowser();
    const page = await browser.newPage();
    await page.setViewport({ width: 900, height: 700 });
    await page.goto(`http://127.0.0.1:${bridge.port}/index.html`);
    await page.waitForFunction(() => document.getElementById("status").textContent === "Connected.");

    // 80 x 25, drawn in the page's font.
    assert.equal(await page.evaluate(() => window.wayfarerTerminal.cols), 80);
    assert.equal((await rows(page)).length, 25);
    assert.ok(await page.evaluate(() => document.fonts.check('16px "Wayfarer Mono"')), "the font is loaded");

    // telnet-node's log-on: a new name chooses its password.
    await waitForText(page, "Your name:");
    await answer(page, "Rowan Vale\r", "Choose a password:");
    await answer(page, "ember-7\r", "Once more:");
    await page.keyboard.type("ember-7\r");

    // The welcome and credits screens, then a new character.
    await waitForText(page, "Press any key");
    await page.keyboard.type(" ");
    await waitForText(page, "Press any key");
    await page.keyboard.type(" ");
    await waitForText(page, "Create new character");
    await answer(page, "y", "More? ([Y]/N)");  // the scenario's welcome text
    await answer(page, "y", "Please input your character's name.");
    await answer(page, "Ayla\r", "Correct?");
    await answer(page, "y", "[M]ale/[F]emale");
    await answer(page, "f", "Correct?");
    await answer(page, "y", "Please choose an alignment:");
    await answer(page, "2\r", "Bellkeeper, Correct?");
    await answer(page, "y", "Are these statistics acceptable?");
    await answer(page, "y", "Is this character acceptable?");
    await page.keyboard.type("y");
    await waitForText(page, "Choice:");

    // The main menu: its rows, a box-drawing character of CP437 art sent as
    // UTF-8, the menu's colours.
    const menu = await screenText(page);
    assert.match(menu, /Play Game/);
    assert.match(menu, /[─│┌┐└┘═║╔╗╚╝]/, "a box-drawing character");
    const playRow = (await rows(page)).findIndex((r) => r.includes("Play Game")) + 1;
    const playColumn = (await rows(page))[playRow - 1].indexOf("Play Game") + 1;
    const label = await cell(page, playColumn, playRow);
    assert.equal(label.char, "P");
    assert.notEqual(label.color, "rgb(170, 170, 170)", "the menu is not plain grey");
    fs.mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, "web-main-menu.png") });

    // Play Game: the map with the character's glyph, a step east with the
    // keypad's 6 (the same with Num Lock off: the page sends the digit).
    await page.keyboard.type("p");
    await until(async () => (await glyphAt(page)) !== null, 15000, "the map");
    const before = await glyphAt(page);
    const glyph = await cell(page, before.column, before.row);
    assert.equal(glyph.color, "rgb(255, 255, 255)", "the glyph is bright white");
    await page.keyboard.press("Numpad6");
    await until(async () => {
      const now = await glyphAt(page);
      return now && now.column === before.column + 1 && now.row === before.row;
    }, 15000, "the step east").catch(async (e) => {
      throw new Error(`${e.message} from ${JSON.stringify(before)}; the screen:\n${await screenText(page)}`);
    });
    // CP437 shading sent as UTF-8 and drawn in the page's font.
    assert.match(await screenText(page), /[░▒▓█▀▄▌▐]/, "a block character on the map");
    await page.screenshot({ path: path.join(artifacts, "web-map.png") });
    // And back west with the cursor key.
    await page.keyboard.press("ArrowLeft");
    await until(async () => {
      const now = await glyphAt(page);
      return now && now.column === before.column && now.row === before.row;
    }, 15000, "the step back west").catch(async (e) => {
      throw new Error(`${e.message}; the screen:\n${await screenText(page)}`);
    });

    // Quit: the game ends the call and the page says so.
    await page.keyboard.type("q");
    await waitForText(page, "Choice:");
    await page.keyboard.type("q");
    await page.waitForFunction(() => document.body.dataset.connection === "ended", { timeout: 15000 });
    assert.match(await page.$eval("#status", (s) => s.textContent), /The connection has ended\./);
    await waitForText(page, "*** The connection has ended. ***");
    await page.screenshot({ path: path.join(artifacts, "web-ended.png") });

    // The character was written back by the node.
    const listing = spawnSync(program, ["PLAYERS"], { cwd: game, encoding: "utf8" });
    assert.match(listing.stdout, /Rowan Vale\s+Ayla/);
  } finally {
    if (browser) await browser.close();
    stopAll();
    fs.rmSync(game, { recursive: true, force: true });
  }
});

// The README's way in: ./play --web creates the player files, starts the
// bridge and a node on loopback and prints the page's address.
test("./play --web serves the demo to a browser on this machine", { skip, timeout: 120000 }, async () => {
  const game = fs.mkdtempSync(path.join(os.tmpdir(), "wayfarer-play-web-"));
  let browser;
  try {
    const play = start(path.join(source, "play"), ["--web"], {
      env: { ...process.env, WAYFARER_PROGRAM: program, WAYFARER_GAME_DIR: game },
    });
    await until(() => /http:\/\/127\.0\.0\.1:\d+\//.test(play.log), 60000, "the address").catch((e) => {
      throw new Error(`${e.message}:\n${play.log}`);
    });
    const address = /http:\/\/127\.0\.0\.1:\d+\//.exec(play.log)[0];
    assert.ok(fs.existsSync(path.join(game, "USER.STS")), "the player files");
    browser = await launchBrowser();
    const page = await browser.newPage();
    await page.goto(address);
    await waitForText(page, "Your name:");
    await answer(page, "Mara\r", "Choose a password:");
  } finally {
    if (browser) await browser.close();
    stopAll();
    fs.rmSync(game, { recursive: true, force: true });
  }
});
