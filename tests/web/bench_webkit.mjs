// bench_page.mjs's many-saves and click figures, in WebKit (WebKitGTK's
// MiniBrowser through WebKitWebDriver, on an Xvfb display of its own).
//
//   node bench_webkit.mjs --page tovra.html --many 500,5000
// Each count of small saves chosen at once in the page's own file input:
// prints one line a count: the count, the milliseconds from the choice to
// the last row filled, and the longest gap between two frames meanwhile.
//
//   node bench_webkit.mjs --page tovra.html --click FILE
// FILE chosen in the file input, and its repaired copy's button clicked:
// prints the file's size and the milliseconds from the click to the
// download's start (the save read again whole, where it is large).
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { parseArgs } from "node:util";
import { manySaves, printFigures } from "./bench_figures.mjs";
import { choiceTimes, clickCopy, clickDone, clickTime, copyOffered, holdDownload, watchChoice } from "./bench_in_page.mjs";
import { choose, missing, poll, startDisplay, startWebKit } from "./webkit.mjs";

const { values: args } = parseArgs({ options: { page: { type: "string" }, many: { type: "string" }, click: { type: "string" } } });
const reason = await missing();
if (reason) {
    console.error(`bench_webkit: ${reason}`);
    process.exit(1);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "tovra-bench-webkit-"));
const url = pathToFileURL(path.resolve(args.page)).href;
const display = await startDisplay();
const session = await startWebKit(display.display);
const { driver } = session;

// From the choice to the last row filled (see bench_in_page.mjs).
async function checkMany(count) {
    const { dir, names } = manySaves(work, count);
    await driver.get(url);
    await driver.executeScript(watchChoice);
    await choose(driver, "files", names);
    await poll(() => driver.executeScript(() => bench.end !== 0), `${count} saves checked`, 600000);
    const { ms, gap, rows } = await driver.executeScript(choiceTimes);
    if (rows !== count)
        throw new Error(`${count} saves chosen, ${rows} rows filled`);
    fs.rmSync(dir, { recursive: true, force: true });
    return { ms, gap };
}

// From the click on the copy's button to the download's start.
async function timeClick(file) {
    await driver.get(url);
    await driver.executeScript(holdDownload);
    await choose(driver, "files", [path.resolve(file)]);
    await poll(() => driver.executeScript(copyOffered), "the copy offered", 600000);
    await driver.executeScript(clickCopy);
    await poll(() => driver.executeScript(clickDone), "the copy's download", 600000);
    const ms = await driver.executeScript(clickTime);
    if (ms < 0)
        throw new Error(`${file}: the copy was withdrawn`);
    return ms;
}

try {
    await printFigures(args, checkMany, timeClick);
} finally {
    await session.quit();
    display.stop();
    fs.rmSync(work, { recursive: true, force: true });
}
