// The page's outcomes in a real headless browser (Debian's chromium or
// firefox-esr), against the console tool on the same bytes: every case's
// status, message, row and repaired copy must be the tool's own, whether
// the save comes to tovra.repair, the file input or a drop, over http or
// from file://, and every name is shown as it is.
//
//   node outcomes_test.mjs --browser chromium|firefox --page tovra.html --tool tovra --out DIR
//
// Leaves a screenshot of the results in DIR. Exits 77 (skipped) with the
// reason where a browser or the npm packages are missing; where CI is set,
// that is a failure instead.
import fs from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { htmlName, outcomeCases, shown } from "./saves.mjs";
import { downloaded, waitForRows } from "./browsers.mjs";
import { checkClear, pageSuite, rowsOf, withPage } from "./pages.mjs";

const suite = await pageSuite("outcomes", { cases: outcomeCases() });
const { args, cases, inputDir, work } = suite;
assert.ok(cases.filter((each) => each.fixed).length >= 3, "the table has repairs to check");

// tovra.repair on a File of these bytes: {status, message, file} with the
// file's name, type and bytes as base64 (or null). A name ending in .html
// is given that type, as a browser gives it to a chosen file.
async function repairFile(page, name, bytes) {
    return page.evaluate(async (name, base64) => {
        const type = name.endsWith(".html") ? "text/html" : "";
        const result = await tovra.repair(new File([testing.bytes(base64)], name, { type }));
        let file = null;
        if (result.file !== null)
            file = { name: result.file.name, type: result.file.type, base64: await testing.base64(result.file) };
        return { status: result.status, message: result.message, file };
    }, name, bytes.toString("base64"));
}

async function checkRepairOfFiles(page) {
    for (const each of cases) {
        const got = await repairFile(page, each.name, each.bytes);
        assert.equal(got.status, each.tool.status, each.name);
        assert.equal(got.message, each.tool.message, each.name);
        if (!each.fixed) {
            assert.equal(got.file, null, `${each.name}: no copy where nothing was repaired`);
            continue;
        }
        assert.equal(got.file.name, each.name);
        assert.equal(got.file.type, "application/octet-stream", `${each.name}: a copy is never opened as a page`);
        assert.ok(Buffer.from(got.file.base64, "base64").equals(each.tool.after), `${each.name}: the copy's bytes`);
        const second = await repairFile(page, each.name, Buffer.from(got.file.base64, "base64"));
        assert.deepEqual([second.status, second.message, second.file], [each.second.status, each.second.message, null]);
    }
}

// Chooses every case's file in the page's own file input, checks each
// row against the tool and downloads each repaired copy.
async function checkFileInput(page) {
    const input = await page.$("#files");
    await input.uploadFile(...cases.map((each) => path.join(inputDir, each.name)));
    await waitForRows(page, cases.length);
    const rows = await rowsOf(page);
    for (const [index, each] of cases.entries()) {
        const row = rows[index];
        assert.equal(row.cells[0], each.name, "the name, as text");
        assert.equal(row.cells[1], shown(each.tool.message), each.name);
        assert.equal(row.cells[2], String(each.tool.status), each.name);
        assert.equal(row.download, each.fixed, each.name);
        assert.match(row.cells[3], each.fixed ? /Download the repaired copy/ : /left alone\.$/, each.name);
    }
    // Announced: the copies as copies, nothing said to be repaired.
    const count = (status) => cases.filter((each) => each.tool.status === status).length;
    const leftAlone = cases.length - count(0) - count(4);
    assert.equal(await page.$eval("#announce", (live) => live.textContent), `${cases.length} saves checked: ${count(0)} repaired copies ready to download, `
        + `${count(4)} without the bug, and ${leftAlone} left alone. The results are in the table.`);
    const links = await page.$$("#rows button.download");
    const fixed = cases.filter((each) => each.fixed);
    assert.equal(links.length, fixed.length);
    for (const [index, each] of fixed.entries()) {
        await links[index].click();
        // The link offers the save's own name; the browser itself puts the
        // characters that Windows forbids in names as '_'.
        const onDisk = each.name.replace(/[<>:"\\|?*]/g, "_");
        assert.ok((await downloaded(page, onDisk)).equals(each.tool.after), `${each.name}: the downloaded copy's bytes`);
    }
    // The name that looks like HTML stayed text: no element, no script ran.
    assert.equal(await page.$$eval("#rows img", (images) => images.length), 0);
}

describe(`the page's outcomes in ${args.browser}`, { timeout: 180000 }, () => {
    it("over http: tovra.repair of a File, the file input, the downloads, and no other request", async () => {
        await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
            await checkRepairOfFiles(page);
            await checkFileInput(page);
            const outDir = path.resolve(args.out);
            fs.mkdirSync(outDir, { recursive: true });
            await page.screenshot({ path: path.join(outDir, `screenshot-${args.browser}.png`), fullPage: true });
            await checkClear(page);
        });
    });

    it("from file://: the same, with no request but the page", async () => {
        await withPage(suite.browser, suite.fileUrl, async ({ page }) => {
            await checkRepairOfFiles(page);
            await checkFileInput(page);
            await checkClear(page);
        });
    });

    it("without Promise Integration: Files as before, a handle repaired as a copy", async () => {
        const withoutIntegration = () => {
            delete WebAssembly.Suspending;
            delete WebAssembly.promising;
        };
        await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
            await checkRepairOfFiles(page);
            const [each] = cases;
            const got = await page.evaluate(async (name, base64) => {
                const handle = await testing.save(name, base64);
                const result = await tovra.repair(handle);
                const copy = await testing.base64(result.file);
                const kept = await testing.base64(await handle.getFile());
                await testing.remove(name);
                return { status: result.status, message: result.message, copy, kept };
            }, each.name, each.bytes.toString("base64"));
            assert.deepEqual([got.status, got.message], [each.tool.status, each.tool.message]);
            assert.ok(Buffer.from(got.copy, "base64").equals(each.tool.after), "the copy is repaired");
            assert.ok(Buffer.from(got.kept, "base64").equals(each.bytes), "the save itself is not written");
        }, { before: withoutIntegration });
    });

    it("takes saves dropped on the page, and refuses what is not a save", async () => {
        await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
            const dropped = cases.filter((each) => ["SAVE1.DAT", "healthy.sav", htmlName].includes(each.name));
            await page.evaluate((files) => {
                const transfer = new DataTransfer();
                for (const { name, base64 } of files)
                    transfer.items.add(new File([testing.bytes(base64)], name));
                document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
            }, dropped.map((each) => ({ name: each.name, base64: each.bytes.toString("base64") })));
            await waitForRows(page, dropped.length);
            const rows = (await rowsOf(page)).map((row) => row.cells);
            assert.deepEqual(rows.map((row) => row.slice(0, 3)),
                dropped.map((each) => [each.name, shown(each.tool.message), String(each.tool.status)]));
            const refusals = await page.evaluate(async () => {
                const refused = async (item) => tovra.repair(item).then(() => "resolved", (error) => error.name);
                return [await refused(42), await refused(null), await refused(new Blob([])),
                    await refused(new File([], "a\u0000b")), await refused(new File([], "x".repeat(2000)))];
            });
            assert.deepEqual(refusals, ["TypeError", "TypeError", "TypeError", "TypeError", "RangeError"]);
        });
    });

    it("shows a name as it is on disk: isolated, its spaces kept, an invisible character made visible", async () => {
        await withPage(suite.browser, `${suite.origin}/`, async ({ page }) => {
            const names = ["rlo-\u202Evas.exe", "two  spaces   here.sav", "\u05E9\u05DE\u05D5\u05E8.sav"];
            const dir = path.join(work, "names");
            fs.mkdirSync(dir);
            for (const name of names)
                fs.writeFileSync(path.join(dir, name), cases[0].bytes);
            await (await page.$("#files")).uploadFile(...names.map((name) => path.join(dir, name)));
            await waitForRows(page, names.length);
            const shownNames = await page.$$eval("#rows tbody tr", (trs) => trs.map((tr) => ({
                name: tr.querySelector("td.save bdi")?.innerText,
                inFate: tr.querySelector("td.fate bdi")?.innerText,
                inMessage: tr.querySelector("td.message samp").innerText,
                marks: Array.from(tr.querySelector("td.save").querySelectorAll(".invisible"), (mark) => mark.title),
            })));
            const visible = (name) => name.replace("\u202E", "U+202E");
            assert.deepEqual(shownNames, names.map((name) => ({
                name: visible(name),
                inFate: visible(name),
                inMessage: shown(cases[0].tool.message),
                marks: name.includes("\u202E") ? ["an invisible character, U+202E"] : [],
            })));
        });
    });
});
