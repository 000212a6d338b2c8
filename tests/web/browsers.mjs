// Debian's headless Chromium and Firefox, driven by puppeteer-core (which
// downloads no browser): used by the browser tests, the release check and
// the benchmark.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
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

// Whether what cannot run here must fail rather than be skipped: in CI,
// where nothing may be skipped that can be had (expected false for what
// this browser cannot be asked to have). The one rule of the browser
// tests' skips.
export function mustRun(expected = true) {
    return process.env.CI !== undefined && expected;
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

// A scratch folder for a test file: downloads/ for the browser's
// downloads, and input/ holding each case's bytes under its name.
export function scratchFolders(prefix, cases) {
    const work = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
    const downloads = path.join(work, "downloads");
    const inputDir = path.join(work, "input");
    fs.mkdirSync(downloads);
    fs.mkdirSync(inputDir);
    for (const each of cases)
        fs.writeFileSync(path.join(inputDir, each.name), each.bytes);
    return { work, downloads, inputDir };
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

// Launches the browser, headless, offline as far as it can be, with its
// downloads going to the folder downloads. script: false turns the pages'
// JavaScript off (Firefox only: Chromium turns it off page by page). With
// language (a tag such as "de-AT"), the browser's languages are that one
// alone; with dark, Firefox shows pages in the dark colour scheme
// (Chromium switches page by page).
export async function launch(name, downloads, { script = true, language = null, dark = false } = {}) {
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
        // puppeteer gives each launch a fresh profile (--user-data-dir).
        const browser = await puppeteer.launch({ executablePath, headless: true, args, env });
        const session = await browser.target().createCDPSession();
        await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
        return browser;
    }
    return puppeteer.launch({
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
}

// The file name, in downloads, once the browser has finished writing it.
export async function waitForDownload(downloads, name) {
    const file = path.join(downloads, name);
    for (let tries = 0; tries < 200; ++tries) {
        const partial = fs.readdirSync(downloads).some((entry) => /\.(crdownload|part)$/.test(entry));
        if (fs.existsSync(file) && !partial)
            return fs.readFileSync(file);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error(`${name} was not downloaded; the folder holds: ${fs.readdirSync(downloads).join(", ")}`);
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

// Waits until the results table of the page has count finished rows.
export async function waitForRows(page, count) {
    await waitInPage(page, (count) => {
        const rows = document.querySelectorAll("#rows tbody tr");
        return rows.length === count && Array.from(rows).every((row) => row.querySelector("td.status").textContent !== "");
    }, count, `${count} finished rows`);
}
