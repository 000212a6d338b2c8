// The saves folder in a real headless browser: in Chromium, the folder
// picker answered with a folder of the origin private file system, its
// handle kept across visits, the one question for leave to write, and a
// folder gone or refused; in Firefox, the folder input. Every row and every
// byte left must be the console tool's own.
//
//   node folder_test.mjs --browser chromium|firefox --page tovra.html --tool tovra --out DIR
//
// Exits 77 (skipped) with the reason where a browser or the npm packages
// are missing; where CI is set, that is a failure instead.
import fs from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { defect, layout, save, shown } from "./saves.mjs";
import { downloaded, waitForRows, waitInPage } from "./browsers.mjs";
import { chooseFolderFiles, makeFolder, pageSuite, rowsOf, runCases, stubFolderPicker, withPage } from "./pages.mjs";

const suite = await pageSuite("folder");
const { args, inputDir } = suite;

// A saves folder: saves of each kind, files that are not saves, a slot
// subfolder whose save is checked, and a deeper folder that is not read.
const files = [
    { path: "SAVE1.DAT", bytes: save(9000, 2, 0) },
    { path: "healthy.sav", bytes: save(9000, 2, 4) },
    { path: "odd.sav", bytes: save(9000, 2, 13) },
    { path: "ends-at-layout.sav", bytes: save(defect, 2) },
    { path: "readme.txt", bytes: Buffer.from("Saves go here.\n") },
    { path: "short.sav", bytes: save(layout, 2) },
    { path: "other-game.sav", bytes: save(9000, 13, 0) },
    { path: "slot1/SAVE2.DAT", bytes: save(9000, 2, 0) },
    { path: "slot1/notes.txt", bytes: Buffer.from("slot one\n") },
    { path: "slot1/deeper/SAVE3.DAT", bytes: save(9000, 2, 0) },
];
for (const each of files)
    each.name = path.basename(each.path);
runCases(args.tool, files);
// What the page must make of them: the folder's own files first, each
// folder's in name order; the deeper folder left out.
const byName = (a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0);
const depth = (each) => each.path.split("/").length;
const read = files.filter((each) => depth(each) <= 2).sort((a, b) => depth(a) - depth(b) || byName(a, b));
const saves = read.filter((each) => each.bytes.length > layout && each.bytes[layout] === 2);
const others = read.filter((each) => !saves.includes(each)).map((each) => each.path);
// A save's name as its row shows it: with its subfolder, where it has one.
const shownName = (each) => (depth(each) === 1 ? each.name : `${each.name}in the folder “${path.dirname(each.path)}”`);
const bugged = saves.filter((each) => each.tool.status === 0);
assert.ok(bugged.length === 2 && others.length === 4, "the folder has saves to repair and files to leave out");

for (const each of files) {
    fs.mkdirSync(path.join(inputDir, "game", path.dirname(each.path)), { recursive: true });
    fs.writeFileSync(path.join(inputDir, "game", each.path), each.bytes);
}


// Each file of the folder as it is now, by path.
async function bytesOf(page, name) {
    const got = await page.evaluate(async (name, paths) => {
        const root = await (await navigator.storage.getDirectory()).getDirectoryHandle(name);
        const out = {};
        for (const path of paths) {
            const parts = path.split("/");
            let folder = root;
            for (const part of parts.slice(0, -1))
                folder = await folder.getDirectoryHandle(part);
            out[path] = await testing.base64(await (await folder.getFileHandle(parts.at(-1))).getFile());
        }
        return out;
    }, name, files.map((each) => each.path));
    return Object.fromEntries(Object.entries(got).map(([key, base64]) => [key, Buffer.from(base64, "base64")]));
}

const visible = (page, id) => page.$eval(`#${id}`, (element) => element.checkVisibility());
const textOf = (page, id) => page.$eval(`#${id}`, (element) => element.textContent);

// The rows are the tool's, in the page's order, and the other files are
// counted and listed by name.
async function checkRows(page, expectStatus = (each) => each.tool.status) {
    await waitForRows(page, saves.length);
    const rows = await rowsOf(page);
    assert.deepEqual(rows.map((row) => [row.name, row.status]), saves.map((each) => [shownName(each), String(expectStatus(each))]));
    for (const [index, each] of saves.entries()) {
        if (expectStatus(each) === each.tool.status)
            assert.equal(rows[index].message, shown(each.tool.message), each.name);
    }
    assert.equal(await textOf(page, "others-count"), `${others.length} files are not saves of this game`);
    assert.deepEqual(await page.$$eval("#others-list li", (items) => items.map((item) => item.textContent)), others);
    return rows;
}

// Clicks Allow where the page shows it, once the page has checked every
// save (its summary comes then, Allow with it): the player's click.
async function allowWhenAsked(page) {
    await waitInPage(page, () => document.getElementById("announce").textContent !== "", null, "the folder's saves checked");
    if (await visible(page, "allow"))
        await page.click("#allow-button");
}

const keptDatabases = (page) => page.evaluate(async () => (await indexedDB.databases()).map((each) => each.name));

describe(`the saves folder in ${args.browser}`, { timeout: 180000 }, () => {
    if (args.browser === "chromium") {
        it("chosen: its saves and its subfolder's checked, the other files counted, one question to write the bugged, the bytes the tool's", async () => {
            await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
                await makeFolder(page, "game", files);
                assert.equal(await visible(page, "folder"), true);
                assert.equal(await visible(page, "folder-files-label"), false, "no folder input where the picker can keep the folder");
                assert.equal(await visible(page, "again"), false, "nothing to check again on a first visit");
                await page.evaluate(() => folderPicks.push("game"));
                await page.click("#folder");
                await allowWhenAsked(page);
                await checkRows(page);
                assert.deepEqual(await page.evaluate(() => permissions.asked), { read: 0, readwrite: 1 });
                await waitInPage(page, () => /repaired in place/.test(document.getElementById("announce").textContent), null, "the summary");
                assert.equal(await textOf(page, "announce"), "2 saves checked: 2 repaired in place. The results are in the table.");
                const now = await bytesOf(page, "game");
                for (const each of files)
                    assert.ok(now[each.path].equals(saves.includes(each) ? each.tool.after : each.bytes), `${each.path}: its bytes`);
                assert.match(await textOf(page, "again-button"), /^Check the saves in “game” again$/);
            }, { before: stubFolderPicker });
        });

        it("the one question to write: none where no save needs it; refused, a copy of each; a save changed since its check left as it is", async () => {
            await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
                const announced = () => textOf(page, "announce");
                const pick = async (name, list) => {
                    await makeFolder(page, name, list);
                    await page.evaluate((name) => folderPicks.push(name), name);
                    await page.click("#folder");
                };

                // Nothing to repair: never asked, no Allow.
                const healthy = files.filter((each) => !bugged.includes(each));
                await pick("healthy", healthy);
                await waitForRows(page, saves.length - bugged.length);
                await waitInPage(page, () => document.getElementById("announce").textContent !== "", null, "the summary");
                assert.equal(await visible(page, "allow"), false);
                assert.equal(await announced(), "3 saves checked: 1 without the bug and 2 left alone. The results are in the table.");
                assert.deepEqual(await page.evaluate(() => permissions.asked), { read: 0, readwrite: 0 });

                // Refused: one question; each bugged save gets its copy, none is written.
                await page.evaluate(() => (permissions.answers.readwrite = "denied"));
                await pick("refused", files);
                await waitInPage(page, () => document.getElementById("allow").checkVisibility(), null, "the Allow button");
                assert.equal(await textOf(page, "allow-button"), "Allow editing these 2 saves and repair them");
                await page.click("#allow-button");
                const rows = await checkRows(page);
                assert.deepEqual(rows.filter((row) => row.download).map((row) => row.name), bugged.map(shownName));
                assert.deepEqual(await page.evaluate(() => permissions.asked), { read: 0, readwrite: 1 });
                assert.equal(await announced(), "2 saves checked: 2 repaired copies ready to download. The results are in the table.");
                let now = await bytesOf(page, "refused");
                for (const each of files)
                    assert.ok(now[each.path].equals(each.bytes), `${each.path}: untouched`);
                const links = await page.$$("#rows button.download");
                for (const [index, each] of bugged.entries()) {
                    await links[index].click();
                    assert.ok((await downloaded(page, each.name)).equals(each.tool.after), `${each.path}: the copy`);
                }

                // Changed on disk after the check, before Allow: left as the
                // other program left it; the other bugged save repaired.
                await page.evaluate(() => (permissions.answers.readwrite = "granted"));
                await pick("changed", files);
                await waitInPage(page, () => document.getElementById("allow").checkVisibility(), null, "the Allow button");
                const [first, second] = bugged;
                const theirs = Buffer.from(first.bytes);
                theirs[0] ^= 0xFF;
                await page.evaluate(async (path, base64) => {
                    await new Promise((resolve) => setTimeout(resolve, 20)); // a later time for the change
                    const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle("changed");
                    const writable = await (await folder.getFileHandle(path)).createWritable();
                    await writable.write(testing.bytes(base64));
                    await writable.close();
                }, first.path, theirs.toString("base64"));
                await page.click("#allow-button");
                await waitForRows(page, saves.length);
                const after = await rowsOf(page);
                assert.match(after[saves.indexOf(first)].fate, /^Not changed yet: a repaired copy is ready\.The save itself was not changed: it changed on disk after it was checked\./);
                assert.equal(after[saves.indexOf(second)].fate, "Repaired in place.");
                now = await bytesOf(page, "changed");
                assert.ok(now[first.path].equals(theirs), "the changed save as the other program left it");
                assert.ok(now[second.path].equals(second.tool.after), "the other repaired in place");
                assert.deepEqual(await page.evaluate(() => permissions.asked), { read: 0, readwrite: 2 }, "one question each visit's Allow");
            }, { before: stubFolderPicker });
        });

        it("kept across visits: the next visit's one click asks to read, checks every save again; forgotten, nothing is kept", async () => {
            const url = `${suite.origin}/`;
            await withPage(suite.browser, url, async ({ page }) => {
                await makeFolder(page, "kept", files);
                await page.evaluate(() => folderPicks.push("kept"));
                await page.click("#folder");
                await allowWhenAsked(page);
                await waitForRows(page, saves.length);
            }, { before: stubFolderPicker });

            // A new visit, the saves bugged again since.
            await withPage(suite.browser, url, async ({ page }) => {
                await makeFolder(page, "kept", files);
                await waitInPage(page, () => document.getElementById("again").checkVisibility(), null, "the offer to check again");
                assert.equal(await textOf(page, "again-button"), "Check the saves in “kept” again");
                await page.click("#again-button");
                await allowWhenAsked(page);
                await checkRows(page);
                assert.deepEqual(await page.evaluate(() => permissions.asked), { read: 1, readwrite: 1 });
                const now = await bytesOf(page, "kept");
                for (const each of bugged)
                    assert.ok(now[each.path].equals(each.tool.after), `${each.path}: repaired in place`);

                await page.click("#forget");
                await waitInPage(page, () => !document.getElementById("again").checkVisibility(), null, "the folder forgotten");
                assert.equal(await textOf(page, "folder-status"), "This page no longer keeps the folder.");
                assert.deepEqual(await keptDatabases(page), [], "nothing left in IndexedDB");
            }, { before: stubFolderPicker });

            await withPage(suite.browser, url, async ({ page }) => {
                assert.equal(await visible(page, "again"), false, "a forgotten folder is not offered");
            }, { before: stubFolderPicker });
        });

        it("a kept folder gone or refused: says which, checks nothing, offers to choose it again", async () => {
            const url = `${suite.origin}/`;
            for (const [what, answer, expected] of [
                ["gone", "granted", "The folder “gone” is no longer there: it was moved, renamed or deleted. Choose it again."],
                ["refused", "denied", "This browser was not allowed to read the folder “refused”. Choose it again and allow it."],
            ]) {
                await withPage(suite.browser, url, async ({ page }) => {
                    await makeFolder(page, what, files);
                    await page.evaluate((name) => folderPicks.push(name), what);
                    await page.click("#folder");
                    await allowWhenAsked(page);
                    await waitForRows(page, saves.length);
                    if (what === "gone")
                        await page.evaluate(async (name) => (await navigator.storage.getDirectory()).removeEntry(name, { recursive: true }), what);
                }, { before: stubFolderPicker });

                await withPage(suite.browser, url, async ({ page }) => {
                    await page.evaluate((answer) => (permissions.answers.read = answer), answer);
                    await waitInPage(page, () => document.getElementById("again").checkVisibility(), null, "the offer to check again");
                    await page.click("#again-button");
                    await waitInPage(page, () => document.getElementById("folder-status").textContent !== "", null, "what became of the folder");
                    assert.equal(await textOf(page, "folder-status"), expected, what);
                    assert.equal(await page.$$eval("#rows tbody tr", (rows) => rows.length), 0, `${what}: nothing checked`);
                    assert.equal(await page.evaluate(() => document.activeElement.id), "folder", `${what}: the way to choose it again`);
                    await page.click("#forget");
                }, { before: stubFolderPicker });
            }
        });
    }

    if (args.browser === "firefox") {
        it("the folder input: every save in the folder and its subfolder checked, a repaired copy of each bugged one, nothing kept", async () => {
            await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
                assert.equal(await visible(page, "folder"), false);
                assert.equal(await visible(page, "folder-files-label"), true);
                assert.equal(await visible(page, "how-folder-files"), true);
                await chooseFolderFiles(page, inputDir, "game", files.map((each) => each.path));
                await checkRows(page);
                const links = await page.$$("#rows button.download");
                assert.equal(links.length, bugged.length);
                for (const [index, each] of bugged.entries()) {
                    await links[index].click();
                    assert.ok((await downloaded(page, each.name)).equals(each.tool.after), `${each.path}: the copy's bytes`);
                }
                for (const each of files)
                    assert.ok(fs.readFileSync(path.join(inputDir, "game", each.path)).equals(each.bytes), `${each.path}: untouched`);
                assert.deepEqual(await keptDatabases(page), [], "nothing kept");
            });
        });
    }
});
