// Debian's headless Chromium and Firefox, driven by puppeteer-core (which
// downloads no browser): used by the browser tests, the release check and
// the benchmark.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";

const executables = { chromium: ["/usr/bin/chromium"], firefox: ["/usr/bin/firefox-esr", "/usr/bin/firefox"] };
const packages = { chromium: "chromium", firefox: "firefox-esr" };

// Why the browser cannot be driven here, or "" where it can.
export async function missing(name) {
    if (!(name in executables))
        throw new Error(`the browser must be chromium or firefox, not ${name}`);
    if (!executables[name].some((file) => fs.existsSync(file)))
        return `${name} is not installed (Debian: apt-get install ${packages[name]})`;
    try {
        await import("puppeteer-core");
    } catch (error) {
        return `puppeteer-core is not installed: run npm ci in ${path.dirname(new URL(import.meta.url).pathname)}`;
    }
    return "";
}

// Whether what cannot run here must fail rather than be skipped: where CI
// is set to anything but "", "0" or "false", as tests/support.h's
// everything_must_run says (and skip_rule_test checks), nothing may be
// skipped that can be had (expected false for what this browser cannot be
// asked to have). The one rule of the browser tests' skips.
export function mustRun(expected = true) {
    const ci = process.env.CI;
    return ci !== undefined && !["", "0", "false"].includes(ci) && expected;
}

// What a case may need of the browser that a browser can lack, and the
// first version of each browser known to have it (where it shipped, else
// the oldest these tests passed on): from that version on, a browser
// without it fails in CI.
export const driverFeatures = {
    viewport: { what: "a viewport set by the driver (screen orientation override)", since: { chromium: 150, firefox: 153 } },
};

// A case that needs feature, where browser (its name and version) lacks
// it: skipped (t.skip) with the reason, or in CI a failure where this
// version should have it.
export function lacks(t, browser, feature, detail = "") {
    const reason = `${browser.name} ${browser.version} lacks ${feature.what}${detail ? `: ${detail.split("\n")[0]}` : ""}`;
    const since = feature.since[browser.name];
    if (mustRun(since !== undefined && parseInt(browser.version, 10) >= since))
        throw new Error(`${reason}, which it has from version ${since} on`);
    console.log(`# skipped: ${reason}`);
    t.skip(reason);
}

// For a test file that cannot run at all: reported as skipped (exit 77,
// which CTest reads so), or, in CI, failed.
export function skipFile(reason) {
    if (mustRun()) {
        console.error(`FAILED (CI is set, so nothing may be skipped): ${reason}`);
        process.exit(1);
    }
    console.log(`SKIPPED: ${reason}`);
    process.exit(77);
}

// A browser suite's arguments (--browser, --page, --tool, --out and the
// string options named in more), once the test file is known to be able
// to run: it is skipped unless the page was built and the browser can be
// driven here.
export async function suiteArgs(...more) {
    const names = ["browser", "page", "tool", "out", ...more];
    const { values } = parseArgs({ options: Object.fromEntries(names.map((name) => [name, { type: "string" }])) });
    await needPageAndBrowser(values.page, values.browser);
    return values;
}

// Skips the test file unless the page was built and the browser can be
// driven here.
async function needPageAndBrowser(page, browser) {
    if (!fs.existsSync(page))
        skipFile(`${page} was not built (it needs clang and lld)`);
    const reason = await missing(browser);
    if (reason)
        skipFile(reason);
}

// data: and blob: URLs come out of the page itself (its icon, the repaired
// copies), so they reach no network; Firefox reports them as requests.
export const fromThePage = (url) => url.startsWith("data:") || url.startsWith("blob:");

// Opens url in page, which may ask for nothing but itself and what it
// makes of its own: every other request is refused. Returns every request
// the page made, and what went wrong (a refused request, a dialog, a
// script error), as lines.
export async function openWatched(page, url) {
    const requests = [];
    const problems = [];
    await page.setRequestInterception(true);
    page.on("request", (request) => {
        const wanted = request.url();
        requests.push(wanted);
        if (wanted === url || fromThePage(wanted)) {
            request.continue();
        } else {
            problems.push(`a request for ${wanted}`);
            request.abort();
        }
    });
    page.on("dialog", async (dialog) => {
        problems.push(`a dialog opened: ${dialog.message()}`);
        await dialog.dismiss();
    });
    page.on("pageerror", (error) => problems.push(`script error: ${error.message}`));
    await page.goto(url, { waitUntil: "load" });
    return { requests, problems };
}

// Chromium's setuid sandbox helper (Debian: chromium-sandbox).
const sandboxHelper = "/usr/lib/chromium/chrome-sandbox";

// Whether Chromium runs here with its sandbox, and why: {sandbox, said}.
// It needs user namespaces (not in a chroot, nor in many containers) or
// its setuid helper; as root it refuses to run with one at all. Without
// a sandbox only where none can be had.
export function chromiumSandbox() {
    if (process.getuid && process.getuid() === 0)
        return { sandbox: false, said: "without its sandbox: it refuses one as root" };
    const namespaces = spawnSync("unshare", ["--user", "--map-root-user", "true"], { stdio: "ignore" });
    if (namespaces.status === 0)
        return { sandbox: true, said: "with its sandbox, in user namespaces" };
    let helper = null;
    try {
        helper = fs.statSync(sandboxHelper);
    } catch (error) {
        // not installed
    }
    if (helper !== null && helper.uid === 0 && (helper.mode & 0o4000) !== 0)
        return { sandbox: true, said: `with its sandbox, through the setuid ${sandboxHelper}` };
    return {
        sandbox: false,
        said: `without its sandbox: no user namespaces here, and no setuid ${sandboxHelper} (Debian: apt-get install chromium-sandbox)`,
    };
}

// Launches the browser, headless, offline as far as it can be, its
// downloads watched (see watchDownloads) and going to folders made under
// the folder downloads. script: false turns the pages' JavaScript off
// (Firefox only: Chromium turns it off page by page). With language (a
// tag such as "de-AT"), the browser's languages are that one alone; with
// dark, Firefox shows pages in the dark colour scheme (Chromium switches
// page by page). With profile (Chromium only), the browser runs in that
// profile folder, as its settings there say.
export async function launch(name, downloads, { script = true, language = null, dark = false, profile = null } = {}) {
    const puppeteer = (await import("puppeteer-core")).default;
    // Without a UTF-8 locale the browser cannot take a file whose name is
    // not ASCII: the caller's environment may hold none, so set one.
    const env = { ...process.env, LC_ALL: "C.UTF-8" };
    const executablePath = executables[name].find((file) => fs.existsSync(file));
    if (name === "chromium") {
        const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync"];
        if (!chromiumSandbox().sandbox)
            args.push("--no-sandbox");
        // Headless, --lang alone leaves navigator.languages English.
        if (language !== null)
            args.push(`--lang=${language}`, `--accept-lang=${language}`);
        // puppeteer gives each launch a fresh profile (--user-data-dir)
        // unless one is given.
        const browser = await puppeteer.launch({ executablePath, headless: true, args, env, ...(profile === null ? {} : { userDataDir: profile }) });
        await watchDownloads(browser, name, downloads);
        return browser;
    }
    const browser = await puppeteer.launch({
        browser: "firefox", // over WebDriver BiDi
        executablePath,
        headless: true,
        env,
        extraPrefsFirefox: {
            "browser.download.dir": downloads,
            "browser.download.folderList": 2,
            "browser.download.useDownloadDir": true,
            "browser.download.always_ask_before_handling_new_types": false,
            "javascript.enabled": script,
            ...(language === null ? {} : { "intl.accept_languages": language }),
            ...(dark ? { "layout.css.prefers-color-scheme.content-override": 0 } : {}),
        },
    });
    await watchDownloads(browser, name, downloads);
    return browser;
}

// What each browser says of its downloads, by browser (see watchDownloads).
const watched = new WeakMap();

// Watches browser's downloads as the browser reports them: Chromium's
// Browser.downloadWillBegin and Browser.downloadProgress (over CDP),
// Firefox's browsingContext.downloadWillBegin and downloadEnd (over
// WebDriver BiDi, whose browsingContext events puppeteer subscribes to).
// A download is done when the browser says it is complete, and only then
// read. Each folder it is sent to (downloadsInto) starts afresh: what
// began before is no case's any more.
async function watchDownloads(browser, name, root) {
    // Each download as the browser reported it, in the order they began;
    // an id (Chromium's guid, Firefox's URL) names it until it ends.
    const state = { root, folder: null, entries: [], changed: () => {} };
    const begun = (id, suggested) => {
        state.entries.push({ id, suggested, file: null, status: "in progress", taken: false });
        state.changed();
    };
    const ended = (id, status, file) => {
        const entry = state.entries.find((each) => each.id === id && each.status === "in progress");
        if (entry !== undefined)
            Object.assign(entry, { status, file: file ?? null });
        state.changed();
    };
    if (name === "chromium") {
        const session = await browser.target().createCDPSession();
        session.on("Browser.downloadWillBegin", (event) => begun(event.guid, event.suggestedFilename));
        session.on("Browser.downloadProgress", (event) => {
            if (event.state !== "inProgress")
                ended(event.guid, event.state === "completed" ? "complete" : event.state, event.filePath);
        });
        state.send = (folder) => session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: folder, eventsEnabled: true });
    } else {
        // Firefox names a download by its URL alone (the page makes a blob:
        // URL anew for each copy).
        const connection = browser.connection;
        connection.on("browsingContext.downloadWillBegin", (event) => begun(event.url, event.suggestedFilename));
        connection.on("browsingContext.downloadEnd", (event) => ended(event.url, event.status, event.filepath));
        state.send = async (folder) => {
            try {
                await connection.send("browser.setDownloadBehavior", { downloadBehavior: { type: "allowed", destinationFolder: folder } });
            } catch (error) {
                throw new Error(`this Firefox cannot be given a downloads folder over WebDriver BiDi: ${error.message}`);
            }
        };
    }
    watched.set(browser, state);
    await downloadsInto(browser);
}

// Sends browser's downloads to a new folder of their own, under the one
// given at launch, and forgets what began before. Returns the folder.
export async function downloadsInto(browser) {
    const state = watched.get(browser);
    const folder = fs.mkdtempSync(path.join(state.root, "downloads-"));
    await state.send(folder);
    state.entries = [];
    state.folder = folder;
    return folder;
}

// Waits, up to timeout ms, until the browser reports its next download
// complete (the one that began first of those not yet taken), and
// resolves to it: {suggested, file}. A download canceled or failed fails.
async function nextDownload(browser, what, timeout = 60000) {
    const state = watched.get(browser);
    const waiting = () => state.entries.find((entry) => !entry.taken);
    let timer;
    try {
        await new Promise((resolve, reject) => {
            timer = setTimeout(() => reject(new Error(`timed out after ${timeout} ms waiting for ${what}; the browser reported: `
                + `${JSON.stringify(state.entries)}`)), timeout);
            state.changed = () => {
                const entry = waiting();
                if (entry !== undefined && entry.status !== "in progress")
                    resolve();
            };
            state.changed();
        });
    } finally {
        clearTimeout(timer);
        state.changed = () => {};
    }
    const entry = waiting();
    entry.taken = true;
    if (entry.status !== "complete")
        throw new Error(`${what}: the browser reported the download of ${entry.suggested} ${entry.status}`);
    return entry;
}

// The bytes of the next download that page's browser completes, which
// must be the file name in the case's downloads folder (with no partial
// file left beside it); the file is then removed, so that the same name
// downloaded again is not renamed.
export async function downloaded(page, name) {
    const browser = page.browser();
    const entry = await nextDownload(browser, `the download of ${name}`);
    const { folder } = watched.get(browser);
    const left = fs.readdirSync(folder).filter((file) => file !== path.basename(entry.file));
    if (entry.file !== path.join(folder, name) || left.length > 0)
        throw new Error(`${name} was not what the browser downloaded: it wrote ${entry.file}, and the folder holds ${left.join(", ") || "nothing else"}`);
    const bytes = fs.readFileSync(entry.file);
    fs.rmSync(entry.file);
    return bytes;
}

// Checks that page has started no download since its browser's downloads
// last got a folder (or those begun since were taken): a marker
// downloaded from the page after all it did must be the only download the
// browser began. what says what fails where one did.
export async function noDownload(page, what = "nothing was downloaded") {
    const marker = "no-download-before-this.txt";
    await page.evaluate((marker) => {
        const link = document.createElement("a");
        link.href = `data:text/plain,${Date.now()}-${Math.random()}`; // a URL of its own
        link.download = marker;
        link.click();
    }, marker);
    const browser = page.browser();
    const entry = await nextDownload(browser, "the marker download");
    const others = watched.get(browser).entries.filter((each) => each !== entry && !each.taken);
    if (entry.suggested !== marker || others.length > 0)
        throw new Error(`${what}, but the page downloaded ${entry.suggested !== marker ? entry.suggested : others.map((each) => each.suggested).join(", ")}`);
    fs.rmSync(entry.file);
}

// Polls from the test's side until check (run in the page, with arg)
// returns a truthy value, and gives that value. No wait helper of the
// driver: those build the check inside the page with Function(), which
// the page's Content-Security-Policy forbids in some browsers. The wait is
// long: a fresh machine that builds beside the tests makes a browser slow,
// and a page that hangs still fails.
export async function waitInPage(page, check, arg, what, timeout = 60000) {
    const until = Date.now() + timeout;
    for (;;) {
        const got = await page.evaluate(check, arg);
        if (got)
            return got;
        if (Date.now() > until)
            throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// Waits until the results table of the page has count finished rows and
// the page has said what became of them (its summary, which it writes
// once the rows show it).
export function rowsFinished(count) {
    const rows = document.querySelectorAll("#rows tbody tr");
    return rows.length === count && Array.from(rows).every((row) => row.querySelector("td.status").textContent !== "")
        && document.getElementById("announce").textContent !== "";
}

export async function waitForRows(page, count) {
    await waitInPage(page, rowsFinished, count, `${count} finished rows and their summary`);
}
