// The saves folder where the world gets in the way, in a real headless
// browser: a page opened from the disk, which must keep no folder that any
// other local file could read; site data blocked; the browser refusing its
// folder picker; a folder gone since its check; Chromium's own .crswap
// copies beside a save; a large save's check stopped by "Clear the
// results"; and a thousand rows, their count as English writes it and the
// groups not drawn yet as tall as those drawn.
//
//   node saves_folder_test.mjs --browser chromium|firefox --page tovra.html --tool tovra --out DIR
//
// Exits 77 (skipped) with the reason where a browser or the npm packages
// are missing; where CI is set, that is a failure instead.
import fs from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { defect, layout, save } from "./saves.mjs";
import { waitForRows, waitInPage } from "./browsers.mjs";
import { chooseFolderFiles, makeFolder, openPage, pageSuite, rowsOf, stubFolderPicker, withBrowser } from "./pages.mjs";

const bugged = { name: "SAVE5.DAT", bytes: save(9000, 2, 0) };
// What Chromium leaves beside a save whose write in place never ended: a
// copy of its bytes, bug and all.
const swap = { name: "SAVE5.DAT.crswap", bytes: save(9000, 2, 0) };
const notes = { name: "notes.txt", bytes: Buffer.from("slot one\n") };

const suite = await pageSuite("saves-folder", { cases: [bugged, swap, notes] });
const { args, work, inputDir } = suite;

const visible = (page, id) => page.$eval(`#${id}`, (element) => element.checkVisibility());
const textOf = (page, id) => page.$eval(`#${id}`, (element) => element.textContent);
const othersOf = (page) => page.$$eval("#others-list li", (items) => items.map((item) => item.textContent));

// For openPage's before, where the page can have no folder of the origin
// private file system (a page from the disk, site data blocked): the
// folder picker gives a folder of files the test put in fakeFolders[name]
// ({name, base64}). The folder is an object of the test's, its files real
// Files; what the page keeps of it is what any folder handle would give
// IndexedDB (its kind and name: its calls are its class's).
function stubFakeFolderPicker() {
    globalThis.fakeFolders = {};
    globalThis.folderPicks = [];
    const filesOf = new WeakMap();
    class Folder {
        constructor(name) {
            this.kind = "directory";
            this.name = name;
            filesOf.set(this, fakeFolders[name].map(({ name, base64 }) => new File([testing.bytes(base64)], name)));
        }

        async *values() {
            for (const file of filesOf.get(this))
                yield { kind: "file", name: file.name, getFile: async () => file };
        }
    }
    window.showDirectoryPicker = async () => {
        const name = globalThis.folderPicks.shift();
        if (name === undefined)
            throw new DOMException("The user aborted a request.", "AbortError");
        return new Folder(name);
    };
}

const fakeFolder = (page, name, files) => page.evaluate((name, list) => {
    fakeFolders[name] = list;
    folderPicks.push(name);
}, name, files.map((each) => ({ name: each.name, base64: each.bytes.toString("base64") })));

describe(`the saves folder where the world gets in the way, in ${args.browser}`, { timeout: 240000 }, () => {
    if (args.browser === "chromium") {
        it("opened from the disk: no folder kept, one kept there before removed, another local page finds nothing", async () => {
            // Chromium gives every page opened from the disk one storage:
            // a file of the test's own, in another folder, plants a folder
            // there as a page could have kept it, and reads it after.
            fs.mkdirSync(path.join(work, "elsewhere"));
            fs.mkdirSync(path.join(work, "tovra"));
            const otherPage = path.join(work, "elsewhere", "other.html");
            fs.writeFileSync(otherPage, "<!DOCTYPE html><title>another local page</title>");
            const pageFile = path.join(work, "tovra", "tovra.html");
            fs.copyFileSync(args.page, pageFile);
            const other = await suite.browser.newPage();
            await other.goto(`file://${otherPage}`);
            await other.evaluate(() => new Promise((resolve, reject) => {
                const request = indexedDB.open("tovra", 1);
                request.onupgradeneeded = () => request.result.createObjectStore("folder");
                request.onerror = () => reject(request.error);
                request.onsuccess = () => {
                    const transaction = request.result.transaction("folder", "readwrite");
                    transaction.objectStore("folder").put({ kind: "directory", name: "planted" }, "saves");
                    transaction.oncomplete = () => resolve(request.result.close());
                };
            }));

            const { page, problems } = await openPage(suite.browser, `file://${pageFile}`, stubFakeFolderPicker);
            assert.equal(await visible(page, "folder"), true);
            assert.equal(await visible(page, "how-folder-unkept"), true, "the line that says why the folder is not kept");
            assert.equal(await visible(page, "how-folder"), false);
            assert.equal(await visible(page, "again"), false, "the folder planted by another local page is not offered");
            await fakeFolder(page, "game", [bugged, notes]);
            await page.click("#folder");
            await waitForRows(page, 1);
            const [row] = await rowsOf(page);
            assert.deepEqual([row.name, row.status, row.download], [bugged.name, String(bugged.tool.status), true]);
            assert.equal(await textOf(page, "again-button"), "Check the saves in “game” again", "offered again in this visit");
            assert.equal(await visible(page, "forget"), false, "nothing kept, nothing to forget");

            // What any other local page can read of the page's storage now:
            // nothing.
            await waitInPage(other, async () => !(await indexedDB.databases()).some((each) => each.name === "tovra"),
                null, "no database of the page's left");
            assert.deepEqual(problems, []);
            await page.close();
            await other.close();
        });

        it("site data blocked: the folder not kept said on its own line, no Forget, the check's own result beside it", async () => {
            // A real block: the browser's setting that keeps every site
            // from storing data.
            const profile = path.join(work, "blocked-profile");
            fs.mkdirSync(path.join(profile, "Default"), { recursive: true });
            fs.writeFileSync(path.join(profile, "Default", "Preferences"),
                JSON.stringify({ profile: { default_content_setting_values: { cookies: 2 } } }));
            await withBrowser(suite, async (blocked) => {
                const { page, problems } = await openPage(blocked, `${suite.origin}/`, stubFakeFolderPicker);
                assert.equal(await page.evaluate(() => indexedDB.databases().then(() => "allowed", () => "refused")), "refused",
                    "the browser keeps no site data");
                assert.equal(await visible(page, "how-folder"), true);
                await fakeFolder(page, "notes", [notes]);
                await page.click("#folder");
                await waitInPage(page, () => document.getElementById("folder-status").textContent !== "", null, "what the folder holds");
                assert.equal(await textOf(page, "folder-status"), "The folder “notes” holds no save of this game.");
                assert.equal(await textOf(page, "folder-not-kept"), "This browser did not let the page keep the folder “notes”: choose it again next time.");
                assert.equal(await visible(page, "folder-not-kept"), true);
                assert.equal(await visible(page, "again-button"), true, "checked again in this visit");
                assert.equal(await visible(page, "forget"), false, "nothing kept, nothing to forget");
                assert.deepEqual(await othersOf(page), [notes.name]);
                assert.deepEqual(problems, []);
            }, { profile });
        });

        it("the folder picker refused by the browser: the folder input offered in its place", async () => {
            // Chromium refuses a picker asked for with no click of the
            // player's: the page's button clicked by a script as it loads.
            const { page, problems } = await openPage(suite.browser, `${suite.origin}/`, () => {
                window.addEventListener("load", () => document.getElementById("folder").click());
            });
            await waitInPage(page, () => document.getElementById("picker-refused").checkVisibility(), null, "the refusal said");
            assert.equal(await visible(page, "folder"), false);
            assert.equal(await visible(page, "folder-files-label"), true);
            assert.equal(await visible(page, "how-folder-files"), true);
            assert.match(await textOf(page, "how-folder-files"), /If the browser speaks of uploading the files, they are still only read here: nothing leaves this computer\.$/);
            fs.mkdirSync(path.join(inputDir, "refused"));
            for (const each of [bugged, notes])
                fs.copyFileSync(path.join(inputDir, each.name), path.join(inputDir, "refused", each.name));
            // Chromium's driver chooses a real folder in the folder input.
            await (await page.$("#folder-files")).uploadFile(path.join(inputDir, "refused"));
            await waitForRows(page, 1);
            const [row] = await rowsOf(page);
            assert.deepEqual([row.name, row.status, row.download], [bugged.name, String(bugged.tool.status), true]);
            assert.deepEqual(problems, []);
            await page.close();
        });

        it("a folder gone since its check: its rows cleared, the problem where they were, choosing the folder offered", async () => {
            const { page, problems } = await openPage(suite.browser, `${suite.origin}/`, stubFolderPicker);
            await makeFolder(page, "vanishing", [{ path: "SAVE.DAT", bytes: save(9000, 2, 4) }]);
            await page.evaluate(() => folderPicks.push("vanishing"));
            await page.click("#folder");
            await waitForRows(page, 1);
            await page.evaluate(async () => (await navigator.storage.getDirectory()).removeEntry("vanishing", { recursive: true }));
            await page.click("#again-button");
            await waitInPage(page, () => document.getElementById("folder-status").textContent !== "", null, "what became of the folder");
            assert.equal(await textOf(page, "folder-status"),
                "The folder “vanishing” is no longer there: it was moved, renamed or deleted. Choose it again.");
            assert.equal(await page.$$eval("#rows tbody tr", (rows) => rows.length), 0, "the earlier check's rows are gone");
            assert.equal(await visible(page, "results"), false);
            assert.equal(await visible(page, "again-button"), false, "a folder that is gone is not offered to check again");
            assert.equal(await page.evaluate(() => document.activeElement.id), "folder");
            // The problem stands where the results were: past every control.
            assert.equal(await page.evaluate(() => {
                const status = document.getElementById("folder-status");
                return status.compareDocumentPosition(document.getElementById("controls")) === Node.DOCUMENT_POSITION_PRECEDING
                    && status.nextElementSibling.id;
            }), "results");
            await page.click("#forget");
            assert.deepEqual(problems, []);
            await page.close();
        });
    }

    it("Chromium's .crswap copy beside a save: never a row, counted with the files that are not saves, left as it is", async () => {
        let page;
        let problems;
        if (args.browser === "chromium") {
            ({ page, problems } = await openPage(suite.browser, `${suite.origin}/`, stubFolderPicker));
            await makeFolder(page, "swapped", [bugged, swap, notes].map((each) => ({ path: each.name, bytes: each.bytes })));
            await page.evaluate(() => {
                permissions.answers.readwrite = "denied";
                folderPicks.push("swapped");
            });
            await page.click("#folder");
            await waitInPage(page, () => document.getElementById("allow").checkVisibility(), null, "the Allow button");
            await page.click("#allow-button");
        } else {
            ({ page, problems } = await openPage(suite.browser, `${suite.origin}/`));
            fs.mkdirSync(path.join(inputDir, "swapped"));
            for (const each of [bugged, swap, notes])
                fs.copyFileSync(path.join(inputDir, each.name), path.join(inputDir, "swapped", each.name));
            await chooseFolderFiles(page, inputDir, "swapped", [bugged.name, swap.name, notes.name]);
        }
        await waitForRows(page, 1);
        const rows = await rowsOf(page);
        assert.deepEqual(rows.map((row) => [row.name, row.status]), [[bugged.name, String(bugged.tool.status)]]);
        assert.equal(await textOf(page, "others-count"), "2 files are not saves of this game");
        assert.deepEqual(await othersOf(page), [swap.name, notes.name]);
        const left = args.browser === "chromium"
            ? Buffer.from(await page.evaluate(async () => {
                const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle("swapped");
                return testing.base64(await (await folder.getFileHandle("SAVE5.DAT.crswap")).getFile());
            }), "base64")
            : fs.readFileSync(path.join(inputDir, "swapped", swap.name));
        assert.ok(left.equals(swap.bytes), "the browser's copy untouched");
        assert.deepEqual(problems, []);
        await page.close();
    });

    it("Clear the results stops a large save's check: the next save chosen does not wait for it", async () => {
        // A save too large to be read whole (a sparse file on disk, bugged),
        // its pieces read through the File's stream: the test counts the
        // bytes each stream gives, and changes nothing.
        const large = path.join(inputDir, "LARGE.DAT");
        const size = 4 * 1024 * 1024 * 1024; // seconds of reading, however fast the machine
        fs.writeFileSync(large, save(9000, 2, 0));
        fs.truncateSync(large, size);
        const { page, problems } = await openPage(suite.browser, `${suite.origin}/`, () => {
            globalThis.streamed = 0;
            const read = ReadableStreamDefaultReader.prototype.read;
            ReadableStreamDefaultReader.prototype.read = async function () {
                const got = await read.call(this);
                globalThis.streamed += got.value?.length || 0;
                return got;
            };
        });
        await (await page.$("#files")).uploadFile(large);
        // Cleared while its pieces are read, in the one task that sees the
        // row still being checked.
        assert.equal(await waitInPage(page, () => {
            const row = document.querySelector("#rows tbody tr");
            if (globalThis.streamed === 0 || row === null)
                return false;
            const checking = row.querySelector("td.status").textContent === "";
            document.getElementById("clear").click();
            return checking ? "cleared while checking" : "checked before the clear";
        }, null, "the large save's pieces being read"), "cleared while checking");
        await (await page.$("#files")).uploadFile(path.join(inputDir, bugged.name));
        await waitForRows(page, 1);
        assert.equal((await rowsOf(page))[0].name, bugged.name);
        const streamed = await page.evaluate(() => globalThis.streamed);
        assert.ok(streamed < size, `the large save read no further once cleared (${streamed} of ${size} bytes read)`);
        const head = Buffer.alloc(16);
        const handle = fs.openSync(large, "r");
        fs.readSync(handle, head, 0, 16, layout - 8);
        fs.closeSync(handle);
        assert.equal(head[8], 2);
        assert.equal(head[defect - layout + 8], 0, "the large save left as it was");
        assert.equal(fs.statSync(large).size, size);
        fs.rmSync(large);
        assert.deepEqual(problems, []);
        await page.close();
    });

    it("a thousand saves: their count written as English writes it, the rows not drawn yet as tall as those drawn", async () => {
        const dir = path.join(work, "thousand");
        fs.mkdirSync(dir);
        const healthy = save(9000, 2, 4);
        const names = Array.from({ length: 1000 }, (_, index) => `SAVE${String(index).padStart(4, "0")}.DAT`);
        for (const name of names)
            fs.writeFileSync(path.join(dir, name), healthy);
        const { page, problems } = await openPage(suite.browser, `${suite.origin}/`);
        await (await page.$("#files")).uploadFile(...names.map((name) => path.join(dir, name)));
        await waitForRows(page, names.length);
        await waitInPage(page, () => document.getElementById("announce").textContent !== "", null, "the summary");
        assert.equal(await textOf(page, "announce"), "1,000 saves checked: 1,000 without the bug. The results are in the table.");
        // The table's height as estimated, then once every group has been
        // drawn (each keeps the height it was drawn at).
        const estimated = await page.evaluate(() => document.getElementById("rows").getBoundingClientRect().height);
        const drawn = await page.evaluate(async () => {
            const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
            for (const body of document.getElementById("rows").tBodies) {
                body.scrollIntoView();
                await frame();
            }
            window.scrollTo(0, 0);
            await frame();
            return document.getElementById("rows").getBoundingClientRect().height;
        });
        assert.ok(Math.abs(estimated - drawn) < 0.05 * drawn, `estimated ${estimated} px, drawn ${drawn} px`);
        assert.deepEqual(problems, []);
        await page.close();
    });
});
