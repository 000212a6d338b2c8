// How long the page takes to check saves, from the disk.
//
//   node bench_page.mjs --page tovra.html FILE...
// In headless Chromium, tovra.repair on each file given: the median of 25
// runs after 5 to warm up. Prints one line a file: its size and the
// milliseconds.
//
//   node bench_page.mjs --page tovra.html --browser chromium|firefox --many 500,5000
// Each count of small saves chosen at once in the page's own file input:
// prints one line a count: the count, the milliseconds from the choice to
// the last row filled, and the longest gap between two frames meanwhile.
//
//   node bench_page.mjs --page tovra.html --browser chromium|firefox --click FILE
// FILE chosen in the file input, and its repaired copy's button clicked:
// prints the file's size and the milliseconds from the click to the
// download's start (the save read again whole, where it is large).
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { parseArgs } from "node:util";
import { launch, missing } from "./browsers.mjs";
import { manySaves, printFigures } from "./bench_figures.mjs";
import { choiceTimes, clickCopy, clickDone, clickTime, copyOffered, holdDownload, watchChoice } from "./bench_in_page.mjs";

const { values: args, positionals: files } = parseArgs({
    options: { page: { type: "string" }, browser: { type: "string", default: "chromium" }, many: { type: "string" }, click: { type: "string" } },
    allowPositionals: true,
});
const reason = await missing(args.browser);
if (reason) {
    console.error(`bench_page: ${reason}`);
    process.exit(1);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "tovra-bench-"));
const downloads = path.join(work, "downloads");
fs.mkdirSync(downloads);
const browser = await launch(args.browser, downloads);
const url = pathToFileURL(path.resolve(args.page)).href;

// From the choice to the summary for screen readers, which the page
// writes once the last row is filled; every frame's time meanwhile.
async function checkMany(count) {
    const { dir, names } = manySaves(work, count);
    const page = await browser.newPage();
    await page.goto(url);
    await page.evaluate(watchChoice);
    await (await page.$("#files")).uploadFile(...names);
    for (;;) {
        const done = await page.evaluate(() => bench.end !== 0);
        if (done)
            break;
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const { ms, gap, rows } = await page.evaluate(choiceTimes);
    if (rows !== count)
        throw new Error(`${count} saves chosen, ${rows} rows filled`);
    await page.close();
    fs.rmSync(dir, { recursive: true, force: true });
    return { ms, gap };
}

// From the click on the copy's button to the download's start.
async function timeClick(file) {
    const page = await browser.newPage();
    await page.goto(url);
    await page.evaluate(holdDownload);
    await (await page.$("#files")).uploadFile(path.resolve(file));
    for (;;) {
        if (await page.evaluate(copyOffered))
            break;
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
    await page.evaluate(clickCopy);
    for (;;) {
        if (await page.evaluate(clickDone))
            break;
        await new Promise((resolve) => setTimeout(resolve, 20));
    }
    const ms = await page.evaluate(clickTime);
    await page.close();
    if (ms < 0)
        throw new Error(`${file}: the copy was withdrawn`);
    return ms;
}

try {
    if (!(await printFigures(args, checkMany, timeClick))) {
        const page = await browser.newPage();
        await page.goto(url);
        for (const file of files) {
            // A file input of the benchmark's own, so the page's rows stay out of it.
            const input = await page.evaluateHandle(() => document.body.appendChild(document.createElement("input")));
            await input.evaluate((element) => { element.type = "file"; });
            await input.uploadFile(path.resolve(file));
            const ms = await input.evaluate(async (element) => {
                const times = [];
                for (let run = 0; run < 30; ++run) {
                    const start = performance.now();
                    await tovra.repair(element.files[0]);
                    times.push(performance.now() - start);
                }
                const measured = times.slice(5).sort((a, b) => a - b);
                return measured[Math.floor(measured.length / 2)];
            });
            await input.evaluate((element) => element.remove());
            console.log(`${fs.statSync(file).size} ${ms.toFixed(2)}`);
        }
    }
} finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
}
