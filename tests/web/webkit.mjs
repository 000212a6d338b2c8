// WebKit, the engine of Safari, as Debian ships it: WebKitWebDriver
// (webkit2gtk-driver) driving the MiniBrowser of WebKitGTK, on an Xvfb
// display of the test's own, through selenium-webdriver. Each session has
// a HOME of its own, where its downloads land (HOME/Downloads), and every
// wait polls from the test's side.
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { rowsFinished, skipFile } from "./browsers.mjs";
import { rowsInPage } from "./pages.mjs";

const driverFile = "/usr/bin/WebKitWebDriver";
const xvfbFile = "/usr/bin/Xvfb";

// MiniBrowser lives in the library's own folder (that of WebKitGTK for
// GTK 3, or for GTK 4), under the machine's multiarch triplet.
function miniBrowserFile() {
    for (const lib of ["/usr/lib", "/usr/libexec"]) {
        let entries = [];
        try {
            entries = fs.readdirSync(lib);
        } catch (error) {
            continue;
        }
        for (const entry of ["", ...entries]) {
            for (const flavour of ["webkit2gtk-4.1", "webkitgtk-6.0"]) {
                const file = path.join(lib, entry, flavour, "MiniBrowser");
                if (fs.existsSync(file))
                    return file;
            }
        }
    }
    return null;
}

// Why WebKit cannot be driven here, or "" where it can.
export async function missing() {
    if (!fs.existsSync(driverFile) || miniBrowserFile() === null)
        return "WebKit's WebDriver is not installed (Debian: apt-get install webkit2gtk-driver)";
    if (!fs.existsSync(xvfbFile))
        return "Xvfb is not installed (Debian: apt-get install xvfb)";
    try {
        await import("selenium-webdriver");
    } catch (error) {
        return `selenium-webdriver is not installed: run npm ci in ${path.dirname(new URL(import.meta.url).pathname)}`;
    }
    return "";
}

// Skips the test file (or fails it in CI) unless the page was built and
// WebKit can be driven here.
export async function needPageAndWebKit(page) {
    if (!fs.existsSync(page))
        skipFile(`${page} was not built (it needs clang and lld)`);
    const reason = await missing();
    if (reason)
        skipFile(reason);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls check() (in Node) until it gives a truthy value, and gives that.
export async function poll(check, what, timeout = 60000) {
    const until = Date.now() + timeout;
    for (;;) {
        const got = await check();
        if (got)
            return got;
        if (Date.now() > until)
            throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
        await sleep(50);
    }
}

// A port nobody listens on now.
async function freePort() {
    const server = net.createServer();
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    const { port } = server.address();
    await new Promise((resolve) => server.close(resolve));
    return port;
}

// Starts an Xvfb display; resolves to {display, stop} once the server
// says which display it serves (it writes that once it is ready).
export async function startDisplay() {
    const xvfb = spawn(xvfbFile, ["-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
        { stdio: ["ignore", "ignore", "pipe", "pipe"] });
    let said = "";
    let errors = "";
    xvfb.stderr.on("data", (data) => (errors += data));
    const display = await new Promise((resolve, reject) => {
        xvfb.stdio[3].on("data", (data) => {
            said += data;
            if (said.endsWith("\n"))
                resolve(`:${said.trim()}`);
        });
        xvfb.on("exit", (code) => reject(new Error(`Xvfb ended (${code}) before it served a display: ${errors}`)));
    });
    return { display, stop: () => xvfb.kill() };
}

// A WebKit session on display: its own HOME (with Downloads/, where the
// copies land) and its own WebKitWebDriver. env adds to the browser's
// environment (LANG, LOCPATH). Resolves to {driver, home, downloads,
// quit}.
export async function startWebKit(display, { env = {}, args = [] } = {}) {
    const { Builder } = await import("selenium-webdriver");
    const home = fs.mkdtempSync(path.join(os.tmpdir(), "tovra-webkit-"));
    const downloads = path.join(home, "Downloads");
    fs.mkdirSync(downloads);
    // The downloads folder of the desktop's user folders, where WebKitGTK
    // puts a download (else in HOME itself).
    fs.mkdirSync(path.join(home, ".config"));
    fs.writeFileSync(path.join(home, ".config", "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
    const port = await freePort();
    // Without a UTF-8 locale the browser cannot take a file whose name is
    // not ASCII: the caller's environment may hold none.
    const environment = {
        ...process.env, LC_ALL: "C.UTF-8", ...env, DISPLAY: display, HOME: home,
        XDG_CONFIG_HOME: path.join(home, ".config"), XDG_DATA_HOME: path.join(home, ".local/share"),
        XDG_CACHE_HOME: path.join(home, ".cache"),
        // No session bus of its own: none to reach.
        DBUS_SESSION_BUS_ADDRESS: "disabled:", GTK_A11Y: "none", NO_AT_BRIDGE: "1", MESA_SHADER_CACHE_DISABLE: "true",
    };
    const server = spawn(driverFile, [`--port=${port}`, "--host=127.0.0.1"], { env: environment, stdio: ["ignore", "pipe", "pipe"] });
    let log = "";
    server.stdout.on("data", (data) => (log += data));
    server.stderr.on("data", (data) => (log += data));
    const ended = new Promise((resolve) => server.on("exit", resolve));
    const url = `http://127.0.0.1:${port}`;
    await poll(async () => {
        if (server.exitCode !== null)
            throw new Error(`WebKitWebDriver ended (${server.exitCode}): ${log}`);
        try {
            return (await fetch(`${url}/status`)).ok;
        } catch (error) {
            return false; // not listening yet
        }
    }, "WebKitWebDriver to listen");
    const driver = await new Builder()
        .usingServer(url)
        .withCapabilities({
            browserName: "MiniBrowser",
            "webkitgtk:browserOptions": { binary: miniBrowserFile(), args: ["--automation", ...args] },
        })
        .build();
    const quit = async () => {
        try {
            await driver.quit();
        } finally {
            server.kill();
            await ended;
            // The browser's own processes may still be closing their files.
            fs.rmSync(home, { recursive: true, force: true, maxRetries: 20 });
        }
    };
    return { driver, home, downloads, quit, log: () => log };
}

// The file name in downloads once WebKit has finished writing it: it
// writes to a partial file beside it, so the copy is whole once that is
// gone and the file has its full size.
export async function waitForDownload(downloads, name, size) {
    const file = path.join(downloads, name);
    return poll(() => {
        const partial = fs.readdirSync(downloads).some((entry) => /\.(wkdownload|download|part)$/.test(entry));
        if (partial || !fs.existsSync(file) || fs.statSync(file).size !== size)
            return null;
        return fs.readFileSync(file);
    }, `${name} to be downloaded (the folder holds: ${fs.readdirSync(downloads).join(", ")})`);
}

// Polls in the page until check (the body of a function of arg, run
// there) gives a truthy value, and gives that.
export async function waitInPage(driver, check, arg, what, timeout = 60000) {
    return poll(() => driver.executeScript(check, arg), what, timeout);
}

// Waits until the results table of the page has count finished rows and
// the page has said what became of them.
export async function waitForRows(driver, count) {
    await waitInPage(driver, rowsFinished, count, `${count} finished rows and their summary`);
}

// Each row as the player sees it (the fields of pages.mjs's rowsOf).
export async function rowsOf(driver) {
    return driver.executeScript(rowsInPage);
}

// Chooses files (paths on disk) in the file input id, as a player does in
// its dialog: the paths sent to it, one a line. Sent as one command, as
// the client's sendKeys cannot take thousands of them.
export async function choose(driver, id, files) {
    const { By } = await import("selenium-webdriver");
    const { Command, Name } = await import("selenium-webdriver/lib/command.js");
    const input = await driver.findElement(By.id(id));
    const text = files.join("\n");
    await driver.execute(new Command(Name.SEND_KEYS_TO_ELEMENT)
        .setParameter("id", await input.getId()).setParameter("text", text).setParameter("value", Array.from(text)));
}
