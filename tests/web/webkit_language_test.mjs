// The page's language in WebKit: taken from the system's locale (each
// language a WebKit of its own, started in a locale that the test builds
// with localedef), and switched from the menu with the results kept.
//
//   node webkit_language_test.mjs --page tovra.html --tool tovra --lang src/web/lang --out DIR
//
// Exits 77 (skipped) with the reason where WebKit's WebDriver, Xvfb, the
// npm packages or the locales' sources are missing; where CI is set, that
// is a failure instead.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { pathToFileURL } from "node:url";
import { runTool, save, shown } from "./saves.mjs";
import { skipFile } from "./browsers.mjs";
import { choose, needPageAndWebKit, rowsOf, startDisplay, startWebKit, waitForRows, waitInPage } from "./webkit.mjs";

const { values: args } = parseArgs({ options: Object.fromEntries(["page", "tool", "lang", "out"].map((name) => [name, { type: "string" }])) });
await needPageAndWebKit(args.page);
const { By } = await import("selenium-webdriver");

const words = Object.fromEntries(fs.readdirSync(args.lang).filter((file) => file.endsWith(".json"))
    .map((file) => [path.basename(file, ".json"), JSON.parse(fs.readFileSync(path.join(args.lang, file), "utf8"))]));
// The system's locale for each language: a region the page does not name
// where it has the language alone, so that the fallback is seen too.
const locales = { en: "en_GB", de: "de_AT", es: "es_MX", fr: "fr_CA", it: "it_IT", nl: "nl_BE", pl: "pl_PL", "pt-BR": "pt_BR", ru: "ru_RU" };
assert.deepEqual(Object.keys(locales).sort(), Object.keys(words).sort(), "a locale for every language of the page");

const sources = "/usr/share/i18n/locales";
if (!fs.existsSync(path.join(sources, "de_AT")))
    skipFile(`the locales' sources are not installed (Debian: apt-get install locales)`);

// Every locale built into a LOCPATH of the test's own.
const work = fs.mkdtempSync(path.join(os.tmpdir(), "tovra-webkit-languages-"));
const localePath = path.join(work, "locales");
fs.mkdirSync(localePath);
for (const locale of Object.values(locales)) {
    const built = spawnSync("localedef", ["-i", locale, "-f", "UTF-8", path.join(localePath, `${locale}.UTF-8`)], { encoding: "utf8" });
    assert.ok(fs.existsSync(path.join(localePath, `${locale}.UTF-8`, "LC_CTYPE")), `localedef ${locale}: ${built.stderr}`);
}

const cases = [
    { name: "SAVE1.DAT", bytes: save(9000, 2, 0) },
    { name: "healthy.sav", bytes: save(9000, 2, 4) },
];
for (const each of cases) {
    each.tool = runTool(args.tool, each.name, each.bytes);
    fs.writeFileSync(path.join(work, each.name), each.bytes);
}

let display;
before(async () => {
    display = await startDisplay();
});
after(() => {
    display?.stop();
    fs.rmSync(work, { recursive: true, force: true });
});

// What the rows and the page say in a language: {lang, title, rows}.
async function spoken(driver) {
    const rows = (await rowsOf(driver)).map((row) => [row.message, row.means, row.fate]);
    const [lang, title] = await driver.executeScript(() => [document.documentElement.lang, document.title]);
    return { lang, title, rows };
}

// What they should say in language tag.
function expected(tag) {
    const said = words[tag];
    const fixed = cases[0];
    return {
        lang: tag,
        title: said.title,
        rows: [
            [shown(fixed.tool.message), said.meansFixedCopy,
                `${said.fateCopy}${said.putInPlace.replace("{download}", said.download).replace("{name}", fixed.name)} ${said.recheckFirst}`],
            [shown(cases[1].tool.message), said.meansNotActive, said.fateHealthy],
        ],
    };
}

describe("the page's language in WebKit", { timeout: 540000 }, () => {
    const tags = Object.keys(locales);
    for (const [index, tag] of tags.entries()) {
        // Each switched from the menu to the next language.
        const other = tags[(index + 1) % tags.length];
        it(`${locales[tag]}.UTF-8: the page speaks ${tag}; the menu switches it to ${other}, the results kept`, async () => {
            const locale = `${locales[tag]}.UTF-8`;
            const session = await startWebKit(display.display, { env: { LC_ALL: locale, LANG: locale, LANGUAGE: "", LOCPATH: localePath } });
            try {
                const { driver } = session;
                await driver.get(pathToFileURL(path.resolve(args.page)).href);
                await waitInPage(driver, () => typeof tovra === "object" && !document.getElementById("controls").hidden, null, "the page to start");
                const browserLanguage = await driver.executeScript(() => navigator.language);
                assert.equal(browserLanguage.replace("_", "-").toLowerCase(), locales[tag].replace("_", "-").toLowerCase(), "WebKit took the system's locale");
                await choose(driver, "files", cases.map((each) => path.join(work, each.name)));
                await waitForRows(driver, cases.length);
                assert.deepEqual(await spoken(driver), expected(tag));
                await (await driver.findElement(By.css(`#language option[value="${other}"]`))).click();
                await waitInPage(driver, (other) => document.documentElement.lang === other, other, `the page in ${other}`);
                assert.deepEqual(await spoken(driver), expected(other));
                if (index === 0) {
                    fs.mkdirSync(args.out, { recursive: true });
                    fs.writeFileSync(path.join(args.out, "screenshot-webkit-language.png"), Buffer.from(await driver.takeScreenshot(), "base64"));
                }
            } finally {
                await session.quit();
            }
        });
    }
});
