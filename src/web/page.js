
"use strict";
// The page runs the console tool's own repair procedure, compiled to
// WebAssembly, once for each save. The module asks the page to open, read,
// write, commit and close the save, and to print the tool's message.
//
// A FileSystemFileHandle is repaired in place: the module drives the
// browser's asynchronous file calls itself, suspended on each through
// JavaScript Promise Integration, so a refused write is its own failure and
// never "fixed". A File is only read: where the repair applies, the result
// is a repaired copy of the bytes that were checked, with the one new byte.
//
// The script's parts (script/*.js) are put in here by the page's build,
// each where its line names it; each defines one function (core.js one
// table), so their order does not matter. Every part may use the
// language's and the browser's globals (document, window, performance,
// URL, File, WebAssembly, Intl, ...) and, of the page's own, only $ and
// core. Everything else a part uses it is given: the other parts, and
// what the browser keeps or knows of the player (indexedDB, localStorage,
// navigator). A part that shows or hides an element of the page owns it,
// says so in its opening comment ("Owns #id ...", checked by the build),
// and sets it back as the build wrote it in its reset.
var tovra = (function () {
const $ = (id) => document.getElementById(id);
@PART core.js@
@PART module.js@
@PART copy.js@
@PART in-place.js@
@PART route.js@
@PART folder.js@
@PART kept-folder.js@
@PART words.js@
@PART names.js@
@PART batches.js@
@PART offers.js@
@PART table.js@
@PART rows.js@
@PART checks.js@
@PART pickers.js@
@PART drops.js@
@PART intro.js@
@PART folder-controls.js@

const engine = moduleOf("@MODULE@");
// Whether the page runs in WebKit, whose navigator.vendor names Apple as
// Safari's does: its copies and its folder input need words of their own.
const inWebKit = typeof navigator.vendor === "string" && navigator.vendor.startsWith("Apple");
const copy = copyLayer(engine, inWebKit);
const inPlace = inPlaceLayer(engine);
const route = routeOf(engine, copy, inPlace);
const words = wordsOf(@WORD_KEYS@, @WORDS@, () => localStorage, () => navigator.languages || [navigator.language || "en"]);
const names = namesOf(words);
const batches = batchesOf();
const offers = offersOf(words, names);
const table = tableOf(words, names);
const rows = rowsOf(words, names, table, batches, offers);
const checks = checksOf(inPlace, route, words, rows, table, batches);
const pickers = pickersOf(engine);
const drops = dropsOf(words, pickers.writes);
const intro = introOf(engine);

// Every row gone, every copy offered with them, nothing waiting.
function clear() {
    checks.reset();
    offers.reset();
    table.reset();
}

const folderControls = folderControlsOf(inPlace, folderOf(), keptFolderOf(indexedDB), words, names, table, pickers, checks, clear, inWebKit);

// The page as the build wrote it, first: a page saved from the browser
// holds what the script made of it (a problem shown, old rows whose copies
// are gone, the controls, the folder's), which this visit's script did not
// make.
for (const part of [intro, words, pickers, folderControls, checks, offers, table, drops])
    part.reset();
words.start();
if (intro.start()) {
    checks.start();
    table.start(() => {
        clear();
        pickers.focus(); // the button itself is gone
    });
    // Once the page is gone for good, so are its copies.
    window.addEventListener("pagehide", (event) => {
        if (!event.persisted)
            clear();
    });
    pickers.start(checks.take);
    drops.start(checks.take);
    folderControls.start();
}
return Object.freeze({ repair: route.repair });
})();
