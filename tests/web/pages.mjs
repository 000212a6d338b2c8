// What the browser suites share: their set-up (arguments, cases run
// through the tool, a scratch folder, the page served on loopback, the
// browser), the page opened watched with the helpers its tests' scripts
// use (the stubbed pickers, saves whose permission answers as told), and
// its rows read back.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before } from "node:test";
import { pathToFileURL } from "node:url";
import { chromiumSandbox, downloadsInto, driverFeatures, fromThePage, lacks, launch, openWatched, suiteArgs } from "./browsers.mjs";
import { runTool } from "./saves.mjs";

// Runs the console tool on each case ({name, bytes}): what it says and
// leaves (tool), whether it repairs (fixed), and where it does, what it
// says of the repaired save (second).
export function runCases(tool, cases) {
    for (const each of cases) {
        each.tool = runTool(tool, each.name, each.bytes);
        each.fixed = each.tool.status === 0;
        if (each.fixed)
            each.second = runTool(tool, each.name, each.tool.after);
    }
}

// A browser suite's set-up. Before its cases: its arguments (see
// suiteArgs; more names its own), its cases run through the tool (see
// runCases), a scratch folder (work) with each case's bytes in inputDir
// under its name; then, once the cases start, the page served at origin
// (with routes, see servePage; served lists what was asked for) and,
// unless ownBrowsers, one browser for every case (browser). After them,
// all of it gone.
export async function pageSuite(prefix, { cases = [], routes = {}, more = [], ownBrowsers = false } = {}) {
    const args = await suiteArgs(...more);
    runCases(args.tool, cases);
    const work = fs.mkdtempSync(path.join(os.tmpdir(), `tovra-${prefix}-${args.browser}-`));
    const inputDir = path.join(work, "input");
    fs.mkdirSync(inputDir);
    for (const each of cases)
        fs.writeFileSync(path.join(inputDir, each.name), each.bytes);
    const pageBytes = fs.readFileSync(args.page);
    let server = null;
    const suite = {
        args, cases, work, inputDir, pageBytes, routes,
        fileUrl: pathToFileURL(path.resolve(args.page)).href,
        origin: null, served: null, browser: null, version: "",
        // A case that needs feature, which this browser may lack (see lacks).
        lacks: (t, feature, detail = "") => lacks(t, { name: args.browser, version: suite.version }, feature, detail),
    };
    before(async () => {
        server = await servePage(pageBytes, routes);
        suite.origin = server.origin;
        suite.served = server.served;
        if (args.browser === "chromium")
            console.log(`# chromium runs ${chromiumSandbox().said}`);
        if (!ownBrowsers)
            suite.browser = await startBrowser(suite);
    });
    after(async () => {
        await suite.browser?.close();
        server?.close();
        fs.rmSync(work, { recursive: true, force: true });
    });
    return suite;
}

// The suite's browser, launched with options (see launch), its downloads
// in folders under the suite's scratch folder.
async function startBrowser(suite, options = {}) {
    const browser = await launch(suite.args.browser, suite.work, options);
    suite.version = (await browser.version()).replace(/^[^/]*\//, "");
    console.log(`# ${suite.args.browser} ${suite.version}`);
    return browser;
}

// Runs check with a browser of the suite's own, launched with options
// (see launch), and closes it, also where check fails.
export async function withBrowser(suite, check, options = {}) {
    const browser = await startBrowser(suite, options);
    try {
        return await check(browser);
    } finally {
        await browser.close();
    }
}

// Opens url in a new page of browser (see openPage, with before and its
// args), its downloads in a folder of their own; runs check with what
// openPage gave; then checks that nothing went wrong in the page and that
// it asked for nothing but itself (loads times, over http: Firefox
// reports no request for a file:// page at all); and closes the page,
// also where check fails.
export async function withPage(browser, url, check, { before = null, args = [], loads = 1 } = {}) {
    await downloadsInto(browser);
    const opened = await openPage(browser, url, before, ...args);
    try {
        const got = await check(opened);
        assert.deepEqual(opened.problems, []);
        const network = opened.requests.filter((request) => !fromThePage(request));
        assert.deepEqual(network.filter((request) => request !== url), [], "requests other than the page");
        if (url.startsWith("http"))
            assert.deepEqual(network, Array(loads).fill(url));
        return got;
    } finally {
        await opened.page.close();
    }
}

// What some cases need of the browser, and the first version of each
// browser known to have it (see driverFeatures).
export const features = {
    ...driverFeatures,
    inPlace: {
        what: "repair in place (WebAssembly JavaScript Promise Integration and createWritable on origin-private files)",
        since: { chromium: 137, firefox: 153 },
    },
    lock: { what: "a sync access handle that keeps writables off the save", since: { chromium: 150, firefox: 153 } },
    countedReads: { what: "reads of a handle's File through Blob.prototype.arrayBuffer", since: { chromium: 150, firefox: 153 } },
    noScript: { what: "JavaScript turned off by the driver", since: { chromium: 150 } },
};

// Whether the page in page can repair a save in place.
export const canRepairInPlace = (page) => page.evaluate(() => typeof WebAssembly.Suspending === "function"
    && typeof WebAssembly.promising === "function" && typeof FileSystemFileHandle?.prototype.createWritable === "function");

// Cleared, the results offer nothing, no copy's URL stays alive, and the
// focus is back on the file input.
export async function checkClear(page) {
    await page.click("#clear");
    const cleared = await page.evaluate(() => [document.querySelectorAll("#rows tbody tr").length,
        document.getElementById("results").hidden, testing.liveURLs(), document.activeElement.id]);
    assert.deepEqual(cleared, [0, true, 0, "files"]);
}

// Serves pageBytes at / on 127.0.0.1, and each of more's paths with its
// {headers, body} (a text/html body by default). Resolves to {origin,
// served, close}: served lists every path asked for.
export async function servePage(pageBytes, more = {}) {
    const served = [];
    const html = { "content-type": "text/html; charset=utf-8" };
    const server = http.createServer((request, response) => {
        served.push(request.url);
        const answer = request.url === "/" ? { body: pageBytes } : more[request.url];
        if (answer === undefined) {
            response.writeHead(404);
            response.end();
            return;
        }
        response.writeHead(200, { ...html, ...answer.headers });
        response.end(answer.body);
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    return { origin: `http://127.0.0.1:${server.address().port}`, served, close: () => server.close() };
}

// Run in the page before its own script: testing.* for the tests' scripts
// (bytes to and from base64, saves of the origin private file system
// holding given bytes, a save whose permission calls answer as told, the
// object URLs still alive). They keep the browser's own calls, which a
// test may wrap to watch.
export function installHelpers() {
    const arrayBuffer = Blob.prototype.arrayBuffer;
    const createWritable = globalThis.FileSystemFileHandle?.prototype.createWritable;
    const bytes = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    globalThis.testing = {
        bytes,
        base64: async (blob) => btoa(String.fromCharCode(...new Uint8Array(await arrayBuffer.call(blob)))),
        async save(name, base64) {
            const handle = await (await navigator.storage.getDirectory()).getFileHandle(name, { create: true });
            const writable = await createWritable.call(handle);
            await writable.write(bytes(base64));
            await writable.close();
            return handle;
        },
        remove: async (name) => (await navigator.storage.getDirectory()).removeEntry(name),
        // A save whose permission calls answer as told ({query, request}),
        // counting the calls; once requested, a query answers as the request.
        async asking(name, base64, answers) {
            const handle = await globalThis.testing.save(name, base64);
            handle.asked = { query: 0, request: 0 };
            handle.queryPermission = async () => (++handle.asked.query, answers.query);
            handle.requestPermission = async () => {
                ++handle.asked.request;
                answers.query = answers.request;
                return answers.request;
            };
            return handle;
        },
        liveURLs: () => live.size,
    };
    // Object URLs made and not yet revoked.
    const live = new Set();
    const createObjectURL = URL.createObjectURL;
    const revokeObjectURL = URL.revokeObjectURL;
    URL.createObjectURL = (object) => {
        const url = createObjectURL(object);
        live.add(url);
        return url;
    };
    URL.revokeObjectURL = (url) => {
        live.delete(url);
        revokeObjectURL(url);
    };
}

// For openPage's before: the browser's file picker, which no test can
// answer, gives the page the handles a test puts in picks instead, so the
// page offers "Repair in place…" in any browser that can write them.
export function stubPicker() {
    globalThis.picks = [];
    window.showOpenFilePicker = async () => {
        if (globalThis.picks.length === 0)
            throw new DOMException("The user aborted a request.", "AbortError");
        return globalThis.picks.shift();
    };
}

// Opens url in a new page of browser, the helpers installed and then
// before (run with args) where given, and records every request; any
// request but the page itself is refused. Resolves to {page, requests,
// problems} (see openWatched).
export async function openPage(browser, url, before = null, ...args) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(installHelpers);
    if (before !== null)
        await page.evaluateOnNewDocument(before, ...args);
    return { page, ...(await openWatched(page, url)) };
}

// For openPage's before: the folder picker gives the origin private
// folder named in folderPicks, and the handles' permissions act as a real
// folder's do: read granted by the picker, each granted for this visit
// alone once asked, and answered as permissions.answers says; a folder's
// files share its permissions. Every question is counted, by mode.
export function stubFolderPicker() {
    globalThis.folderPicks = [];
    const granted = { read: "prompt", readwrite: "prompt" };
    globalThis.permissions = { answers: { read: "granted", readwrite: "granted" }, asked: { read: 0, readwrite: 0 } };
    window.showDirectoryPicker = async () => {
        const name = globalThis.folderPicks.shift();
        if (name === undefined)
            throw new DOMException("The user aborted a request.", "AbortError");
        granted.read = "granted";
        return (await navigator.storage.getDirectory()).getDirectoryHandle(name);
    };
    const state = (mode) => (mode === "read" && granted.readwrite === "granted" ? "granted" : granted[mode]);
    FileSystemHandle.prototype.queryPermission = async ({ mode = "read" } = {}) => state(mode);
    FileSystemHandle.prototype.requestPermission = async ({ mode = "read" } = {}) => {
        ++globalThis.permissions.asked[mode];
        if (state(mode) !== "granted")
            granted[mode] = globalThis.permissions.answers[mode];
        return state(mode);
    };
}

// The folder name of the origin private file system, holding files
// ({path, bytes}, a path under the folder).
export async function makeFolder(page, name, files) {
    await page.evaluate(async (name, list) => {
        const root = await (await navigator.storage.getDirectory()).getDirectoryHandle(name, { create: true });
        for (const { path, base64 } of list) {
            const parts = path.split("/");
            let folder = root;
            for (const part of parts.slice(0, -1))
                folder = await folder.getDirectoryHandle(part, { create: true });
            const handle = await folder.getFileHandle(parts.at(-1), { create: true });
            const writable = await handle.createWritable();
            await writable.write(testing.bytes(base64));
            await writable.close();
        }
    }, name, files.map((each) => ({ path: each.path, base64: each.bytes.toString("base64") })));
}

// Chooses the folder name of dir in the page's folder input, holding the
// files at paths (under the folder). The driver cannot choose a folder in
// Firefox (its setFiles takes files alone): it chooses the folder's files,
// each read from disk by the browser, and each File's path under the
// folder is given as the browser's folder dialog gives it (the files'
// names differ, each from every other).
export async function chooseFolderFiles(page, dir, name, paths) {
    await page.evaluate((relative) => {
        const own = Object.getOwnPropertyDescriptor(File.prototype, "webkitRelativePath").get;
        Object.defineProperty(File.prototype, "webkitRelativePath", {
            get() {
                return relative[this.name] ?? own.call(this);
            },
        });
    }, Object.fromEntries(paths.map((each) => [each.split("/").at(-1), `${name}/${each}`])));
    await (await page.$("#folder-files")).uploadFile(...paths.map((each) => path.join(dir, name, each)));
}

// Each row as the player sees it: name, the tool's message (as printed,
// and its language), what it means, status, what became of it, whether it
// offers a repaired copy, and its cells' texts (the message's, or the
// cell's where there is none yet), in that order (name, message, status,
// what became of it) whatever the order of the columns.
// Each row as the player sees it, read in the page (for any driver).
export function rowsInPage() {
    return Array.from(document.querySelectorAll("#rows tbody tr"), (tr) => {
        const [save, message, status, fate] = ["save", "message", "status", "fate"].map((name) => tr.querySelector(`td.${name}`));
        return {
            name: save.textContent,
            message: message.querySelector("samp").textContent,
            messageLang: message.querySelector("samp").lang,
            means: message.querySelector(".means").textContent,
            status: status.textContent,
            fate: fate.textContent,
            download: tr.querySelector("button.download") !== null,
            cells: [save, message, status, fate].map((td) => td.querySelector("samp")?.textContent || td.textContent),
        };
    });
}

export async function rowsOf(page) {
    return page.evaluate(rowsInPage);
}
