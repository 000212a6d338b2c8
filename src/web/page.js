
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
// The script's parts (script/*.js), each a function of what it needs, are
// put in here by the page's build, in this order; below them the page is
// made of them.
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
@PART rows.js@
@PART wiring.js@
@PART folder-controls.js@

const engine = moduleOf("@MODULE@");
const copy = copyLayer(engine);
const inPlace = inPlaceLayer(engine);
const route = routeOf(engine, copy, inPlace);
const words = wordsOf(@WORD_KEYS@, @WORDS@);
const rows = rowsOf(words);
const page = pageOf(engine, inPlace, words, rows, route);
page.start();
folderControlsOf(engine, inPlace, folderOf(), keptFolderOf(indexedDB), words, rows, page).start();
return Object.freeze({ repair: route.repair });
})();
