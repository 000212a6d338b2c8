// What the page and language tests share: the page served on loopback,
// opened watched in a browser with the helpers its tests' scripts use (the
// stubbed picker, saves whose permission answers as told), and its rows
// read back.
import http from "node:http";
import path from "node:path";
import { openWatched } from "./browsers.mjs";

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
export async function rowsOf(page) {
    return page.$$eval("#rows tbody tr", (trs) => trs.map((tr) => {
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
    }));
}
