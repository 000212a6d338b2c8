// The page as a player meets it, in a real headless browser: each row
// leads with what became of the save on disk, a check's end is brought into
// view on a phone, the download says where it went and under which name,
// and the page says what a drop will do and prints only the results. The
// saves' bytes are read back after every case.
//
//   node player_test.mjs --browser chromium|firefox --page tovra.html --tool tovra --out DIR
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { defect, runTool, save, shown } from "./saves.mjs";
import { downloaded, downloadsInto, noDownload, waitForRows, waitInPage } from "./browsers.mjs";
import { canRepairInPlace, features as suiteFeatures, makeFolder, openPage as openPageIn, pageSuite, rowsOf, stubFolderPicker, stubPicker } from "./pages.mjs";

const suite = await pageSuite("player");
const { args, work } = suite;
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

const bugged = save(9000, 2, 0);
const fixed = runTool(args.tool, "SAVE1.DAT", bugged);
// 0x2267 missing: the layout byte is the file's last.
const short = save(defect, 2);
const shortTool = runTool(args.tool, "SHORT.DAT", short);
assert.equal(short.length, 8807);
assert.equal(fixed.status, 0);
assert.equal(shortTool.status, 5);

const features = {
    ...suiteFeatures,
    print: { what: "print media emulated by the driver", since: { chromium: 150 } },
};
const lacks = suite.lacks;
// A page of its own, its downloads in a folder of their own.
async function openPage(before = null) {
    await downloadsInto(suite.browser);
    return openPageIn(suite.browser, `${suite.origin}/`, before);
}

// Files in a folder of their own under the scratch folder: {name: bytes}.
// Resolves to each one's path, by name.
function files(folder, saves) {
    const dir = path.join(work, folder);
    fs.mkdirSync(dir, { recursive: true });
    return Object.fromEntries(Object.entries(saves).map(([name, bytes]) => {
        fs.writeFileSync(path.join(dir, name), bytes);
        return [name, path.join(dir, name)];
    }));
}

// Each row's lead (what became of the save), its colour class and its
// whole text.
const leads = (page) => page.$$eval("#rows tbody tr", (trs) => trs.map((tr) => ({
    verdict: tr.querySelector(".verdict")?.textContent ?? "",
    className: tr.className,
    text: tr.textContent,
})));

async function axeViolations(page) {
    if (!(await page.evaluate(() => typeof axe !== "undefined")))
        await page.evaluate(axeSource);
    return page.evaluate(async () => {
        const results = await axe.run(document, { resultTypes: ["violations"] });
        return results.violations.map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(" ")).join(", ")}`);
    });
}

// Whether the element is shown and wholly on screen.
const inView = (page, selector) => page.$eval(selector, (element) => {
    const box = element.getBoundingClientRect();
    return element.checkVisibility() && box.top >= 0 && box.bottom <= window.innerHeight;
});

describe(`the page as a player meets it, in ${args.browser}`, { timeout: 180000 }, () => {
    it("on a phone: a check's end in view and focused, its summary shown; a copy's row and a short file's say the save is not changed; the download says where it went", async (t) => {
        const { page, problems } = await openPage();
        try {
            await page.setViewport({ width: 360, height: 740 });
        } catch (error) {
            await page.close();
            return lacks(t, features.viewport, error.message);
        }
        const saves = files("phone", { "SAVE1.DAT": bugged, "SHORT.DAT": short });
        await (await page.$("#files")).uploadFile(saves["SAVE1.DAT"], saves["SHORT.DAT"]);
        await waitForRows(page, 2);
        await waitInPage(page, () => document.activeElement?.id === "results-title", null, "the focus on the results");
        assert.ok(await inView(page, "#results-title"), "the results' title on screen");
        assert.ok(await inView(page, "#announce"), "the summary shown on screen");
        assert.equal(await page.$eval("#announce", (summary) => summary.textContent),
            "2 saves checked: 1 repaired copy ready to download and 1 left alone. The results are in the table.");
        const rows = await rowsOf(page);
        assert.deepEqual(rows.map((row) => [row.name, row.message, row.status]),
            [["SAVE1.DAT", shown(fixed.message), "0"], ["SHORT.DAT", shown(shortTool.message), "5"]]);
        assert.equal(rows[1].means, "This file is too short to be a save of this game: it ends before the byte where the bug would be, so it was left alone.");
        assert.deepEqual((await leads(page)).map((row) => [row.verdict, row.className]),
            [["Not changed yet: a repaired copy is ready.", "todo"], ["Too short to be a save: left alone.", "bad"]]);
        // Only a save repaired where it is reads as done: not green.
        const colours = await page.$eval("#rows .verdict", (verdict) => [getComputedStyle(verdict).color, getComputedStyle(verdict.closest("tr")).color]);
        assert.notEqual(colours[0], "rgb(29, 107, 52)", "the copy's lead is not green");
        assert.notEqual(colours[1], "rgb(29, 107, 52)", "the copy's row is not green");
        assert.deepEqual(await axeViolations(page), []);

        await page.click("#rows button.download");
        assert.ok((await downloaded(page, "SAVE1.DAT")).equals(fixed.after), "the copy's bytes");
        const note = await waitInPage(page, () => {
            const said = document.querySelector("#rows td.fate [role=status]");
            return said && !said.hidden && said.textContent;
        }, null, "the download's note");
        assert.equal(note, "Saved in your browser's downloads as “SAVE1.DAT” (or, if a file of that name was there already, under a name such as "
            + "“SAVE1 (1).DAT”): it must be named “SAVE1.DAT” when it replaces the save.");
        assert.ok(fs.readFileSync(saves["SAVE1.DAT"]).equals(bugged), "the chosen save itself unchanged");
        assert.ok(fs.readFileSync(saves["SHORT.DAT"]).equals(short), "the short file unchanged");
        assert.deepEqual(problems, []);
        await page.close();
    });

    it("a copy withdrawn, the save changed or gone: nothing in its row says fixed, 0 or download", async () => {
        const { page, problems } = await openPage();
        const saves = files("withdrawn", { "CHANGED.DAT": bugged, "GONE.DAT": bugged });
        await (await page.$("#files")).uploadFile(saves["CHANGED.DAT"], saves["GONE.DAT"]);
        await waitForRows(page, 2);
        fs.appendFileSync(saves["CHANGED.DAT"], "more");
        fs.rmSync(saves["GONE.DAT"]);
        for (const button of await page.$$("#rows button.download"))
            await button.click();
        await waitInPage(page, () => document.querySelector("#rows button.download") === null, null, "both copies withdrawn");
        const rows = await rowsOf(page);
        assert.deepEqual(rows.map((row) => [row.message, row.status]), [["", "–"], ["", "–"]]);
        assert.deepEqual(rows.map((row) => row.means), ["This save changed after it was checked, so its repaired copy was withdrawn.",
            "This save is no longer there, so its repaired copy was withdrawn."]);
        const looks = await leads(page);
        assert.deepEqual(looks.map((row) => [row.verdict, row.className]), [["Changed since the check: left as it is.", "bad"], ["No longer there.", "bad"]]);
        for (const row of looks) {
            assert.doesNotMatch(row.text, /fixed|repaired copy is ready|download/i);
            assert.doesNotMatch(row.text, /\b0\b/);
        }
        assert.deepEqual(await axeViolations(page), []);
        assert.ok(fs.readFileSync(saves["CHANGED.DAT"]).equals(Buffer.concat([bugged, Buffer.from("more")])), "the changed save as it was left");
        assert.equal(fs.existsSync(saves["GONE.DAT"]), false, "the gone save not made again");
        await noDownload(page);
        assert.deepEqual(problems, []);
        await page.close();
    });

    it("in place: the row says the save is being written, with a bar; Allow under the rows, nothing moving; a save deleted or replaced by a folder before Allow is said to be gone", async (t) => {
        const { page, problems } = await openPage(stubPicker);
        if (!(await canRepairInPlace(page))) {
            await page.close();
            return lacks(t, features.inPlace);
        }
        // Writable already: written at once. The browser's copy for the
        // write is held until the row shows its bar, and the row read then.
        await page.evaluate(async (base64) => {
            const handle = await testing.asking("WRITE.DAT", base64, { query: "granted", request: "granted" });
            const createWritable = FileSystemFileHandle.prototype.createWritable;
            globalThis.restore = () => (FileSystemFileHandle.prototype.createWritable = createWritable);
            FileSystemFileHandle.prototype.createWritable = async function (options) {
                for (let tries = 0; tries < 2400 && document.querySelector("#rows progress") === null; ++tries)
                    await new Promise((resolve) => setTimeout(resolve, 25));
                globalThis.whileWritten = { means: document.querySelector("#rows .means").firstChild.textContent,
                    bar: document.querySelector("#rows progress")?.getAttribute("aria-label") ?? null };
                return createWritable.call(this, options);
            };
            globalThis.handles = [handle];
            globalThis.picks.push([handle]);
        }, bugged.toString("base64"));
        await page.click("#in-place");
        await waitForRows(page, 1);
        assert.deepEqual(await page.evaluate(() => (globalThis.restore(), globalThis.whileWritten)),
            { means: "Writing the repaired save…", bar: "Writing the repaired save…" });
        assert.deepEqual((await leads(page)).map((row) => [row.verdict, row.className]), [["Repaired in place.", "done"]]);
        assert.equal(await page.$eval("#rows .verdict", (verdict) => getComputedStyle(verdict).color), "rgb(29, 107, 52)", "repaired in place: green");
        const bytesOf = (names) => page.evaluate(async (names) => Promise.all(names.map(async (name) => {
            const root = await navigator.storage.getDirectory();
            try {
                return { file: await testing.base64(await (await root.getFileHandle(name)).getFile()) };
            } catch (error) {
                return { error: error.name, folder: await root.getDirectoryHandle(name).then(() => true, () => false) };
            }
        })), names);
        assert.ok(Buffer.from((await bytesOf(["WRITE.DAT"]))[0].file, "base64").equals(fixed.after), "repaired in place");
        await page.click("#clear");

        // Three saves wait for Allow; before it, one is deleted and another
        // replaced by a folder of the same name.
        await page.evaluate(async (base64) => {
            const asking = (name) => testing.asking(name, base64, { query: "prompt", request: "granted" });
            globalThis.handles = [await asking("FOLDER.DAT"), await asking("DELETED.DAT"), await asking("KEPT.DAT")];
            globalThis.picks.push(globalThis.handles.slice());
            const top = () => document.querySelector("#rows tbody tr").getBoundingClientRect().top + window.scrollY;
            const request = globalThis.handles[0].requestPermission;
            globalThis.handles[0].requestPermission = async (options) => {
                globalThis.topWhileAsked = top();
                return request(options);
            };
            globalThis.rowTop = top;
        }, bugged.toString("base64"));
        await page.click("#in-place");
        await waitInPage(page, () => !document.getElementById("allow").hidden, null, "the Allow button");
        const waitingAt = await page.evaluate(() => ({
            top: globalThis.rowTop(),
            under: document.getElementById("allow").getBoundingClientRect().top >= document.getElementById("rows").getBoundingClientRect().bottom,
            focused: document.activeElement.id,
        }));
        assert.deepEqual([waitingAt.under, waitingAt.focused], [true, "allow-button"], "Allow under the rows, focused");
        await page.evaluate(async () => {
            const root = await navigator.storage.getDirectory();
            await root.removeEntry("FOLDER.DAT");
            await root.getDirectoryHandle("FOLDER.DAT", { create: true });
            await root.removeEntry("DELETED.DAT");
        });
        await page.click("#allow-button");
        await waitForRows(page, 3);
        assert.equal(await page.evaluate(() => globalThis.topWhileAsked), waitingAt.top, "the rows stay where they are when Allow goes");
        const rows = await rowsOf(page);
        const gone = "This save is no longer where it was checked, so nothing was written.";
        assert.deepEqual(rows.map((row) => [row.name, row.message, row.status, row.means]), [["FOLDER.DAT", "", "–", gone],
            ["DELETED.DAT", "", "–", gone], ["KEPT.DAT", shown(fixed.message), "0", "The bug was active and is now repaired. You can play this save again."]]);
        const looks = await leads(page);
        assert.deepEqual(looks.map((row) => row.verdict), ["No longer there.", "No longer there.", "Repaired in place."]);
        for (const row of looks.slice(0, 2))
            assert.doesNotMatch(row.text, /fixed|\b0\b|not a save|could not be opened/i);
        assert.deepEqual(await axeViolations(page), []);
        const after = await bytesOf(["FOLDER.DAT", "DELETED.DAT", "KEPT.DAT"]);
        assert.deepEqual(after.slice(0, 2).map((each) => [each.folder, each.error !== undefined]), [[true, true], [false, true]],
            "the folder left a folder, the deleted save not made again");
        assert.ok(Buffer.from(after[2].file, "base64").equals(fixed.after), "the save still there repaired in place");
        await page.evaluate(async () => {
            const root = await navigator.storage.getDirectory();
            for (const name of ["WRITE.DAT", "FOLDER.DAT", "KEPT.DAT"])
                await root.removeEntry(name, { recursive: true });
        });
        assert.deepEqual(problems, []);
        await page.close();
    });

    it("two saves of one name in two subfolders: each copy's instruction names its folder", async () => {
        // Chromium: the folder picker, the leave to write refused. Firefox:
        // the folder input; the two saves differ in size, which tells the
        // browser's File of each apart for its path in the folder.
        const chromium = args.browser === "chromium";
        const { page, problems } = await openPage(chromium ? stubFolderPicker : null);
        const other = save(9001, 2, 0);
        const otherFixed = runTool(args.tool, "SAVE.DAT", other);
        const one = files("slots/SAVES/SLOT1", { "SAVE.DAT": bugged })["SAVE.DAT"];
        const two = files("slots/SAVES/SLOT2", { "SAVE.DAT": other })["SAVE.DAT"];
        let bytesNow;
        if (chromium) {
            await makeFolder(page, "SAVES", [{ path: "SLOT1/SAVE.DAT", bytes: bugged }, { path: "SLOT2/SAVE.DAT", bytes: other }]);
            await page.evaluate(() => {
                permissions.answers.readwrite = "denied";
                folderPicks.push("SAVES");
            });
            await page.click("#folder");
            await waitInPage(page, () => !document.getElementById("allow").hidden, null, "the Allow button");
            await page.click("#allow-button");
            bytesNow = () => page.evaluate(async () => {
                const root = await (await navigator.storage.getDirectory()).getDirectoryHandle("SAVES");
                return Promise.all(["SLOT1", "SLOT2"].map(async (slot) =>
                    testing.base64(await (await (await root.getDirectoryHandle(slot)).getFileHandle("SAVE.DAT")).getFile())));
            });
        } else {
            await page.evaluate((relative) => {
                const own = Object.getOwnPropertyDescriptor(File.prototype, "webkitRelativePath").get;
                Object.defineProperty(File.prototype, "webkitRelativePath", {
                    get() {
                        return relative[this.size] ?? own.call(this);
                    },
                });
            }, { [bugged.length]: "SAVES/SLOT1/SAVE.DAT", [other.length]: "SAVES/SLOT2/SAVE.DAT" });
            await (await page.$("#folder-files")).uploadFile(one, two);
            bytesNow = async () => [one, two].map((file) => fs.readFileSync(file).toString("base64"));
        }
        await waitForRows(page, 2);
        const fates = (await rowsOf(page)).map((row) => row.fate);
        for (const [index, folder] of ["SLOT1", "SLOT2"].entries())
            assert.ok(fates[index].endsWith(`Download the repaired copy Then put it in place of the save “SAVE.DAT” in the folder “${folder}”, under exactly that name.`), fates[index]);
        const buttons = await page.$$("#rows button.download");
        await buttons[1].click();
        assert.ok((await downloaded(page, "SAVE.DAT")).equals(otherFixed.after), "the second folder's copy");
        assert.deepEqual(await bytesNow(), [bugged.toString("base64"), other.toString("base64")], "both saves unchanged");
        if (chromium)
            await page.evaluate(async () => (await navigator.storage.getDirectory()).removeEntry("SAVES", { recursive: true }));
        assert.deepEqual(problems, []);
        await page.close();
    });

    it("one main way to choose, its hint first; a drag says what a drop will do; on paper only the results", async (t) => {
        const { page, problems } = await openPage();
        const chromium = args.browser === "chromium";
        const controls = await page.evaluate(() => {
            const seen = (element) => element.checkVisibility();
            const style = (id) => getComputedStyle(document.getElementById(id));
            return {
                main: Array.from(document.querySelectorAll("#controls .main")).filter(seen).map((element) => element.id),
                firstShown: Array.from(document.querySelectorAll("#controls .choose > :is(button, label)")).find(seen).id,
                firstHint: Array.from(document.querySelectorAll("#controls .hint")).find(seen).id,
                weights: { files: style("files-label").fontWeight, folder: style("folder").fontWeight },
            };
        });
        assert.deepEqual(controls.main, [chromium ? "in-place" : "files-label"]);
        assert.equal(controls.firstShown, controls.main[0], "the main way comes first");
        assert.equal(controls.firstHint, chromium ? "how-in-place" : "how", "its hint first under the buttons");
        assert.deepEqual(controls.weights, { files: chromium ? "400" : "700", folder: "400" }, "bold only where it leads");

        // Files dragged over the page, then away.
        const dragged = (type) => page.evaluate((type) => {
            const transfer = new DataTransfer();
            transfer.items.add(new File(["x"], "SAVE1.DAT"));
            document.body.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
            const note = document.getElementById("drop-note");
            return note.checkVisibility() ? note.textContent : null;
        }, type);
        assert.equal(await dragged("dragenter"), chromium
            ? "Drop to check these saves: those with the bug are repaired in place once you allow it."
            : "Drop to check these saves: each one with the bug gets a repaired copy, and nothing on disk changes.");
        assert.equal(await dragged("dragleave"), null, "gone once the files are dragged away");

        const saves = files("paper", { "SAVE1.DAT": bugged });
        await (await page.$("#files")).uploadFile(saves["SAVE1.DAT"]);
        await waitForRows(page, 1);
        try {
            await page.emulateMediaType("print");
        } catch (error) {
            await page.close();
            assert.ok(fs.readFileSync(saves["SAVE1.DAT"]).equals(bugged));
            return lacks(t, features.print, error.message);
        }
        const printed = await page.evaluate(() => {
            const seen = (element) => element.checkVisibility();
            return {
                controls: Array.from(document.querySelectorAll("button, .button, select, .hint")).filter(seen).map((element) => element.id || element.className),
                rows: Array.from(document.querySelectorAll("#rows tbody tr")).filter(seen).length,
                summary: seen(document.getElementById("announce")),
            };
        });
        assert.deepEqual(printed, { controls: [], rows: 1, summary: true });
        await page.emulateMediaType(null);
        assert.ok(fs.readFileSync(saves["SAVE1.DAT"]).equals(bugged), "the chosen save unchanged");
        assert.deepEqual(problems, []);
        await page.close();
    });
});
