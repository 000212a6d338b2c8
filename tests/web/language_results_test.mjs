// The page's results in each of its languages, in a real headless
// browser: the saves waiting for Allow in place and a refusal's copy, a
// saves folder's controls and summary, a copy withdrawn, and counts in
// each language's own forms; no English of the page's own left, and
// axe-core finds nothing.
//
//   node language_results_test.mjs --browser chromium|firefox --page tovra.html --tool tovra --lang src/web/lang --out DIR
//
// Exits 77 (skipped) with the reason where a browser or the npm packages
// are missing; where CI is set, that is a failure instead.
import fs from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { waitForRows, waitInPage } from "./browsers.mjs";
import { axeViolations, englishLeft, languageCases, ownTexts, readWords } from "./languages.mjs";
import { chooseFolderFiles, makeFolder, pageSuite, rowsOf, stubFolderPicker, stubPicker, withBrowser, withPage } from "./pages.mjs";
import { layout, shown } from "./saves.mjs";

const cases = languageCases();
// Each case starts a browser of its own: none keeps a language chosen before.
const suite = await pageSuite("language-results", { cases, more: ["lang"], ownBrowsers: true });
const { args, work } = suite;

const words = readWords(args.lang);
const languages = Object.keys(words);

describe(`the page's results in each language in ${args.browser}`, { timeout: 280000 }, () => {
    // The picker's saves can be written from the page in Chromium alone.
    if (args.browser === "chromium") {
        it("in place, in each language: the saves waiting for Allow, its count, a refusal's copy", async () => {
            await withBrowser(suite, async (browser) => {
                await withPage(browser, `${suite.origin}/`, async ({ page }) => {
                    const allowThree = {
                        en: "Allow editing these 3 saves and repair them",
                        pl: "Zezwól na zmiany w 3 zapisach i napraw je",
                        ru: "Разрешить изменить 3 сохранения и исправить их",
                    };
                    const message = shown(cases[0].tool.message);
                    const english = new Set();
                    for (const language of ["en", ...languages.filter((tag) => tag !== "en")]) {
                        await page.select("#language", language);
                        await page.evaluate(async (base64) => {
                            const asking = (name, request) => testing.asking(name, base64, { query: "prompt", request });
                            const first = await asking("A.DAT", "granted");
                            globalThis.picks.push([first, await asking("B.DAT", "granted"), await asking("REFUSED.DAT", "denied")]);
                            // The rows while the browser's own question is up.
                            const request = first.requestPermission;
                            first.requestPermission = async (options) => {
                                globalThis.duringQuestion = Array.from(document.querySelectorAll("#rows .means"), (means) => means.textContent);
                                return request(options);
                            };
                        }, cases[0].bytes.toString("base64"));
                        await page.click("#in-place");
                        await waitInPage(page, () => !document.getElementById("allow").hidden, null, "the Allow button");
                        const allow = await page.$eval("#allow-button", (button) => button.textContent);
                        if (language in allowThree)
                            assert.equal(allow, allowThree[language]);
                        assert.deepEqual((await rowsOf(page)).map((row) => [row.message, row.means]), Array(3).fill(["", words[language].waitingAllow]));
                        const waiting = await ownTexts(page);
                        await page.click("#allow-button");
                        await waitForRows(page, 3);
                        assert.deepEqual(await page.evaluate(() => globalThis.duringQuestion), Array(3).fill(words[language].asking), language);
                        assert.deepEqual((await rowsOf(page)).map((row) => [row.name, row.message, row.status, row.download]),
                            [["A.DAT", message, "0", false], ["B.DAT", message, "0", false], ["REFUSED.DAT", message, "0", true]]);
                        const texts = [...waiting, ...(await ownTexts(page))];
                        if (language === "en")
                            texts.forEach((text) => english.add(text));
                        else
                            assert.deepEqual(englishLeft(words, texts, language, english), [], `${language}: English still shown`);
                        await page.click("#clear");
                    }
                }, { before: stubPicker });
            });
        });
    }

    // A folder of the cases, a file that is no save, and a subfolder.
    const folder = [...cases.map((each) => ({ path: each.name, bytes: each.bytes })),
        { path: "readme.txt", bytes: Buffer.from("notes\n") }, { path: "slot1/SAVE2.DAT", bytes: cases[0].bytes }];
    it("the saves folder in each language: its controls, the other files' count and the summary, no English left; axe-core finds nothing", async () => {
        await withBrowser(suite, async (browser) => {
            await withPage(browser, `${suite.origin}/`, async ({ page }) => {
                if (args.browser === "chromium") {
                    await makeFolder(page, "game", folder);
                    await page.evaluate(() => folderPicks.push("game"));
                    await page.click("#folder");
                    // The summary comes once every save is checked, Allow
                    // with it where some wait for it.
                    await waitInPage(page, () => document.getElementById("announce").textContent !== "", null, "the folder's saves checked");
                    if (await page.$eval("#allow", (allow) => allow.checkVisibility()))
                        await page.click("#allow-button");
                } else {
                    for (const each of folder) {
                        fs.mkdirSync(path.dirname(path.join(work, "game", each.path)), { recursive: true });
                        fs.writeFileSync(path.join(work, "game", each.path), each.bytes);
                    }
                    await chooseFolderFiles(page, work, "game", folder.map((each) => each.path));
                }
                const saves = folder.filter((each) => each.bytes.length > layout && each.bytes[layout] === 2);
                await waitForRows(page, saves.length);
                await page.click("#others summary"); // the list of other files open
                const english = new Set();
                for (const language of ["en", ...languages.filter((tag) => tag !== "en")]) {
                    await page.select("#language", language);
                    const texts = await ownTexts(page);
                    if (language === "en") {
                        texts.forEach((text) => english.add(text));
                        assert.ok(texts.includes(`${folder.length - saves.length} files are not saves of this game`), texts.join(" | "));
                    } else
                        assert.deepEqual(englishLeft(words, texts, language, english), [], `${language}: English still shown`);
                    assert.deepEqual(await axeViolations(page), [], `${language}: axe-core`);
                }
            }, { before: args.browser === "chromium" ? stubFolderPicker : null });
        });
    });

    it("a copy withdrawn, in each language: the save changed or gone, and nothing says fixed or download", async () => {
        await withBrowser(suite, async (browser) => {
            await withPage(browser, `${suite.origin}/`, async ({ page }) => {
                const dir = path.join(work, "withdrawn");
                fs.mkdirSync(dir);
                const english = new Set();
                for (const language of ["en", ...languages.filter((tag) => tag !== "en")]) {
                    await page.select("#language", language);
                    const names = ["CHANGED.DAT", "GONE.DAT"].map((name) => path.join(dir, name));
                    for (const name of names)
                        fs.writeFileSync(name, cases[0].bytes);
                    await (await page.$("#files")).uploadFile(...names);
                    await waitForRows(page, names.length);
                    fs.appendFileSync(names[0], "more");
                    fs.rmSync(names[1]);
                    for (const button of await page.$$("#rows button.download"))
                        await button.click();
                    await waitInPage(page, () => document.querySelector("#rows button.download") === null, null, "both copies withdrawn");
                    assert.deepEqual((await rowsOf(page)).map((row) => row.means), [words[language].meansChanged, words[language].meansGone], language);
                    const texts = await ownTexts(page);
                    if (language === "en")
                        texts.forEach((text) => english.add(text));
                    else
                        assert.deepEqual(englishLeft(words, texts, language, english), [], `${language}: English still shown`);
                    for (const key of ["meansFixedCopy", "download"])
                        assert.ok(!texts.includes(words[language][key]), `${language}: no "${key}" left`);
                    await page.click("#clear");
                    fs.rmSync(names[0]);
                }
            });
        });
    });

    it("counts take their language's forms: Polish and Russian have three, Portuguese and French no count of none", async () => {
        await withBrowser(suite, async (browser) => {
            await withPage(browser, `${suite.origin}/`, async ({ page }) => {
                const dir = path.join(work, "counts");
                fs.mkdirSync(dir);
                const names = Array.from({ length: 22 }, (unused, index) => `save-${index + 1}.sav`);
                for (const name of names)
                    fs.writeFileSync(path.join(dir, name), cases[0].bytes);
                // Portuguese puts 0 with 1 and French 0 and 1 together: a
                // summary that said "0 corrigido" would read wrong.
                const expected = {
                    en: ["1 save checked: 1 repaired copy ready to download", "2 saves checked: 2 repaired copies ready to download",
                        "5 saves checked: 5 repaired copies ready to download", "22 saves checked: 22 repaired copies ready to download"],
                    pl: ["Sprawdzono 1 zapis: 1 naprawiona kopia gotowa do pobrania", "Sprawdzono 2 zapisy: 2 naprawione kopie gotowe do pobrania",
                        "Sprawdzono 5 zapisów: 5 naprawionych kopii gotowych do pobrania", "Sprawdzono 22 zapisy: 22 naprawione kopie gotowe do pobrania"],
                    ru: ["Проверено 1 сохранение: 1 исправленная копия готова к скачиванию", "Проверено 2 сохранения: 2 исправленные копии готовы к скачиванию",
                        "Проверено 5 сохранений: 5 исправленных копий готово к скачиванию", "Проверено 22 сохранения: 22 исправленные копии готовы к скачиванию"],
                    fr: ["1 sauvegarde vérifiée\u00a0: 1 copie réparée prête à télécharger", "2 sauvegardes vérifiées\u00a0: 2 copies réparées prêtes à télécharger",
                        "5 sauvegardes vérifiées\u00a0: 5 copies réparées prêtes à télécharger", "22 sauvegardes vérifiées\u00a0: 22 copies réparées prêtes à télécharger"],
                    "pt-BR": ["1 save verificado: 1 cópia corrigida pronta para baixar", "2 saves verificados: 2 cópias corrigidas prontas para baixar",
                        "5 saves verificados: 5 cópias corrigidas prontas para baixar", "22 saves verificados: 22 cópias corrigidas prontas para baixar"],
                };
                for (const [language, summaries] of Object.entries(expected)) {
                    await page.select("#language", language);
                    for (const [index, count] of [1, 2, 5, 22].entries()) {
                        await (await page.$("#files")).uploadFile(...names.slice(0, count).map((name) => path.join(dir, name)));
                        await waitForRows(page, count);
                        const summary = await page.$eval("#announce", (live) => live.textContent);
                        assert.ok(summary.startsWith(`${summaries[index]}. `), `${language}, ${count}: ${summary}`);
                        await page.click("#clear");
                    }
                }
            });
        });
    });
});
