// The page in WebKit (WebKitGTK's MiniBrowser through WebKitWebDriver),
// against the console tool on the same bytes. WebKit has no file picker
// and no origin private file system here: every case goes down the copy
// path, the saves chosen in the file inputs as a player chooses them.
//
//   node webkit_test.mjs --page tovra.html --tool tovra --out DIR
//
// Exits 77 (skipped) with the reason where WebKit's WebDriver, Xvfb or the
// npm packages are missing; where CI is set, that is a failure instead.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { pathToFileURL } from "node:url";
import { defect, layout, runTool as runToolOf, save, shown } from "./saves.mjs";
import { runCases, servePage } from "./pages.mjs";
import { choose, needPageAndWebKit, poll, rowsOf, startDisplay, startWebKit, waitForDownload, waitForRows, waitInPage } from "./webkit.mjs";

const { values: args } = parseArgs({ options: Object.fromEntries(["page", "tool", "lang", "out"].map((name) => [name, { type: "string" }])) });
await needPageAndWebKit(args.page);
const { By, Key } = await import("selenium-webdriver");

// ---- The cases: one of each outcome, and names a page could mistreat ----

const htmlName = "<img src=x onerror=alert(1)>.sav";
const cases = [
    { name: "SAVE1.DAT", bytes: save(9000, 2, 0) },
    { name: "healthy.sav", bytes: save(9000, 2, 4) },
    { name: "last-byte.sav", bytes: save(defect + 1, 2, 0) },
    { name: "ends-at-layout.sav", bytes: save(defect, 2) },
    { name: "tiny.sav", bytes: save(100) },
    { name: "empty.sav", bytes: Buffer.alloc(0) },
    { name: "layout-13.sav", bytes: save(9000, 13, 0) },
    { name: "defect-255.sav", bytes: save(9000, 2, 255) },
    { name: "Łódź Straße ünd café.sav", bytes: save(9000, 2, 0) },
    { name: htmlName, bytes: save(9000, 2, 0) },
    { name: "-1.sav", bytes: save(9000, 2, 0) },
    { name: "trap.html", bytes: save(9000, 2, 0) },
];
const runTool = (name, bytes) => runToolOf(args.tool, name, bytes);
runCases(args.tool, cases);
assert.deepEqual([...new Set(cases.map((each) => each.tool.status))].sort(), [0, 3, 4, 5], "every outcome of a save that opens");

// Writes value at offset of file, in place.
function writeAt(file, offset, value) {
    const fd = fs.openSync(file, "r+");
    try {
        fs.writeSync(fd, Buffer.from([value]), 0, 1, offset);
    } finally {
        fs.closeSync(fd);
    }
}

// ---- WebKit, and a server of the page ----

const pageBytes = fs.readFileSync(args.page);
const fileUrl = pathToFileURL(path.resolve(args.page)).href;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "tovra-webkit-"));
const inputDir = path.join(work, "input");
fs.mkdirSync(inputDir);
for (const each of cases)
    fs.writeFileSync(path.join(inputDir, each.name), each.bytes);
let server;
let display;
let session;
let driver;

// The page at /; under /host-policy/self with a host's policy that allows
// no inline script; /narrow.html holds it in a frame 320 pixels wide (the
// browser's window will not go below 447).
const routes = {
    "/host-policy/self": { headers: { "content-security-policy": "default-src 'self'" }, body: pageBytes },
    "/narrow.html": { body: "<!DOCTYPE html><title>narrow</title><style>body{margin:0}</style>"
        + "<iframe id=page src=\"/\" width=\"320\" height=\"900\" style=\"border:0\"></iframe>" },
};

before(async () => {
    server = await servePage(pageBytes, routes);
    display = await startDisplay();
    session = await startWebKit(display.display);
    driver = session.driver;
    await driver.manage().window().setRect({ width: 1024, height: 900 });
    const version = (await driver.getCapabilities()).get("browserVersion");
    console.log(`# WebKitGTK ${version} on ${display.display}`);
});

after(async () => {
    await session?.quit();
    display?.stop();
    server?.close();
    fs.rmSync(work, { recursive: true, force: true });
});

// Opens url and waits until the page's script has started.
async function open(url) {
    await driver.get(url);
    await waitInPage(driver, () => typeof tovra === "object" && !document.getElementById("controls").hidden, null, "the page to start");
}

const inputPaths = (list) => list.map((each) => path.join(inputDir, each.name));

// Clicks the row's download button and gives the copy, once written
// whole: {onDisk, bytes}, the name it landed under and its bytes. The
// copy is taken away after.
async function download(button, name, size) {
    const before = new Set(fs.readdirSync(session.downloads));
    await button.click();
    // WebKit keeps the name, but may put another character for one that a
    // file name should not hold.
    const onDisk = await poll(() => {
        const entries = fs.readdirSync(session.downloads).filter((entry) => !before.has(entry));
        return entries.length === 1 ? entries[0] : null;
    }, `the copy of ${name} to land`);
    const bytes = await waitForDownload(session.downloads, onDisk, size);
    fs.rmSync(path.join(session.downloads, onDisk));
    return { onDisk, bytes };
}

// tovra.repair on a File of every case's bytes, made in the page.
async function repairEach() {
    return driver.executeScript(async (list) => {
        const out = [];
        for (const { name, base64 } of list) {
            const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
            const result = await tovra.repair(new File([bytes], name, { type: name.endsWith(".html") ? "text/html" : "" }));
            let file = null;
            if (result.file !== null) {
                const copy = new Uint8Array(await result.file.arrayBuffer());
                file = { name: result.file.name, type: result.file.type, base64: btoa(String.fromCharCode(...copy)) };
            }
            out.push({ status: result.status, message: result.message, file });
        }
        return out;
    }, cases.map((each) => ({ name: each.name, base64: each.bytes.toString("base64") })));
}

async function checkEveryOutcome(url) {
    await open(url);
    const repaired = await repairEach();
    for (const [index, each] of cases.entries()) {
        const got = repaired[index];
        assert.deepEqual([got.status, got.message], [each.tool.status, each.tool.message], `tovra.repair: ${each.name}`);
        if (!each.fixed) {
            assert.equal(got.file, null, each.name);
            continue;
        }
        assert.deepEqual([got.file.name, got.file.type], [each.name, "application/octet-stream"], each.name);
        assert.ok(Buffer.from(got.file.base64, "base64").equals(each.tool.after), `tovra.repair's copy of ${each.name}`);
    }
    await choose(driver, "files", inputPaths(cases));
    await waitForRows(driver, cases.length);
    const rows = await rowsOf(driver);
    for (const [index, each] of cases.entries()) {
        assert.equal(rows[index].name, each.name);
        assert.equal(rows[index].message, shown(each.tool.message), each.name);
        assert.equal(rows[index].status, String(each.tool.status), each.name);
        assert.equal(rows[index].download, each.fixed, each.name);
        // WebKit cannot see a save grow with its time kept: the row says
        // to choose it again if the game ran.
        assert.match(rows[index].fate, each.fixed ? /^Not changed yet: a repaired copy is ready\.Download the repaired copy Then put it in place of the save “.*”, under exactly that name\. If the game ran since the check, choose the save again first\.$/
            : /: left alone\.$/, each.name);
    }
    const buttons = await driver.findElements(By.css("#rows button.download"));
    const fixed = cases.filter((each) => each.fixed);
    assert.equal(buttons.length, fixed.length);
    for (const [index, each] of fixed.entries()) {
        const { onDisk, bytes } = await download(buttons[index], each.name, each.tool.after.length);
        assert.equal(onDisk, each.name.replace(/[<>:"\\|?*]/g, "_"), "the copy's name");
        assert.ok(bytes.equals(each.tool.after), `the downloaded copy of ${each.name}`);
    }
    assert.equal((await driver.findElements(By.css("#rows img"))).length, 0, "a name stays text");
    for (const each of cases)
        assert.ok(fs.readFileSync(path.join(inputDir, each.name)).equals(each.bytes), `${each.name} itself is unchanged`);
    await (await driver.findElement(By.id("clear"))).click();
    assert.deepEqual(await driver.executeScript(() => [document.querySelectorAll("#rows tbody tr").length, document.activeElement.id]), [0, "files"]);
}

describe("the page in WebKit", { timeout: 300000 }, () => {
    it("over http: tovra.repair, every outcome's row, the copies' bytes, and no other request", async () => {
        const before = server.served.length;
        await checkEveryOutcome(`${server.origin}/`);
        assert.deepEqual(server.served.slice(before), ["/"], "the page asked for nothing but itself");
        // A screenshot with rows, once they are drawn.
        await choose(driver, "files", inputPaths(cases.slice(0, 3)));
        await waitForRows(driver, 3);
        await driver.executeScript(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        fs.mkdirSync(args.out, { recursive: true });
        fs.writeFileSync(path.join(args.out, "screenshot-webkit.png"), Buffer.from(await driver.takeScreenshot(), "base64"));
    });

    it("from file://: the same", async () => {
        await checkEveryOutcome(fileUrl);
    });

    it("a save changed or deleted between the check and the click gets no copy, and the row says which", async () => {
        await open(`${server.origin}/`);
        const bytes = save(9000, 2, 0);
        const later = new Date(Date.now() + 5000);
        const keptTime = (file, change) => {
            const { atime, mtime } = fs.statSync(file);
            change();
            fs.utimesSync(file, atime, mtime);
        };
        // WebKit fails every read of a File whose save got a new time, as
        // of one that is gone; the page tells the two by the File's time.
        const changes = {
            truncated: (file) => fs.truncateSync(file, 100),
            // A new time: WebKit keeps times to the second, and within the
            // second of the check sees no growth at all (below).
            grown: (file) => (fs.appendFileSync(file, save(11000)), fs.utimesSync(file, later, later)),
            "same bytes, new time": (file) => fs.utimesSync(file, later, later),
            "replaced by a rename": (file) => {
                fs.writeFileSync(`${file}.new`, bytes);
                fs.utimesSync(`${file}.new`, later, later);
                fs.renameSync(`${file}.new`, file);
            },
            "one byte, the same time": (file) => keptTime(file, () => writeAt(file, 0, 0xAA)),
            "shrunk, the same time": (file) => keptTime(file, () => fs.truncateSync(file, 8999)),
            deleted: (file) => fs.rmSync(file),
        };
        const dir = path.join(work, "changing");
        fs.mkdirSync(dir);
        const names = Object.keys(changes).map((change) => `${change.replace(/[ ,]+/g, "-")}.DAT`);
        for (const name of names)
            fs.writeFileSync(path.join(dir, name), bytes);
        await choose(driver, "files", names.map((name) => path.join(dir, name)));
        await waitForRows(driver, names.length);
        const buttons = await driver.findElements(By.css("#rows button.download"));
        assert.equal(buttons.length, names.length);
        // One at a time, each row withdrawn before the next click, so that
        // no click lands where a row above has just moved the button.
        for (const [index, change] of Object.values(changes).entries()) {
            change(path.join(dir, names[index]));
            await buttons[index].click();
            await waitInPage(driver, (index) => document.querySelectorAll("#rows tbody tr")[index].querySelector("button.download") === null,
                index, `the row of ${names[index]} to withdraw its copy`).catch((error) => {
                throw new Error(`${error.message}; downloaded: ${fs.readdirSync(session.downloads).join(", ")}`);
            });
        }
        const rows = await rowsOf(driver);
        const classes = await driver.executeScript(() => Array.from(document.querySelectorAll("#rows tbody tr"), (tr) => tr.className));
        for (const [index, name] of names.entries()) {
            const gone = name === "deleted.DAT";
            assert.deepEqual([classes[index], rows[index].message, rows[index].status, rows[index].means, rows[index].fate], [
                "bad", "", "–",
                gone ? "This save is no longer there, so its repaired copy was withdrawn."
                    : "This save changed after it was checked, so its repaired copy was withdrawn.",
                gone ? `No longer there.If you moved or renamed “${name}”, choose it again where it is now.`
                    : `Changed since the check: left as it is.No copy of “${name}” is offered: it would replace the newer save. Choose it again to check it as it is now.`,
            ], name);
        }
        assert.deepEqual(fs.readdirSync(session.downloads), [], "nothing was downloaded");
    });

    it("a read refused as not found while the save's time is unchanged: the row claims neither change nor loss", async () => {
        // No real save gives this in WebKit (a save with a new time shows
        // it, one deleted has none), so the read is refused at the seam.
        await open(`${server.origin}/`);
        await choose(driver, "files", inputPaths(cases.slice(0, 1)));
        await waitForRows(driver, 1);
        await driver.executeScript(() => {
            Blob.prototype.arrayBuffer = async () => {
                throw new DOMException("The object can not be found here.", "NotFoundError");
            };
        });
        await (await driver.findElement(By.css("#rows button.download"))).click();
        await waitInPage(driver, () => document.querySelector("#rows button.download") === null, null, "the copy withdrawn");
        const [row] = await rowsOf(driver);
        assert.deepEqual([row.message, row.status, row.means, row.fate], ["", "–",
            "This save changed after it was checked, or is no longer where it was, so its repaired copy was withdrawn.",
            `Changed since the check, or no longer there.Choose “${cases[0].name}” again, where it is now, to check it as it is now.`]);
        assert.deepEqual(fs.readdirSync(session.downloads), []);
    });

    it("a save grown with its time kept: WebKit reads the size it was chosen at, so the row asks for it again", async () => {
        // What WebKit shows of such a save: the size and time it was
        // chosen with, its first bytes, nothing past them.
        await open(`${server.origin}/`);
        const file = path.join(work, "grown-same-time.DAT");
        const bytes = save(9000, 2, 0);
        fs.writeFileSync(file, bytes);
        await driver.executeScript(() => document.getElementById("files").addEventListener("change", (event) => {
            globalThis.chosen = event.target.files[0];
        }, { once: true, capture: true }));
        await choose(driver, "files", [file]);
        await waitForRows(driver, 1);
        const { atime, mtime } = fs.statSync(file);
        fs.appendFileSync(file, save(15));
        fs.utimesSync(file, atime, mtime);
        const seen = await driver.executeScript(async () => {
            const file = globalThis.chosen;
            const read = async (blob) => (await blob.arrayBuffer()).byteLength;
            let streamed = 0;
            const reader = file.stream().getReader();
            for (let got = await reader.read(); !got.done; got = await reader.read())
                streamed += got.value.length;
            return { size: file.size, whole: await read(file), past: await read(file.slice(file.size, file.size + 100)), streamed };
        });
        assert.deepEqual(seen, { size: 9000, whole: 9000, past: 0, streamed: 9000 },
            "if WebKit came to show a save's growth, the page should use it and this test should change");
        assert.match((await rowsOf(driver))[0].fate, /If the game ran since the check, choose the save again first\.$/);
    });

    it("many saves: a row each, in order, and every copy offered", async () => {
        await open(`${server.origin}/`);
        const dir = path.join(work, "many");
        fs.mkdirSync(dir);
        const count = 1000;
        const names = Array.from({ length: count }, (_, index) => `SAVE${String(index).padStart(4, "0")}.DAT`);
        names.forEach((name, index) => fs.writeFileSync(path.join(dir, name), save(9000, 2, index % 3 === 0 ? 4 : 0)));
        await choose(driver, "files", names.map((name) => path.join(dir, name)));
        await waitForRows(driver, count);
        const rows = (await rowsOf(driver)).map((row) => [row.name, row.status, row.download]);
        assert.deepEqual(rows, names.map((name, index) => [name, index % 3 === 0 ? "4" : "0", index % 3 !== 0]));
        const fixed = names.filter((_, index) => index % 3 !== 0).length;
        assert.equal(await driver.executeScript(() => document.getElementById("announce").textContent),
            `${count.toLocaleString("en")} saves checked: ${fixed} repaired copies ready to download and ${count - fixed} without the bug. The results are in the table.`);
        // The last row's copy, as the player reaches it.
        const buttons = await driver.findElements(By.css("#rows button.download"));
        const expected = save(9000, 2, 4);
        assert.ok((await download(buttons.at(-1), names.at(-1), 9000)).bytes.equals(expected));
    });

    it("the keyboard: Tab reaches the language menu and the file input, Enter downloads a copy", async () => {
        await open(`${server.origin}/`);
        await choose(driver, "files", inputPaths(cases.slice(0, 1)));
        await waitForRows(driver, 1);
        await driver.executeScript(() => {
            document.activeElement?.blur();
            window.scrollTo(0, 0);
        });
        // A click on the title starts the Tab order from the top.
        await (await driver.findElement(By.css("h1"))).click();
        const focused = [];
        for (let press = 0; press < 2; ++press) {
            await driver.actions().sendKeys(Key.TAB).perform();
            focused.push(await driver.executeScript(() => document.activeElement.id));
        }
        assert.deepEqual(focused, ["language", "files"]);
        await driver.executeScript(() => document.querySelector("#rows button.download").focus());
        await driver.actions().sendKeys(Key.ENTER).perform();
        const got = await waitForDownload(session.downloads, cases[0].name, cases[0].tool.after.length);
        assert.ok(got.equals(cases[0].tool.after));
        fs.rmSync(path.join(session.downloads, cases[0].name));
    });

    it("320 pixels wide, in a frame: no sideways scrolling, and the copy path works there", async () => {
        await driver.get(`${server.origin}/narrow.html`);
        await driver.switchTo().frame(await driver.findElement(By.id("page")));
        try {
            await waitInPage(driver, () => typeof tovra === "object" && !document.getElementById("controls").hidden, null, "the page in the frame");
            const longName = `${"long".repeat(60)}.sav`;
            fs.copyFileSync(path.join(inputDir, cases[0].name), path.join(work, longName));
            await choose(driver, "files", [...inputPaths(cases.slice(0, 3)), path.join(work, longName)]);
            await waitForRows(driver, 4);
            const layoutSeen = await driver.executeScript(() => ({
                width: document.documentElement.clientWidth,
                overflow: document.documentElement.scrollWidth - document.documentElement.clientWidth,
                emptyLines: Array.from(document.querySelectorAll("#rows td")).filter((td) => td.checkVisibility() && td.textContent.trim() === "").length,
            }));
            assert.deepEqual(layoutSeen, { width: 320, overflow: 0, emptyLines: 0 });
            // From the keyboard: at this width the button's text wraps.
            await driver.executeScript(() => document.querySelector("#rows button.download").focus());
            const { bytes } = await download({ click: () => driver.actions().sendKeys(Key.ENTER).perform() }, cases[0].name, cases[0].tool.after.length);
            assert.ok(bytes.equals(cases[0].tool.after));
        } finally {
            await driver.switchTo().defaultContent();
        }
    });

    it("with JavaScript off, or where the site allows no inline script, the page says it needs JavaScript and offers nothing", async () => {
        // What the player sees; the driver's own scripts run apart from
        // the page's, even with JavaScript off.
        const state = (driver) => driver.executeScript(() => {
            const seen = (element) => element.getClientRects().length > 0;
            return {
                problems: Array.from(document.querySelectorAll(".problem")).filter(seen).map((element) => element.id),
                offers: Array.from(document.querySelectorAll("input, button, a, .hint")).filter(seen).map((element) => element.id),
                script: typeof tovra,
            };
        });
        const expected = { problems: ["needs-script"], offers: [], script: "undefined" };
        await driver.get(`${server.origin}/host-policy/self`);
        assert.deepEqual(await state(driver), expected, "the site's policy");
        const withoutScript = await startWebKit(display.display, { args: ["--enable-javascript=false"] });
        try {
            await withoutScript.driver.get(fileUrl);
            assert.deepEqual(await state(withoutScript.driver), expected, "JavaScript off");
        } finally {
            await withoutScript.quit();
        }
    });

    it("the folder input: saves given without their folder are chosen saves, and no folder is named empty", async () => {
        await open(`${server.origin}/`);
        // The hint says what to do where only files can be chosen, in the
        // language the player picks too.
        const hint = () => driver.executeScript(() => document.getElementById("how-folder-files").textContent);
        const said = (tag) => JSON.parse(fs.readFileSync(path.join(args.lang, `${tag}.json`), "utf8"));
        for (const tag of ["en", "de", "en"]) {
            await (await driver.findElement(By.css(`#language option[value="${tag}"]`))).click();
            await waitInPage(driver, (tag) => document.documentElement.lang === tag, tag, `the page in ${tag}`);
            assert.equal(await hint(), `${said(tag).howFolderFiles} ${said(tag).folderFilesOnly}`, tag);
        }
        await choose(driver, "folder-files", inputPaths(cases.slice(0, 2)));
        await waitForRows(driver, 2);
        assert.deepEqual((await rowsOf(driver)).map((row) => [row.name, row.status, row.download]),
            [[cases[0].name, "0", true], [cases[1].name, "4", false]]);
        // A folder sent to the input comes as one entry without a path
        // under it, which cannot be read: a row of its own, as a folder
        // dropped on the page gets.
        await (await driver.findElement(By.id("clear"))).click();
        const dir = path.join(work, "a folder");
        fs.mkdirSync(dir);
        fs.writeFileSync(path.join(dir, "SAVE1.DAT"), cases[0].bytes);
        await choose(driver, "folder-files", [dir]);
        await waitForRows(driver, 1);
        const status = await driver.executeScript(() => document.getElementById("folder-status").textContent);
        assert.doesNotMatch(status, /The folder +holds/);
        assert.deepEqual((await rowsOf(driver)).map((row) => [row.name, row.status]), [["a folder", "1"]]);
        assert.ok(fs.readFileSync(path.join(dir, "SAVE1.DAT")).equals(cases[0].bytes));
    });
});
